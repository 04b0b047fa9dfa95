#include "kit/core/call_log.h"

#include "kit/caller/closing.h"
#include "kit/caller/drop_file_call.h"
#include "kit/caller/fatal.h"
#include "kit/core/ansi_colours.h"
#include "kit/core/clock_time.h"
#include "kit/core/kit_text.h"
#include "kit/core/launch_files.h"
#include "kit/core/time_accounting.h"
#include "kit/terminal/output.h"
#include "kit/terminal/paging.h"
#include "menu/menu.h"
#include "platform/caller_line.h"
#include "platform/control_codes.h"
#include "platform/master_environment.h"
#include "platform/runtime_error.h"
#include "shared/batch_files.h"
#include "shared/door32_sys.h"
#include "shared/door_info_file.h"
#include "shared/door_sys.h"
#include "shared/dos_directory.h"
#include "shared/tools.h"

#include <algorithm>
#include <filesystem>

namespace trevanti::menu {

namespace {

bool node_directory_exists(Menu& menu) {
    return DirectoryPresent(menu.kit.os.files, menu.config.NodeDirectory.view());
}

// The door's information-file path for this node: one door record serves every node.
std::string info_path(const Menu& menu) {
    return SubstituteInfoFilePath(menu.door.InfoFilePath.view(), menu.config);
}

std::string door_info_name(const Menu& menu) {
    return DoorInfoFileName(info_path(menu), menu.config.NodeNumber.view());
}

std::vector<std::string> door_info_lines(Menu& menu) {
    kit::Kit& k = menu.kit;
    DoorInfoData data;
    data.BoardName = std::string(k.board.board_name.view());
    data.SysopName = std::string(k.board.sysop_name.view());
    data.LocalCall = k.caller.LocalLogin;
    data.PortByte = static_cast<char>(k.pcboard_sys.bytes[kit::sys::PORT_BYTE]);
    data.DteSpeed = k.pcboard_sys.text(kit::sys::DTE_SPEED);
    data.CallerName = k.user.text(kit::usr::NAME);
    data.City = k.user.text(kit::usr::CITY);
    data.AnsiGraphics = k.caller.AnsiGraphics;
    data.Security = k.caller.Security;
    data.TimeLeft = kit::time_left(k);
    return DoorInfoLines(data);
}

// The caller's speed: a drop-file host's as it gave it, else the port's rate.
std::string speed_text(kit::Kit& k) {
    if (k.caller.LocalLogin) return "0";
    if (k.caller.drop_file_host()) return k.caller.BaudText.str();
    return k.pcboard_sys.trimmed(kit::sys::DTE_SPEED);
}

std::string door32_name(const Menu& menu) {
    return info_path(menu) + DOOR32_FILE_NAME;
}

std::vector<std::string> door32_lines(Menu& menu) {
    kit::Kit& k = menu.kit;
    const kit::DoorLine line = kit::door_line(k);
    Door32Data data;
    data.CommType = line.comm_type;
    data.Handle = line.handle;
    data.Baud = speed_text(k);
    data.Software = "Trevanti 2.02";
    data.UserNumber = k.pcboard_sys.word(kit::sys::USER_NUMBER);
    // The board's names as it gave them: a door shows the alias where the board would.
    const kit::CallerState& c = k.caller;
    data.RealName = c.drop_real_name.empty() ? c.FullName.str() : c.drop_real_name;
    data.Alias = c.drop_alias.empty() ? c.FullName.str() : c.drop_alias;
    data.Security = k.caller.Security;
    data.MinutesLeft = std::max<int>(0, kit::time_left(k));
    data.Ansi = k.caller.AnsiGraphics;
    data.Node = menu.config.NodeNumber.str();
    return Door32Lines(data);
}

std::string kbytes(const kit::UserRecord& user, std::size_t offset) {
    std::string text = kbytes_text(user.at(offset));
    if (!text.empty() && text.back() == 'k') text.pop_back();
    return text;
}

std::string door_sys_name(const Menu& menu) {
    return info_path(menu) + DOOR_SYS_FILE_NAME;
}

// Fills the caller's part of DOOR.SYS; the board's part follows.
void door_sys_caller(kit::Kit& k, DoorSysData& d) {
    const kit::PcboardSys& s = k.pcboard_sys;
    const kit::UserRecord& u = k.user;
    d.Name = k.caller.FullName.str();
    d.Alias = k.caller.drop_alias;
    d.City = u.trimmed(kit::usr::CITY);
    d.HomePhone = u.trimmed(kit::usr::VOICE_PHONE);
    d.DataPhone = u.trimmed(kit::usr::DATA_PHONE);
    d.Security = k.caller.Security;
    d.TimesOn = u.word(kit::usr::TIMES_ON);
    d.LastDate = DoorSysDate(u.text(kit::usr::LAST_DATE));
    d.MinutesLeft = std::max<int>(0, kit::time_left(k));
    d.Graphics = static_cast<char>(s.bytes[kit::sys::GRAPHICS]);
    d.PageLength = u.bytes[kit::usr::PAGE_LENGTH] != 0 ? u.bytes[kit::usr::PAGE_LENGTH] : 23;
    d.Expert = u.bytes[kit::usr::EXPERT] == 'Y';
    d.ExpiryDate = DoorSysDate(u.text(kit::usr::EXPIRY));
    d.UserNumber = s.word(kit::sys::USER_NUMBER);
    d.Uploads = u.word(kit::usr::UPLOADS);
    d.Downloads = u.word(kit::usr::DOWNLOADS);
    d.KbytesToday = kbytes(u, kit::usr::BYTES_TODAY);
    d.KbytesAllowed = std::to_string(s.int16(kit::sys::KBYTES_ALLOWED));
    d.CreditMinutes = s.int16(kit::sys::CREDIT);
    d.LastScanDate = DoorSysDate(u.text(kit::usr::LAST_SCAN));
    d.LogonTime = s.text(kit::sys::LOGON_TIME);
    d.LastTimeOn = u.text(kit::usr::LAST_TIME);
    d.KbytesUp = kbytes(u, kit::usr::TOTAL_UP);
    d.KbytesDown = kbytes(u, kit::usr::TOTAL_DOWN);
    d.Comment = u.trimmed(kit::usr::COMMENT1);
}

std::vector<std::string> door_sys_lines(Menu& menu) {
    kit::Kit& k = menu.kit;
    const kit::PcboardSys& s = k.pcboard_sys;
    DoorSysData d;
    d.Port = kit::door_line(k).port;
    d.Baud = speed_text(k);
    d.Node = menu.config.NodeNumber.str();
    d.Display = s.flag(kit::sys::DISPLAY);
    d.Printer = s.flag(kit::sys::PRINTER);
    d.PageBell = s.flag(kit::sys::PAGE_BELL);
    d.CallerAlarm = s.flag(kit::sys::CALLER_ALARM);
    // A drop-file board's directory is its drop file's, whole and in its own form.
    const std::string& drop = k.caller.drop_file_path;
    d.HostDirectory = k.caller.drop_file_host() ? drop.substr(0, drop.find_last_of("\\/") + 1)
                                                : WithFinalBackslash(k.caller.SystemDir.view());
    d.SysopName = std::string(k.board.sysop_name.view());
    d.EventTime = k.board.event_active ? k.board.event_time : "00:00";
    d.ErrorCorrected = s.flag(kit::sys::ERROR_CORRECTED);
    door_sys_caller(k, d);
    return DoorSysLines(d);
}

// The drop files a launch can write, one row per kind a door asks for by its InfoFileKind.
struct DropFileKind {
    char kind;
    std::string (*name)(const Menu&);
    std::vector<std::string> (*lines)(Menu&);
    const char* failure; // shown locally when the file cannot be written
    std::uint32_t failure_pause_ms;
    bool exact_name; // doors on Linux open it by this very name, never one of another case
};

constexpr DropFileKind DROP_FILES[] = {
    {'D', door_info_name, door_info_lines, "INVALID PATH FOR DORINFO FILE!!", 1000, false},
    {'3', door32_name, door32_lines, "INVALID PATH FOR DORINFO FILE!!", 1000, true},
    {'S', door_sys_name, door_sys_lines, "INVALID PATH FOR DORINFO FILE!!", 1000, true},
};

// More copies of one name than a directory may hold in its cases are not looked for.
constexpr int COPIES_MAX = 16;

// The drop file a board started this call with belongs to the board: a door's drop file
// never takes its place, nor is it removed as a stale one.
bool is_boards_drop_file(Menu& menu, std::string_view name) {
    const kit::CallerState& c = menu.kit.caller;
    if (!c.drop_file_host()) return false;
    platform::FileSystem& fs = menu.kit.os.files;
    const std::filesystem::path ours = fs.native_path(name);
    const std::filesystem::path boards = kit::drop_file_native_path(fs, c.drop_file_path);
    std::error_code error;
    if (std::filesystem::equivalent(ours, boards, error)) return true;
    return ours.lexically_normal() == boards.lexically_normal();
}

// A name longer than the file layer takes would be cut to another file's.
bool fits_dos_path(std::string_view name) {
    return name.size() <= kit::DOS_NAME_MAX;
}

// Removes the copies of name in every case (a previous caller's), but never the board's own.
void remove_copies(Menu& menu, std::string_view name) {
    if (!fits_dos_path(name)) return;
    kit::DosFiles& dos = menu.kit.dos;
    for (int i = 0; i < COPIES_MAX && dos.file_exists(name) && !is_boards_drop_file(menu, name);
         ++i)
        dos.dos_delete(name);
}

// Writes one drop file of the door's kind, with the local warning when it cannot.
// The native path of the file written, or "" when it could not be.
std::string place_drop_file(Menu& menu, const DropFileKind& d) {
    const std::string name = d.name(menu);
    // Written afresh, the file gets its name exactly, not that of a copy in another case.
    if (d.exact_name) remove_copies(menu, name);
    if (fits_dos_path(name) && !is_boards_drop_file(menu, name) &&
        PlaceDropFile(menu, name, d.lines(menu)))
        return menu.kit.os.files.native_path(name);
    menu.kit.local_line(std::string(1, BEL) + d.failure);
    kit::delay_ms(menu.kit, d.failure_pause_ms);
    return {};
}

// The row of the door's information-file kind; none for a door that asks for no file.
const DropFileKind* wanted_drop_file(const Menu& menu) {
    const std::string_view wanted = menu.door.InfoFileKind.view();
    for (const DropFileKind& d : DROP_FILES)
        if (wanted.size() == 1 && wanted[0] == d.kind) return &d;
    return nullptr;
}

// The DOS runner shows a node's information file under the 8.3 name a door opens; it learns
// which file is this launch's from the master environment.
void record_door_info_file(Menu& menu, const std::string& native) {
    const platform::EnvironmentBlock block = platform::FindMasterEnvironment(menu.kit.os.env);
    if (platform::GetMasterVariable(block, platform::DOOR_INFO_FILE_VARIABLE) != native)
        platform::SetMasterVariable(block, platform::DOOR_INFO_FILE_VARIABLE, native);
}

} // namespace

bool PlaceDropFile(Menu& menu, std::string_view name,
                   const std::optional<std::vector<std::string>>& lines) {
    kit::Kit& k = menu.kit;
    if (lines && kit::launch_write_drop_file(k, name, *lines)) return true;
    // A previous caller's copy must never stand in for this caller's: when it cannot be
    // removed, the door is not launched at all.
    k.dos.dos_delete(name);
    if (k.dos.file_exists(name)) {
        k.params.text3 = name;
        kit::fatal_error(k, "Can't remove old $3$");
    }
    return !lines;
}

void PlaceDropFiles(Menu& menu) {
    const DropFileKind* wanted = wanted_drop_file(menu);
    for (const DropFileKind& d : DROP_FILES) {
        if (&d == wanted) {
            WriteDoorInfo(menu);
            continue;
        }
        const std::string name = d.name(menu);
        remove_copies(menu, name);
        if (fits_dos_path(name) && !is_boards_drop_file(menu, name))
            PlaceDropFile(menu, name, std::nullopt);
    }
    if (wanted == nullptr) record_door_info_file(menu, "");
}

void WriteDoorInfo(Menu& menu) {
    const DropFileKind* wanted = wanted_drop_file(menu);
    if (wanted == nullptr) return;
    const std::string placed = place_drop_file(menu, *wanted);
    record_door_info_file(menu, wanted->kind == 'D' ? placed : std::string());
}

void LaunchDoor(Menu& menu) {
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
    // The door's files first: the batch runs the door only once RUNDOOR.BAT is there, so a
    // launch cut short anywhere never leaves it beside another caller's drop file. They are
    // placed as one set: one listing per directory, and each directory flushed once.
    kit::launch_begin(k);
    PlaceDropFiles(menu);
    // Complete now, in place at the closing's end (after the host's files went back).
    const std::string batch = std::string(menu.config.NodeDirectory.view()) + "RUNDOOR.BAT";
    kit::launch_write_batch(k, batch,
                            RunDoorBatchLines(menu.config, menu.door, k.caller.LocalLogin));
    kit::out_newline(k);
    kit::out_macro_line(k, kit::colour_of(k, 6) + "Loading " + door_name + ". " +
                               kit::colour_of(k, 1) + "Please Wait ..." + kit::colour_of(k, 7));
    kit::show_and_log(k, "Opened Door (" + door_name + ") at " + time_hm(k.os.clock), false);
    kit::out_newline(k);
    menu.launching = true;
    kit::close_call(k);
}

} // namespace trevanti::menu
