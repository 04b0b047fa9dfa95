// DOOR.SYS (52 lines), the drop file of many boards: its name and the menu's writer for a door
// of kind S. The kit reads the one a board hands over (kit/caller/drop_file_reader.h). The
// lines come without line ends; the launch blanks control characters, so no field can add lines.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace trevanti {

inline constexpr char DOOR_SYS_FILE_NAME[] = "DOOR.SYS";

struct DoorSysData {
    int Port = 0; // 0 for a caller at the node
    std::string Baud;
    std::string Node;
    bool Display = true, Printer = false, PageBell = false, CallerAlarm = false;
    std::string Name, City, HomePhone, DataPhone;
    std::string Alias; // line 36; empty: the name
    int Security = 0;
    int TimesOn = 0;
    std::string LastDate; // MM/DD/YY
    int MinutesLeft = 0;
    char Graphics = 'N'; // 'Y' ANSI, 'N' none, '7' seven-bit
    int PageLength = 23;
    bool Expert = false;
    std::string ExpiryDate; // MM/DD/YY
    int UserNumber = 0;
    int Uploads = 0, Downloads = 0;
    std::string KbytesToday, KbytesAllowed;
    std::string HostDirectory;
    std::string SysopName;
    std::string EventTime; // HH:MM
    bool ErrorCorrected = false;
    int CreditMinutes = 0;
    std::string LastScanDate;          // MM/DD/YY
    std::string LogonTime, LastTimeOn; // HH:MM
    std::string KbytesUp, KbytesDown;
    std::string Comment;
};

std::vector<std::string> DoorSysLines(const DoorSysData& data);

// YYMMDD as MM/DD/YY; "00/00/00" for a date that is not six digits.
std::string DoorSysDate(std::string_view yymmdd);

} // namespace trevanti
