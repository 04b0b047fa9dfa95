#include "kit/terminal/key_wait.h"

#include "kit/core/call_log.h"
#include "kit/core/clock_time.h"
#include "kit/core/kit.h"
#include "kit/core/time_accounting.h"
#include "kit/terminal/output.h"
#include "kit/terminal/status_area.h"
#include "kit/terminal/sysop_keys.h"
#include "platform/runtime_error.h"

#include <algorithm>
#include <array>
#include <optional>

namespace trevanti::kit {

namespace {

constexpr std::int32_t CLOCK_JUMP = 9999; // a longer gap means the clock was reset

constexpr std::int32_t BELL_WARNING_SECONDS = 90; // bells before the keyboard time-out

constexpr std::array<int, 4> STATUS_SECONDS = {2, 30, 55, 58};

void keyboard_time_out(Kit& kit) {
    out_newline(kit);
    show_and_log(kit, "Keyboard Time Expired!", true);
    kit.caller.CallEnded = true;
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
    if (term.line_count.output_aborted()) return KEY_ABORT;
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

} // namespace trevanti::kit
