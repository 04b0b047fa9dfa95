#include "shared/door_sys.h"

namespace trevanti {

namespace {

std::string yes_no(bool on) {
    return on ? "Y" : "N";
}

std::string n(int value) {
    return std::to_string(value);
}

} // namespace

std::string DoorSysDate(std::string_view d) {
    if (d.size() != 6) return "00/00/00";
    for (char c : d)
        if (c < '0' || c > '9') return "00/00/00";
    return std::string(d.substr(2, 2)) + "/" + std::string(d.substr(4, 2)) + "/" +
           std::string(d.substr(0, 2));
}

std::vector<std::string> DoorSysLines(const DoorSysData& d) {
    const std::string graphics = d.Graphics == 'Y' ? "GR" : (d.Graphics == '7' ? "7E" : "NG");
    return {
        "COM" + n(d.Port) + ":", // 1
        d.Baud,
        "8",
        d.Node,
        d.Baud, // 5: the port's locked rate
        yes_no(d.Display),
        yes_no(d.Printer),
        yes_no(d.PageBell),
        yes_no(d.CallerAlarm),
        d.Name, // 10
        d.City,
        d.HomePhone,
        d.DataPhone,
        "",            // the password stays with the host
        n(d.Security), // 15
        n(d.TimesOn),
        d.LastDate,
        n(d.MinutesLeft * 60),
        n(d.MinutesLeft),
        graphics, // 20
        n(d.PageLength),
        yes_no(d.Expert),
        "0",          // conferences registered in
        "0",          // conference the door is opened from
        d.ExpiryDate, // 25
        n(d.UserNumber),
        "Z", // default protocol
        n(d.Uploads),
        n(d.Downloads),
        d.KbytesToday, // 30
        d.KbytesAllowed,
        "00/00/00", // birthday
        d.HostDirectory,
        d.HostDirectory,
        d.SysopName, // 35
        d.Alias.empty() ? d.Name : d.Alias,
        d.EventTime,
        yes_no(d.ErrorCorrected),
        "N", // ANSI supported while in NG mode
        "Y", // 40: record locking
        "7", // default colour
        n(d.CreditMinutes),
        d.LastScanDate,
        d.LogonTime,
        d.LastTimeOn, // 45
        "32767",      // files per day
        "0",          // files downloaded today
        d.KbytesUp,
        d.KbytesDown,
        d.Comment, // 50
        "0",       // doors opened
        "0",       // messages left
    };
}

} // namespace trevanti
