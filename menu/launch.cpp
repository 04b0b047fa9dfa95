#include "kit/caller/clock_time.h"
#include "kit/caller/closing.h"
#include "kit/caller/fatal.h"
#include "kit/caller/kit_text.h"
#include "kit/caller/time_accounting.h"
#include "kit/caller/tools.h"
#include "kit/terminal/colours.h"
#include "kit/terminal/input.h"
#include "kit/terminal/output.h"
#include "menu/menu.h"
#include "platform/runtime_error.h"
#include "shared/handoff.h"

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

// Host data copied into a hand-off file keeps to its own line: control characters in it
// become blanks, so a crafted field cannot add lines the door or the batch would obey.
bool write_handoff_file(kit::Kit& kit, std::string_view name,
                        const std::vector<std::string>& lines) {
    kit::KitText file(kit.dos);
    file.assign(name);
    if (file.rewrite_whole() != 0) return false;
    for (const std::string& line : lines) file.write_line(BlankControlCharacters(line));
    return file.close();
}

std::string door_info_name(const Menu& menu) {
    return DoorInfoFileName(menu.door.InfoFilePath.view(), menu.config.NodeNumber.view());
}

std::vector<std::string> door_info_lines(Menu& menu) {
    kit::Kit& k = menu.kit;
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
    return DoorInfoLines(data);
}

// The drop files a launch can write, one row per kind a door asks for by its InfoFileKind.
struct DropFileKind {
    char kind;
    std::string (*name)(const Menu&);
    std::vector<std::string> (*lines)(Menu&);
    const char* failure; // shown locally when the file cannot be written
    std::uint32_t failure_pause_ms;
};

constexpr DropFileKind DROP_FILES[] = {
    {'D', door_info_name, door_info_lines, "INVALID PATH FOR DORINFO FILE!!", 1000},
};

// Writes one drop file of the door's kind, with the local warning when it cannot.
void place_drop_file(Menu& menu, const DropFileKind& d) {
    if (PlaceDropFile(menu, d.name(menu), d.lines(menu))) return;
    menu.kit.local_line(std::string(1, BEL) + d.failure);
    kit::delay_ms(menu.kit, d.failure_pause_ms);
}

} // namespace

bool PlaceDropFile(Menu& menu, std::string_view name,
                   const std::optional<std::vector<std::string>>& lines) {
    kit::Kit& k = menu.kit;
    if (lines && write_handoff_file(k, name, *lines)) return true;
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
    const std::string_view wanted = menu.door.InfoFileKind.view();
    for (const DropFileKind& d : DROP_FILES) {
        if (wanted.size() == 1 && wanted[0] == d.kind)
            place_drop_file(menu, d);
        else
            PlaceDropFile(menu, d.name(menu), std::nullopt);
    }
}

void WriteDoorInfo(Menu& menu) {
    place_drop_file(menu, DROP_FILES[0]); // the door information file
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
    // The door's files first: the batch runs the door only once RUNDOOR.BAT is there, so a
    // launch cut short anywhere never leaves it beside another caller's drop file.
    PlaceDropFiles(menu);
    // Complete now, in place at the closing's end (after the host's files went back).
    const std::string batch = std::string(menu.config.NodeDirectory.view()) + "RUNDOOR.BAT";
    k.handoff.assign(batch);
    if (k.handoff.rewrite_whole() != 0) platform::runtime_error(platform::RTE_DISK_WRITE);
    for (const std::string& line : RunDoorBatchLines(menu.config, menu.door, k.caller.LocalLogin))
        k.handoff.write_line(BlankControlCharacters(line));
    if (!k.handoff.flush()) {
        k.handoff.abandon();
        platform::runtime_error(platform::RTE_DISK_WRITE);
    }
    kit::out_newline(k);
    kit::out_macro_line(k, kit::colour_of(k, 6) + "Loading " + door_name + ". " +
                               kit::colour_of(k, 1) + "Please Wait ..." + kit::colour_of(k, 7));
    kit::show_and_log(k, "Opened Door (" + door_name + ") at " + kit::time_hm(k.os.clock), false);
    kit::out_newline(k);
    kit::close_call(k);
}

} // namespace trevanti::menu
