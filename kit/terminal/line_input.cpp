/*
 * Edits one typed line at a time, echoing what it accepts, and turns the answers to prompts into
 * the upper-cased command line. read_line owns the key loop and add_character grows the line. The
 * text already on the row, current_line, is copied at the start so the prompt can be drawn again
 * after something has written over it. That redraw is asked for through line_count, which
 * force_redisplay sets and the loop checks before it waits for a key.
 */
#include "kit/terminal/line_input.h"

#include "kit/core/kit.h"
#include "kit/core/time_accounting.h"
#include "kit/terminal/command_translation.h"
#include "kit/terminal/key_wait.h"
#include "kit/terminal/node_status.h"
#include "kit/terminal/output.h"
#include "platform/control_codes.h"
#include "screen/local_screen.h"
#include "shared/tools.h"

namespace trevanti::kit {

namespace {

constexpr std::string_view ERASE_ONE = "\x08 \x08";

constexpr std::string_view LINE_FULL = "\x07\x18\x08 \x08";

constexpr std::string_view CONTROL_REFUSED = "\x18\x18\x18\x08\x08\x08   \x08\x08\x08";

// A refused character is dropped in silence, while one too many rings the bell; either way s stays
// as it was.
void add_character(Kit& kit, std::string& s, std::size_t max, bool echo, std::uint8_t c) {
    if (!kit.board.pass_all_chars && refused_by_filter(c)) return;
    if (s.size() >= max) {
        out_text(kit, LINE_FULL);
        return;
    }
    if (kit.os.console.screen().where_x() >= 80) out_newline(kit);
    s.push_back(static_cast<char>(c));
    out_char(kit, echo ? static_cast<char>(c) : '.');
}

// What is typed so far, as it was echoed: a hidden answer stays hidden when shown again.
std::string as_echoed(const std::string& s, bool echo) {
    return echo ? s : std::string(s.size(), '.');
}

void show_prompt_again(Kit& kit, std::string_view saved, const std::string& s, bool echo) {
    kit.term.typeahead.clear();
    out_char(kit, CR);
    out_text(kit, saved);
    kit.term.line_count = PAGE_START;
    send_default_colour(kit);
    out_text(kit, as_echoed(s, echo));
}

// The answer to a prompt of n characters (0: a line of its own) into command_line.
void read_prompt_answer(Kit& kit, std::size_t n) {
    std::string line;
    read_line(kit, line, 255, true);
    upcase_text(line);
    kit.term.command_line = line;
    if (n > 0)
        erase_output_line(kit, static_cast<int>(line.size()));
    else
        out_newline(kit);
    // "5 NS" or "5;NS" at the end of the line: the command, without further pauses.
    std::size_t p = line.find(" NS");
    if (p == std::string::npos) p = line.find(";NS");
    // The line is already upper-cased, so "5 ns" counts too: the mark is found at 1, 1 + 3 is the
    // length 4, and "5" is left.
    if (p != std::string::npos && p + 3 == line.size()) {
        kit.term.command_line = std::string_view(line).substr(0, p);
        kit.term.line_count = NON_STOP;
    }
}

} // namespace

bool refused_by_filter(std::uint8_t c) {
    return c <= 7 || (c >= 10 && c <= 12) || (c >= 14 && c <= 26) || c == 30 ||
           (c >= 128 && c <= 168) || (c >= 224 && c <= 246) || c >= 251;
}

void read_line(Kit& kit, std::string& s, std::size_t max, bool echo) {
    TerminalState& term = kit.term;
    const std::string saved(term.current_line.view());
    if (s.size() > max) s.resize(max);
    if (term.line_count.abort_pending()) show_prompt_again(kit, saved, s, echo);
    term.line_count = PAGE_START;
    send_default_colour(kit);
    out_text(kit, as_echoed(s, echo));
    // A chat request writes over the prompt and ends in force_redisplay, so the first pass of the
    // loop below draws the prompt again.
    check_chat_requests(kit);

    std::uint8_t key = 0;
    do {
        warn_disconnect(kit);
        if (term.line_count.output_aborted()) show_prompt_again(kit, saved, s, echo);
        key = get_key(kit);
        send_default_colour(kit);
        switch (key) {
        case CR:
        case LF:
        case KEY_NONE:
            break;
        case ESC:
            while (!s.empty()) {
                s.pop_back();
                out_text(kit, ERASE_ONE);
            }
            break;
        case TAB:
            // Spaces fill up to the next multiple of 4, counted from the start of the answer: 5
            // characters become 8, and 8 become 12. A full line gets one try, which rings the
            // bell, and stops.
            do add_character(kit, s, max, echo, ' ');
            while (s.size() < max && s.size() % 4 != 0);
            break;
        case BS:
        case DEL:
            if (!s.empty()) {
                s.pop_back();
                out_text(kit, ERASE_ONE);
            }
            break;
        case KEY_ABORT:
            abort_output(kit);
            break;
        case KEY_CARRIER_LOST:
            check_carrier(kit);
            // The caller gets this single code instead of the text typed so far, and current_line
            // is left alone.
            s.assign(1, static_cast<char>(KEY_CARRIER_LOST));
            return;
        default:
            if (key >= 32 && key <= 254)
                add_character(kit, s, max, echo, key);
            else
                out_text(kit, CONTROL_REFUSED);
        }
    } while (key != CR && !kit.caller.CallEnded);
    term.current_line = saved + as_echoed(s, echo);
}

void read_text(Kit& kit, std::string& s, std::size_t max) {
    s.clear();
    read_line(kit, s, max, true);
}

void read_command_line(Kit& kit) {
    kit.term.command_line.clear();
    read_prompt_answer(kit, 0);
}

void prompted_input(Kit& kit, std::string_view prompt, std::string_view hint) {
    prompt = prompt.substr(0, 80);
    hint = hint.substr(0, 80);
    out_macro_text(kit, "$YELLOW$" + std::string(prompt) + " $GREEN$" + std::string(hint));
    kit.term.command_line.clear();
    // read_prompt_answer only asks whether this count is above 0. The added 12 makes it so even
    // with an empty prompt and hint, so the branch that erases the line is taken.
    read_prompt_answer(kit, prompt.size() + hint.size() + 12);
    translate_command(kit, "PROXMORE");
    kit.term.line_count = PAGE_START;
}

void force_redisplay(Kit& kit) {
    kit.term.typeahead.clear();
    kit.term.line_count = OUTPUT_ABORTED;
}

} // namespace trevanti::kit
