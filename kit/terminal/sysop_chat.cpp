/*
 * Runs a chat in which the keys of both sides come from get_key one at a time and are echoed
 * through the output routines, coloured by who typed them. It turns the display on so that the
 * node's screen shows the talk, and leaves it on afterwards.
 */
#include "kit/terminal/sysop_chat.h"

#include "kit/core/call_log.h"
#include "kit/core/kit.h"
#include "kit/terminal/display_file.h"
#include "kit/terminal/key_wait.h"
#include "kit/terminal/output.h"
#include "kit/terminal/status_area.h"
#include "platform/control_codes.h"
#include "screen/local_screen.h"

#include <cstdint>

namespace trevanti::kit {

void sysop_chat(Kit& kit) {
    ConsoleState& con = kit.sysop;
    // Keeps a second chat from starting inside the running one.
    if (con.chat_active) return;
    con.chat_active = true;
    TerminalState& term = kit.term;
    screen::LocalScreen& screen = kit.os.console.screen();
    kit.pcboard_sys.set_flag(sys::DISPLAY, true);
    out_newline(kit);
    out_newline(kit);
    kit.os.console.write("Press (ESC) to exit chat mode.  ");
    show_and_log(kit, "Sysop CHAT active at @SYSTIME@", true);
    show_file(kit, "PROCHAT");
    std::uint8_t previous = '?';
    for (;;) {
        term.line_count = PAGE_START;
        set_activity(kit, '7');
        const std::uint8_t key = get_key(kit);
        // The caller types in white, the sysop in green.
        out_macro_text(kit, term.key_from_remote ? "$WHITE$" : "$GREEN$");
        const int column = screen.where_x();
        switch (key) {
        case LF:
        case CTRL_Z:
        case ESC:
        case KEY_NONE:
        case KEY_CARRIER_LOST: // the call is over: nothing to show
            break;
        case ' ':
            if (column <= 78)
                out_space(kit);
            else
                out_newline(kit);
            break;
        case BS:
        case DEL:
            if (column > 1) out_text(kit, "\b \b");
            break;
        case CR:
            out_newline(kit);
            break;
        default:
            // Only the start of a word is tested against 68: after a space, a letter due in column
            // 70 opens a new line, while a word begun in 68 runs on to 78 and is then split.
            if ((previous == ' ' && column > 68) || column > 78) out_newline(kit);
            out_char(kit, static_cast<char>(key));
            break;
        }
        previous = key;
        if ((key == ESC && !term.key_from_remote) || key == KEY_CARRIER_LOST) break;
    }
    out_newline(kit);
    show_and_log(kit, "Sysop CHAT ended at @SYSTIME@", true);
    out_newline(kit);
    con.chat_active = false;
}

} // namespace trevanti::kit
