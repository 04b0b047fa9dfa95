/*
 * Holds up output at a prompt, based on the line count that out_newline advances. The page check
 * borrows the pending command state for its question and puts it back afterwards, while the plain
 * Enter prompt discards that state.
 */
#include "kit/terminal/paging.h"

#include "kit/core/kit.h"
#include "kit/core/time_accounting.h"
#include "kit/terminal/command_words.h"
#include "kit/terminal/line_input.h"
#include "kit/terminal/output.h"

namespace trevanti::kit {

namespace {

constexpr std::string_view MORE_PROMPT = "More:";

constexpr std::string_view MORE_HINT = "(Enter) or (Y)es, (N)o, (NS)non-stop? ";

constexpr std::string_view ENTER_PROMPT = "Press (Enter) to continue:";

} // namespace

bool page_check(Kit& kit) {
    TerminalState& term = kit.term;
    check_time_limit(kit);
    if (kit.caller.CallEnded || term.line_count.output_stopped()) return true;
    const int page_length = kit.user.bytes[usr::PAGE_LENGTH];
    if (kit.caller.NoPause || !term.line_count.counting() || term.line_count.lines <= page_length ||
        page_length <= 5)
        return false;

    // The prompt reads its answer through these same fields, so the interrupted command's state is
    // set aside here.
    PString<255> kept_line = term.command_line;
    PString<255> kept_word = term.command_word;
    PString<30> kept_colour = term.current_colour.view().substr(0, 12);
    bool stop = false;
    count_input_error(kit, 0);
    for (;;) {
        count_input_error(kit, 20);
        if (kit.caller.RunMode != 'K') time_left_piece(kit, false);
        prompted_input(kit, MORE_PROMPT, MORE_HINT);
        term.line_count = PAGE_START;
        next_command(kit);
        const char first = command_char(kit, 0);
        if (term.command_word.empty() || first == 'Y') {
            stop = false;
            break;
        }
        if (first != 'N' && first != 'F') {
            // A command typed at "More:" stops the listing and stays pending.
            push_back_command(kit);
            // "NO" takes the branch below, and its second letter is not S, so the listing stops.
            term.command_word = "NO";
        }
        if (command_char(kit, 0) == 'N' || kit.caller.CallEnded) {
            if (command_char(kit, 1) == 'S') {
                term.line_count = NON_STOP;
                stop = false;
            } else {
                // Commands left over from the answer replace the saved line; otherwise the restore
                // below would lose them.
                if (!term.command_line.empty()) kept_line = term.command_line;
                stop = true;
                term.line_count = PAGE_STOPPED;
            }
            break;
        }
        term.command_line.clear(); // "F": ask again
    }
    term.command_line = kept_line;
    term.command_word = kept_word;
    term.current_colour = kept_colour;
    out_text(kit, term.current_colour.view());
    return stop;
}

void wait_enter(Kit& kit) {
    out_newline(kit);
    kit.term.command_word.clear();
    kit.term.command_line.clear();
    prompted_input(kit, ENTER_PROMPT, "");
}

// Any line counted beyond the page start is enough here; the caller's page length plays no part.
void pause_if_needed(Kit& kit) {
    const LineCount lines = kit.term.line_count;
    if (kit.user.bytes[usr::EXPERT] != 'Y' && lines.counting() && lines.lines > PAGE_START.lines &&
        !kit.caller.NoPause)
        wait_enter(kit);
}

} // namespace trevanti::kit
