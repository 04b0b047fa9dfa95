/*
 * Puts the terminal functions into kit.terminal, so that code holding a Kit can call them through
 * the table. Until connect_terminal has run, the table does not hold them, so it must come before
 * any call through it.
 */
#include "kit/terminal/terminal_steps.h"

#include "kit/core/kit.h"
#include "kit/terminal/charset.h"
#include "kit/terminal/display_file.h"
#include "kit/terminal/key_wait.h"
#include "kit/terminal/line_input.h"
#include "kit/terminal/macros.h"
#include "kit/terminal/output.h"
#include "kit/terminal/paging.h"
#include "kit/terminal/status_area.h"

namespace trevanti::kit {

void connect_terminal(Kit& kit) {
    // The whole table is replaced, so a member not named here gets its default. The names must
    // keep the order in which TerminalSteps declares them.
    kit.terminal = TerminalSteps{
        .out_line = out_line,
        .out_macro_text = out_macro_text,
        .out_macro_line = out_macro_line,
        .out_newline = out_newline,
        .out_bell = out_bell,
        .erase_output_line = erase_output_line,
        .send_default_colour = send_default_colour,
        .print_text = print_text,
        .expand_macros = expand_macros,
        .read_line = read_line,
        .pause_if_needed = pause_if_needed,
        .force_redisplay = force_redisplay,
        .check_carrier = check_carrier,
        .start_charset = start_charset,
        .status_init = status_init,
        .status_clear = status_clear,
        .show_file = show_file,
    };
}

} // namespace trevanti::kit
