#include "kit/terminal/input.h"

#include "kit/core/call_log.h"
#include "kit/core/clock_time.h"
#include "kit/core/kit.h"
#include "kit/core/kit_text.h"
#include "kit/core/time_accounting.h"
#include "kit/terminal/display_file.h"
#include "kit/terminal/node_status.h"
#include "kit/terminal/output.h"
#include "kit/terminal/status_area.h"
#include "kit/terminal/sysop_keys.h"
#include "platform/control_codes.h"
#include "platform/runtime_error.h"
#include "screen/local_screen.h"
#include "shared/tools.h"

#include <algorithm>
#include <array>
#include <optional>

namespace trevanti::kit {

namespace {

constexpr std::string_view ERASE_ONE = "\x08 \x08";
constexpr std::string_view LINE_FULL = "\x07\x18\x08 \x08";
constexpr std::string_view CONTROL_REFUSED = "\x18\x18\x18\x08\x08\x08   \x08\x08\x08";
constexpr std::int32_t CLOCK_JUMP = 9999;         // a longer gap means the clock was reset
constexpr std::int32_t BELL_WARNING_SECONDS = 90; // bells before the keyboard time-out
constexpr std::array<int, 4> STATUS_SECONDS = {2, 30, 55, 58};
constexpr std::string_view MORE_PROMPT = "More:";
constexpr std::string_view MORE_HINT = "(Enter) or (Y)es, (N)o, (NS)non-stop? ";
constexpr std::string_view ENTER_PROMPT = "Press (Enter) to continue:";

bool is_blank_or_control(char c) {
    return static_cast<unsigned char>(c) <= 32;
}

void keyboard_time_out(Kit& kit) {
    out_newline(kit);
    show_and_log(kit, "Keyboard Time Expired!", true);
    kit.caller.CallEnded = true;
}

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
    if (p != std::string::npos && p + 3 == line.size()) {
        kit.term.command_line = std::string_view(line).substr(0, p);
        kit.term.line_count = NON_STOP;
    }
}

std::string trimmed_both(std::string_view s) {
    return trim_right(trim_left(s));
}

} // namespace

std::uint8_t read_node_key(Kit& kit) {
    int key = kit.os.console.read_key();
    if (key == 0) {
        int scan = kit.os.console.read_key();
        if (scan >= 0) sysop_key(kit, static_cast<std::uint8_t>(scan));
        return KEY_NONE;
    }
    if (key < 0 || key == KEY_CARRIER_LOST) return KEY_NONE;
    return static_cast<std::uint8_t>(key);
}

bool refused_by_filter(std::uint8_t c) {
    return c <= 7 || (c >= 10 && c <= 12) || (c >= 14 && c <= 26) || c == 30 ||
           (c >= 128 && c <= 168) || (c >= 224 && c <= 246) || c >= 251;
}

