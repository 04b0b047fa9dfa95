#include "kit/caller/closing.h"
#include "kit/caller/drop_file_call.h"
#include "kit/caller/fatal.h"
#include "kit/caller/start.h"
#include "kit/core/ansi_colours.h"
#include "kit/core/call_log.h"
#include "kit/core/launch_files.h"
#include "kit/core/program_end.h"
#include "kit/core/time_accounting.h"
#include "kit/terminal/display_file.h"
#include "kit/terminal/output.h"
#include "kit/terminal/paging.h"
#include "menu/menu.h"

namespace trevanti::menu {

namespace {

constexpr char BOX_TOP_LEFT = '\xDA', BOX_TOP_RIGHT = '\xBF', BOX_BOTTOM_LEFT = '\xC0',
               BOX_BOTTOM_RIGHT = '\xD9', BOX_LINE = '\xC4', BOX_SIDE = '\xB3';

// The end of a visit the call ended under. The sysop's lock-out or disconnect key ends it with
// the closing, so the caller is logged off and a lock-out reaches the USERS file; a lost
// carrier, the time limit or the keyboard time-out end it plainly: nothing goes back to the
// host.
[[noreturn]] void plain_end(Menu& menu) {
    if (menu.kit.sysop.ended_by_sysop) kit::close_call(menu.kit);
    kit::end_program(menu.kit, 0);
}

} // namespace

Menu::Menu(kit::Kit& k, CommandStack& s) : kit(k), stack(s), file(k.dos, file_state) {
    // Only a door launch hands the stacked commands (and what is kept for the visit) on; no
    // other way out may leave them for the next caller on the node, nor a launch whose
    // RUNDOOR.BAT the closing never put in place (the batch then runs the board, not the door).
    k.seams.before_end = [this] {
        if (launching && !kit::launch_pending(kit)) return;
        stack.clear();
        kit::forget_visit(kit);
    };
    long_banner = std::string(MEDIUM_BANNER) + " $CYAN$by $MAGENTA$" + AUTHOR_CREDIT + "$WHITE$";
}

std::string Replicate(std::string_view text, std::uint8_t n) {
    std::string out;
    for (int i = 0; i < n && out.size() < 255; ++i) out += text;
    if (out.size() > 255) out.resize(255);
    return out;
}

void BoxedLine(Menu& menu, std::string_view text) {
    kit::Kit& kit = menu.kit;
    const auto n = static_cast<int>(text.size());
    const auto m = static_cast<std::uint8_t>(std::max(0, (80 - n) / 2 - 2));
    const std::string line = Replicate(std::string(1, BOX_LINE), static_cast<std::uint8_t>(n + 2));
    kit::out_macro_line(kit, kit::colour_of(kit, 6) + Replicate(" ", m) + BOX_TOP_LEFT + line +
                                 BOX_TOP_RIGHT);
    kit::out_macro_line(kit, Replicate(" ", m) + BOX_SIDE + " " + kit::colour_of(kit, 3) +
                                 std::string(text) + " " + kit::colour_of(kit, 6) + BOX_SIDE);
    kit::out_macro_line(kit, Replicate(" ", m) + BOX_BOTTOM_LEFT + line + BOX_BOTTOM_RIGHT +
                                 kit::colour_of(kit, 7));
}

void ShowGreeting(Menu& menu, std::string_view prefix) {
    kit::Kit& kit = menu.kit;
    // The cheap reasons first: back from a door, the directory is not even read.
    if (kit.os.env.get("TREVNTI").value_or("") == "N") return;
    if (menu.stack.has_commands()) return;
    std::string screen;
    {
        // The look for the screen and the choice of its variant read the directory once.
        const platform::LookupChain chain(kit.os.files);
        if (kit.os.files.find(std::string(prefix) + "*.").empty()) return;
        screen = kit::resolve_display_name(kit, prefix);
    }
    kit::clear_screen(kit);
    kit::out_macro_line(kit, Replicate(" ", 17) + menu.long_banner);
    kit::out_newline(kit);
    kit::display_resolved_file(kit, screen, 1);
    kit::out_text(kit, kit::colour_of(kit, 6));
    kit::wait_enter(kit);
}

void ReturnToBoard(Menu& menu) {
    kit::Kit& kit = menu.kit;
    kit::clear_screen(kit);
    kit::out_newline(kit);
    kit::out_newline(kit);
    kit::out_macro_line(kit, Replicate(" ", 18) + menu.long_banner);
    for (int i = 0; i < 4; ++i) kit::out_newline(kit);
    BoxedLine(menu, "Returning to: " + menu.config.BoardName.str());
    kit::close_call(kit);
}

void LogOffCaller(Menu& menu) {
    kit::Kit& kit = menu.kit;
    kit::out_macro_text(kit, "$NONSTOP$");
    kit::display_file(kit, kit.board.logoff_screen.view(), 2);
    kit.caller.RunMode = 'G';
    kit.caller.CallEnded = true;
    kit::show_and_log(kit, "User logged off through Trevanti 2.02", false);
    kit::close_call(kit);
}

void MenuMain(Menu& menu, const std::vector<std::string>& args) {
    kit::Kit& kit = menu.kit;
    if (args.size() < 2) kit::start_call(kit, args); // the usage report; it ends the program
    // Read before the kit starts, so a broken configuration ends the program before the
    // port is opened or anything reaches the caller.
    menu.config = ReadNodeConfig(kit.os.files, args[0]);
    // The node's number picks its TREVANTI.INI section; a drop-file host has no board name.
    kit.caller.NodeNumber = menu.config.NodeNumber;
    kit.caller.node_board_name = menu.config.BoardName;
    kit::start_call(kit, args);
    kit.caller.ProgramName = PROGRAM_NAME;
    // Without it RUNDOOR.BAT would land in the product directory, where the batch never
    // looks, and every door would silently fail to run.
    if (menu.config.NodeDirectory.empty())
        kit::fatal_error(kit, "Node directory missing in " + args[0]);
    ShowGreeting(menu, "TRWELC");
    ShowGreeting(menu, "TRNEWS");
    for (;;) {
        const bool chosen = CategoryMenu(menu);
        if (kit.caller.CallEnded) break;
        if (menu.exit_to_bbs) ReturnToBoard(menu);
        if (!chosen) continue;
        DoorListMenu(menu);
        if (menu.exit_to_bbs) ReturnToBoard(menu);
        if (menu.back_to_categories) continue;
        if (menu.door_chosen) LaunchDoor(menu);
        if (kit.caller.CallEnded || kit::time_left(kit) <= 0) break;
    }
    plain_end(menu);
}

} // namespace trevanti::menu
