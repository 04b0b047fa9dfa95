#include "kit/caller/clock_time.h"
#include "kit/caller/closing.h"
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

// Writes the lines under a temporary name and puts the file in place only when complete.
bool write_whole(kit::Kit& kit, std::string_view name, const std::vector<std::string>& lines) {
    kit::KitText file(kit.dos);
    file.assign(name);
    if (file.rewrite_whole() != 0) return false;
    for (const std::string& line : lines) file.write_line(line);
    return file.close();
}

} // namespace

void WriteDoorInfo(Menu& menu) {
    kit::Kit& k = menu.kit;
    const std::string name =
        DoorInfoFileName(menu.door.InfoFilePath.view(), menu.config.NodeNumber.view());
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
    if (!write_whole(k, name, DoorInfoLines(data))) {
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
        platform::runtime_error(platform::RTE_DISK_WRITE,
                                batch + ": " + platform::error_words(platform::RTE_DISK_WRITE));
    if (menu.door.WantsDoorInfoFile()) WriteDoorInfo(menu);
    kit::out_newline(k);
    kit::out_macro_line(k, kit::colour_of(k, 6) + "Loading " + door_name + ". " +
                               kit::colour_of(k, 1) + "Please Wait ..." + kit::colour_of(k, 7));
    kit::show_and_log(k, "Opened Door (" + door_name + ") at " + kit::time_hm(k.os.clock), false);
    kit::out_newline(k);
    kit::close_call(k);
}

} // namespace trevanti::menu