namespace {

// A key that waits already: the rest of a typed-ahead line, then the next byte of the input file.
std::optional<std::uint8_t> pending_key(Kit& kit) {
    TerminalState& term = kit.term;
    if (!term.typeahead.empty()) {
        const auto c = static_cast<std::uint8_t>(term.typeahead[0]);
        term.typeahead = term.typeahead.view().substr(1);
        return c;
    }
    if (term.input_file_on) {
        int c = kit.input_file.read_byte();
        if (c >= 0) {
            term.key_from_remote = false;
            return static_cast<std::uint8_t>(c);
        }
        kit.input_file.close();
        term.input_file_on = false;
    }
    return std::nullopt;
}

// One look at every source of a key, in order: the end of the call, the node's keyboard, an
// output abort, the caller's line.
std::optional<std::uint8_t> poll_key_sources(Kit& kit) {
    TerminalState& term = kit.term;
    check_time_limit(kit);
    // A hang-up signal ends a call at the node too, where there is no carrier to lose.
    if (platform::hangup_requested()) kit.caller.CallEnded = true;
    if (kit.caller.CallEnded) return KEY_CARRIER_LOST;
    if (kit.os.console.key_waiting()) {
        term.key_from_remote = false;
        return read_node_key(kit);
    }
    if (term.line_count >= OUTPUT_ABORTED) return KEY_ABORT;
    if (kit.caller.LocalLogin || !kit.port) return std::nullopt;
    term.key_from_remote = true;
    if (!kit.port->carrier()) {
        check_carrier(kit);
        if (!kit.port->carrier()) return KEY_CARRIER_LOST;
    }
    if (kit.port->has_byte()) {
        int c = kit.port->get_byte();
        if (c >= 0 && c != KEY_CARRIER_LOST) return static_cast<std::uint8_t>(c);
    }
    return std::nullopt;
}

// The clock of one wait for a key, in seconds since it began.
struct KeyWait {
    std::int32_t start = 0;
    std::int32_t last = 0;
    std::int32_t timeout = 0; // the keyboard time-out in seconds, 0 for none
};

// What a new second of the wait brings: the status redraws, the bells before the keyboard
// time-out; within the same second the time slice is given up. True when the keyboard
// time-out has ended the call.
bool key_wait_tick(Kit& kit, KeyWait& wait) {
    std::int32_t elapsed = second_of_day(kit) - wait.start;
    if (elapsed < 0 || elapsed > CLOCK_JUMP) {
        elapsed = 0;
        wait.start = second_of_day(kit);
    }
    const bool same_second = elapsed == wait.last;
    wait.last = elapsed;
    if (same_second) {
        give_up_slice(kit);
        return false;
    }
    if (wait.timeout > 0 && elapsed >= wait.timeout) {
        keyboard_time_out(kit);
        return true;
    }
    if (std::find(STATUS_SECONDS.begin(), STATUS_SECONDS.end(), elapsed % 60) ==
        STATUS_SECONDS.end())
        return false;
    redraw_status(kit);
    // The time-out never runs out while the sysop chats with the caller.
    if (elapsed >= 55 && kit.sysop.chat_active) wait.start = second_of_day(kit);
    if (wait.timeout > 0 && wait.timeout - elapsed < BELL_WARNING_SECONDS) out_bell(kit);
    return false;
}

std::uint8_t wait_for_key(Kit& kit) {
    if (std::optional<std::uint8_t> key = pending_key(kit)) return *key;
    if (kit.port) kit.port->drain();
    KeyWait wait{second_of_day(kit), 0, 60 * static_cast<std::int32_t>(kit.board.keyboard_timeout)};
    for (;;) {
        if (std::optional<std::uint8_t> key = poll_key_sources(kit)) return *key;
        if (key_wait_tick(kit, wait)) return KEY_CARRIER_LOST;
    }
}

} // namespace

std::uint8_t get_key(Kit& kit) {
    // What the console does while the caller is awaited (a chat, say) shows only meanwhile.
    const char activity = kit.sysop.activity_code;
    const std::uint8_t key = wait_for_key(kit);
    kit.sysop.activity_code = activity;
    return key;
}

