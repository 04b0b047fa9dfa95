#include "kit/caller/clock_time.h"
#include "kit/caller/closing.h"
#include "kit/caller/drop_file_host.h"
#include "kit/caller/kit_text.h"
#include "kit/caller/time_accounting.h"
#include "kit/caller/tools.h"
#include "kit/terminal/colours.h"
#include "kit/terminal/input.h"
#include "kit/terminal/output.h"
#include "menu/menu.h"
#include "platform/runtime_error.h"
#include "shared/drop_files.h"
#include "shared/handoff.h"

#include <algorithm>

namespace trevanti::menu {

namespace {

constexpr char BEL = '\a';

bool node_directory_exists(Menu& menu) {
    platform::FileSystem& fs = menu.kit.os.files;
    const std::string dir(menu.config.NodeDirectory.view());
    if (!fs.find(dir + "*.*").empty()) return true;
    // An empty directory has no entries to find, yet it is there.
    std::string bare = dir;
    if (bare.size() > 1 && bare.back() == '\\' && bare[bare.size() - 2] != ':') bare.pop_back();
    return !bare.empty() && fs.exists(bare);
}

// Writes the lines under a temporary name and puts the file in place only when complete.
bool write_whole(kit::Kit& kit, std::string_view name, const std::vector<std::string>& lines) {
    kit::KitText file(kit.dos);
    file.assign(name);
    if (file.rewrite_whole() != 0) return false;
    for (const std::string& line : lines) file.write_line(line);
    return file.close();
}

DoorInfoData dorinfo_data(kit::Kit& k) {
    DoorInfoData data;
    data.BoardName = std::string(k.board.board_name.view());
    data.SysopName = std::string(k.board.sysop_name.view());
    data.LocalCall = k.caller.LocalLogin;
    data.PortByte = static_cast<char>(k.pcboard_sys.bytes[kit::sys::PORT_BYTE]);
    data.DteSpeed = k.pcboard_sys.text(kit::sys::DTE_SPEED, 5);
    data.CallerName = k.user.text(kit::usr::NAME, 25);
    data.City = k.user.text(kit::usr::CITY, 24);
    data.AnsiGraphics = k.caller.AnsiGraphics;
    data.Security = k.caller.Security;
    data.TimeLeft = kit::time_left(k);
    return data;
}

// The caller's speed: a drop-file host's as it gave it, else the port's rate.
std::string speed_text(kit::Kit& k) {
    if (k.caller.LocalLogin) return "0";
    if (k.caller.drop_file_host()) return k.caller.BaudText.str();
    return k.pcboard_sys.trimmed(kit::sys::DTE_SPEED, 5);
}

Door32Data door32_data(Menu& menu) {
    kit::Kit& k = menu.kit;
    const kit::DoorLine line = kit::door_line(k);
    Door32Data data;
    data.CommType = line.comm_type;
    data.Handle = line.handle;
    data.Baud = speed_text(k);
    data.Software = "Trevanti 2.02";
    data.UserNumber = k.pcboard_sys.word(kit::sys::USER_NUMBER);
    data.RealName = k.caller.FullName.str();
    data.Alias = k.caller.FullName.str();
    data.Security = k.caller.Security;
    data.MinutesLeft = std::max<int>(0, kit::time_left(k));
    data.Ansi = k.caller.AnsiGraphics;
    data.Node = menu.config.NodeNumber.str();
    return data;
}

std::string kbytes(const kit::UserRecord& user, std::size_t offset) {
    std::string text = kit::kbytes_text(user.at(offset));
    if (!text.empty() && text.back() == 'k') text.pop_back();
    return text;
}

DoorSysData door_sys_data(Menu& menu) {
    kit::Kit& k = menu.kit;
    const kit::PcboardSys& s = k.pcboard_sys;
    const kit::UserRecord& u = k.user;
    DoorSysData d;
    d.Port = kit::door_line(k).port;
    d.Baud = speed_text(k);
    d.Node = menu.config.NodeNumber.str();
    d.Display = s.flag(kit::sys::DISPLAY);
    d.Printer = s.flag(kit::sys::PRINTER);
    d.PageBell = s.flag(kit::sys::PAGE_BELL);
    d.CallerAlarm = s.flag(kit::sys::CALLER_ALARM);
    d.Name = k.caller.FullName.str();
    d.City = u.trimmed(kit::usr::CITY, 24);
    d.HomePhone = u.trimmed(kit::usr::VOICE_PHONE, 13);
    d.DataPhone = u.trimmed(kit::usr::DATA_PHONE, 13);
    d.Security = k.caller.Security;
    d.TimesOn = u.word(kit::usr::TIMES_ON);
    d.LastDate = DoorSysDate(u.text(kit::usr::LAST_DATE, 6));
    d.MinutesLeft = std::max<int>(0, kit::time_left(k));
    d.Graphics = static_cast<char>(s.bytes[kit::sys::GRAPHICS]);
    d.PageLength = u.bytes[kit::usr::PAGE_LENGTH] != 0 ? u.bytes[kit::usr::PAGE_LENGTH] : 23;
    d.Expert = u.bytes[kit::usr::EXPERT] == 'Y';
    d.ExpiryDate = DoorSysDate(u.text(kit::usr::EXPIRY, 6));
    d.UserNumber = s.word(kit::sys::USER_NUMBER);
    d.Uploads = u.word(kit::usr::UPLOADS);
    d.Downloads = u.word(kit::usr::DOWNLOADS);
    d.KbytesToday = kbytes(u, kit::usr::BYTES_TODAY);
    d.KbytesAllowed = std::to_string(s.int16(kit::sys::KBYTES_ALLOWED));
    d.HostDirectory = WithFinalBackslash(k.caller.SystemDir.view());
    d.SysopName = std::string(k.board.sysop_name.view());
    d.EventTime = k.board.event_active ? k.board.event_time : "00:00";
    d.ErrorCorrected = s.flag(kit::sys::ERROR_CORRECTED);
    d.CreditMinutes = s.int16(kit::sys::CREDIT);
    d.LastScanDate = DoorSysDate(u.text(kit::usr::LAST_SCAN, 6));
    d.LogonTime = s.text(kit::sys::LOGON_TIME, 5);
    d.LastTimeOn = u.text(kit::usr::LAST_TIME, 5);
    d.KbytesUp = kbytes(u, kit::usr::TOTAL_UP);
    d.KbytesDown = kbytes(u, kit::usr::TOTAL_DOWN);
    d.Comment = u.trimmed(kit::usr::COMMENT1, 30);
    return d;
}

} // namespace

void WriteDoorInfo(Menu& menu) {
    kit::Kit& k = menu.kit;
    const std::string path(menu.door.InfoFilePath.view());
    std::string name;
    std::vector<std::string> lines;
    // The time left is worked out now, at the launch.
    switch (menu.door.InfoFile()) {
    case DoorRecord::InfoKind::None:
        return;
    case DoorRecord::InfoKind::Dorinfo:
        name = DoorInfoFileName(path, menu.config.NodeNumber.view());
        lines = DoorInfoLines(dorinfo_data(k));
        break;
    case DoorRecord::InfoKind::Door32:
        name = path + DOOR32_FILE_NAME;
        lines = Door32Lines(door32_data(menu));
        break;
    case DoorRecord::InfoKind::DoorSys:
        name = path + DOOR_SYS_FILE_NAME;
        lines = DoorSysLines(door_sys_data(menu));
        break;
    }
    if (!write_whole(k, name, lines)) {
        k.local_line(std::string(1, BEL) + "INVALID PATH FOR DORINFO FILE!!");
        kit::delay_ms(k, 1000);
    }
}

void LaunchDoor(Menu& menu, std::uint8_t /*number*/) {
    kit::Kit& k = menu.kit;
    const std::string door_name = menu.door.Name.str();
    if (k.caller.Security < menu.door.DoorSecurity) {
        kit::out_newline(k);
        kit::out_macro_line(k, std::string(1, BEL) + kit::colour_of(k, 1) +
                                   "Your Security Level Is Too Low To Open " + door_name + "!");
        kit::show_and_log(k, "Invalid Security for Door (" + door_name + ")", false);
        kit::out_newline(k);
        kit::wait_enter(k);
        return;
    }
    if (!node_directory_exists(menu)) {
        k.local_line(std::string(1, BEL) + "INVALID NODE DIRECTORY - CHECK CONFIG FILE!");
        kit::delay_ms(k, 2500);
        return;
    }
    const std::string batch = std::string(menu.config.NodeDirectory.view()) + "RUNDOOR.BAT";
    if (!write_whole(k, batch, RunDoorBatchLines(menu.config, menu.door, k.caller.LocalLogin)))
        platform::runtime_error(platform::RTE_DISK_WRITE);
    WriteDoorInfo(menu);
    kit::out_newline(k);
    kit::out_macro_line(k, kit::colour_of(k, 6) + "Loading " + door_name + ". " +
                               kit::colour_of(k, 1) + "Please Wait ..." + kit::colour_of(k, 7));
    kit::show_and_log(k, "Opened Door (" + door_name + ") at " + kit::time_hm(k.os.clock), false);
    kit::out_newline(k);
    kit::close_call(k);
}

} // namespace trevanti::menu
