#include "kit/terminal/output.h"

#include "kit/core/ansi_colours.h"
#include "kit/core/kit.h"
#include "kit/terminal/key_wait.h"
#include "kit/terminal/macros.h"
#include "platform/control_codes.h"

#include <string>

namespace trevanti::kit {

namespace {

constexpr std::size_t WRITE_MAX = 240;
constexpr std::size_t TYPEAHEAD_MAX = 128;
constexpr std::size_t NEWLINE_QUEUE_LIMIT = 2400;
// Output looks at the node's keyboard at most this often: the sysop's keys and Ctrl-K still
// act at once, and a long listing no longer asks the terminal for every piece it writes.
constexpr std::uint64_t KEYBOARD_LOOK_EVERY_MS = 10;

// One key from the node's keyboard, if one is waiting and the time to look has come.
void poll_node_keyboard(Kit& kit) {
    // Without a terminal no key ever comes, and the clock is not worth asking.
    if (kit.os.console.headless()) return;
    ConsoleState& console = kit.sysop;
    const std::uint64_t now = kit.os.clock.monotonic_ms();
    if (console.keyboard_looked && now - console.keyboard_looked_ms < KEYBOARD_LOOK_EVERY_MS)
        return;
    console.keyboard_looked = true;
    console.keyboard_looked_ms = now;
    if (!kit.os.console.key_waiting()) return;
    const std::uint8_t key = read_node_key(kit);
    if (key == KEY_NONE) return;
    if (key == KEY_ABORT) {
        abort_output(kit);
        return;
    }
    if (kit.term.typeahead.size() < TYPEAHEAD_MAX) kit.term.typeahead += static_cast<char>(key);
}

// The text on its way to the caller, the capture, the printer and the node's screen.
void emit(Kit& kit, std::string_view text) {
    TerminalState& term = kit.term;
    if (!kit.caller.LocalLogin && kit.port) kit.port->send(text);
    // A failed capture write is reported on the node's screen by the text driver.
    if (kit.caller.capture_on) kit.capture.write(text);
    if (term.print_all) print_text(kit, text);

    // The caller got the bell; the node's console only rings with the caller alarm on.
    if (text.front() == BEL && !kit.pcboard_sys.flag(sys::CALLER_ALARM)) text.remove_prefix(1);
    if (!text.empty()) {
        if (text.front() == CR)
            term.current_line.clear();
        else
            term.current_line.append(text);
    }
    if (kit.pcboard_sys.flag(sys::DISPLAY)) kit.os.console.write(text);
}

// Before every output: an abort seen in the meantime, and the node's keyboard when due.
void before_output(Kit& kit) {
    TerminalState& term = kit.term;
    if (term.line_count.abort_pending()) {
        term.line_count = OUTPUT_ABORTED;
        out_macro_line(kit, "^K");
    }
    poll_node_keyboard(kit);
}

} // namespace

void out_text(Kit& kit, std::string_view text) {
    text = text.substr(0, WRITE_MAX);
    before_output(kit);
    if (!text.empty()) emit(kit, text);
}

void out_char(Kit& kit, char c) {
    out_text(kit, std::string_view(&c, 1));
}

void out_newline(Kit& kit) {
    if (kit.port) kit.port->drain_below(NEWLINE_QUEUE_LIMIT);
    check_carrier(kit);
    // CR and LF go out as one piece; the line after them holds the LF, as when sent apart.
    before_output(kit);
    emit(kit, "\r\n");
    kit.term.current_line = "\n";
    count_line_end(kit.term);
}

void out_line(Kit& kit, std::string_view text) {
    out_text(kit, text);
    out_newline(kit);
}

void out_macro_text(Kit& kit, std::string_view text) {
    std::string expanded = expand_macros(kit, text.substr(0, WRITE_MAX));
    out_text(kit, std::string_view(expanded).substr(0, WRITE_MAX));
}

void out_macro_line(Kit& kit, std::string_view text) {
    out_macro_text(kit, text);
    out_newline(kit);
}

void out_spaces(Kit& kit, int n) {
    const std::size_t count = static_cast<std::size_t>(n & 0xFF);
    if (count == 0) return;
    out_text(kit, std::string(count, ' '));
}

void out_space(Kit& kit) {
    out_spaces(kit, 1);
}

void out_bell(Kit& kit) {
    out_char(kit, BEL);
}

void erase_output_line(Kit& kit, int extra) {
    if (kit.term.print_all) print_text(kit, "\n");
    const int n = static_cast<int>(kit.term.current_line.size());
    if (kit.caller.AnsiGraphics) {
        out_text(kit, "\r\x1b[K");
    } else {
        out_char(kit, CR);
        out_spaces(kit, extra + n);
        out_char(kit, CR);
    }
    send_default_colour(kit);
}

void clear_screen(Kit& kit) {
    out_text(kit, "\x1b[2J");
}

void clear_to_eol(Kit& kit) {
    out_text(kit, "\x1b[K");
}

void send_default_colour(Kit& kit) {
    out_text(kit, colour_of(kit, 0));
}

void time_left_piece(Kit& kit, bool with_used) {
    out_macro_text(kit, with_used
                            ? "$YELLOW$($GREEN$@TIMEUSED@ used, $RED$@TIMELEFT@ left$YELLOW$) "
                            : "$YELLOW$($RED$@TIMELEFT@ left$YELLOW$) ");
}

void abort_output(Kit& kit) {
    if (kit.port) kit.port->flush();
    kit.term.line_count = ABORT_PENDING;
    kit.term.typeahead.clear();
    kit.term.command_line.clear();
}

void print_text(Kit& kit, std::string_view text) {
    const int number = kit.board.printer;
    if (number <= 0) return;
    // No printer behind the number fails like a printer that is off line.
    platform::Printer* printer = kit.os.printers ? kit.os.printers->printer(number) : nullptr;
    for (const char c : text) {
        if (printer && printer->print(c)) continue;
        kit.pcboard_sys.set_flag(sys::PRINTER, false);
        kit.term.print_all = false;
        return;
    }
}

} // namespace trevanti::kit