void read_line(Kit& kit, std::string& s, std::size_t max, bool echo) {
    TerminalState& term = kit.term;
    const std::string saved(term.current_line.view());
    if (s.size() > max) s.resize(max);
    if (term.line_count > REDISPLAY_ABOVE) show_prompt_again(kit, saved, s, echo);
    term.line_count = PAGE_START;
    send_default_colour(kit);
    out_text(kit, as_echoed(s, echo));
    check_chat_requests(kit);

    std::uint8_t key = 0;
    do {
        warn_disconnect(kit);
        if (term.line_count >= OUTPUT_ABORTED) show_prompt_again(kit, saved, s, echo);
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
    read_prompt_answer(kit, prompt.size() + hint.size() + 12);
    translate_command(kit, "PROXMORE");
    kit.term.line_count = PAGE_START;
}

std::string split_word(std::string& line) {
    line = trimmed_both(line);
    std::size_t i = 0;
    while (i < line.size() && !is_blank_or_control(line[i]) && line[i] != ';' && line[i] != ',')
        ++i;
    std::string word = line.substr(0, std::min<std::size_t>(i, 128));
    line.erase(0, std::min(i + 1, line.size()));
    return word;
}

void next_command(Kit& kit) {
    TerminalState& term = kit.term;
    if (term.line_count >= PAGE_STOPPED && term.line_count < OUTPUT_ABORTED)
        term.line_count = PAGE_START;
    std::string line(term.command_line.view());
    term.command_word = split_word(line);
    term.command_line = line;
    term.command_value = static_cast<std::int16_t>(
        static_cast<std::uint16_t>(text_to_number(term.command_word.view()) & 0xFFFF));
}

char command_char(const Kit& kit, std::size_t i) {
    return i < kit.term.command_word.size() ? kit.term.command_word[i] : '\0';
}

void push_back_command(Kit& kit) {
    TerminalState& term = kit.term;
    if (!term.command_word.empty())
        term.command_line = term.command_word.str() + " " + term.command_line.str();
    term.command_line = trim_right(term.command_line.view());
}

namespace {

// The translation table to read: its language variant when the caller has a language and the
// variant exists; "" when there is none.
std::string translation_table(Kit& kit, std::string_view table_name) {
    std::string table(table_name.substr(0, 50));
    if (table.empty()) return {};
    std::string localised = table + std::string(kit.caller.Language.view());
    if (!kit.caller.Language.empty() && kit.dos.file_exists(localised)) return localised;
    return kit.dos.file_exists(table) ? table : std::string();
}

// The replacement of the first line "level word replacement" of the table whose word is the
// command word and whose level the caller has.
std::optional<std::string> find_translation(Kit& kit, const std::string& table) {
    KitText file(kit.dos);
    file.assign(table);
    if (std::uint16_t error = file.reset(); error != 0) {
        const int code = error == TEXT_ERROR_REPORTED ? kit.dos.last_error() : error;
        platform::runtime_error(code, table + ": " + platform::error_words(code));
    }
    kit.readbas.comment = ';';
    std::optional<std::string> replacement;
    std::string line;
    while (!replacement && file.read_line(line, 128)) {
        if (std::size_t c = line.find(kit.readbas.comment); c != std::string::npos) line.resize(c);
        line = trim_right(line);
        if (line.empty()) continue;
        const std::int32_t level = text_to_number(split_word(line));
        const std::string from = split_word(line);
        if (kit.caller.Security >= level && from == kit.term.command_word.view())
            replacement = line;
    }
    file.close();
    return replacement;
}

// The command word becomes its replacement; "DISP-name rest" shows the display file and leaves
// the rest as the command.
void apply_translation(Kit& kit, const std::string& replacement) {
    TerminalState& term = kit.term;
    if (kit.caller.capture_on)
        kit.capture.write_line("[xlat: from=" + term.command_word.str() + " to=" + replacement +
                               " " + term.command_line.str() + "]");
    term.command_word = replacement;
    if (replacement.rfind("DISP-", 0) != 0) return;
    std::string rest = replacement.substr(5);
    const std::string name = split_word(rest);
    display_request(kit, name);
    if (term.line_count >= PAGE_STOPPED) wait_enter(kit);
    term.command_word = rest;
}

} // namespace

void translate_command(Kit& kit, std::string_view table_name) {
    next_command(kit);
    if (!kit.term.command_word.empty()) {
        if (const std::string table = translation_table(kit, table_name); !table.empty()) {
            if (std::optional<std::string> replacement = find_translation(kit, table))
                apply_translation(kit, *replacement);
        }
    }
    push_back_command(kit);
}

bool page_check(Kit& kit) {
    TerminalState& term = kit.term;
    check_time_limit(kit);
    if (kit.caller.CallEnded || term.line_count >= PAGE_STOPPED) return true;
    const int page_length = kit.user.bytes[usr::PAGE_LENGTH];
    if (kit.caller.NoPause || term.line_count <= page_length || page_length <= 5) return false;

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
            term.command_word = "NO";
        }
        if (command_char(kit, 0) == 'N' || kit.caller.CallEnded) {
            if (command_char(kit, 1) == 'S') {
                term.line_count = NON_STOP;
                stop = false;
            } else {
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

void pause_if_needed(Kit& kit) {
    const std::int16_t lines = kit.term.line_count;
    if (kit.user.bytes[usr::EXPERT] != 'Y' && lines > PAGE_START && lines < PAGE_STOPPED &&
        !kit.caller.NoPause)
        wait_enter(kit);
}

void check_carrier(Kit& kit) {
    TerminalState& term = kit.term;
    if (term.in_check_carrier) return;
    if (kit.caller.LocalLogin || kit.port == nullptr || kit.port->carrier()) return;
    term.in_check_carrier = true;
    // The call ends whatever follows, and the host may end with the line: the node's
    // terminal goes back before the wait below.
    kit.os.console.suspend();
    if (!kit.caller.CallEnded && kit.caller.call_marker != CALL_MARKER_LOGGED_OFF) {
        delay_ms(kit, 1000);
        if (!kit.port->carrier() && (kit.caller.RunMode == '-' || kit.caller.RunMode == 'N')) {
            out_newline(kit);
            show_and_log(kit, "Carrier Lost ...", true);
        }
    }
    kit.caller.CallEnded = true;
    term.in_check_carrier = false;
}

void force_redisplay(Kit& kit) {
    kit.term.typeahead.clear();
    kit.term.line_count = OUTPUT_ABORTED;
}

} // namespace trevanti::kit
