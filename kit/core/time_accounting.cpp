/*
 * Keeps the caller's time in whole minutes, taking a clock reading earlier than the logon as the
 * next day. time_left is the centre: it works out the balance from the caller record and stores it
 * there, and the event, limit and warning checks all start from it. check_event shortens a call by
 * lowering ADD_TIME, one of the terms time_left adds up, so the cut lasts through later
 * calculations. check_time_limit and count_input_error do not stop anything themselves; they set
 * CallEnded.
 */
#include "kit/core/time_accounting.h"

#include "kit/core/call_log.h"
#include "kit/core/clock_time.h"
#include "kit/core/kit.h"
#include "shared/tools.h"

#include <string>

namespace trevanti::kit {

namespace {

constexpr std::int32_t NO_EVENT = 9999;
constexpr std::int32_t DAY_MINUTES = 1440;

std::int32_t logon_minute(Kit& kit) {
    return kit.pcboard_sys.int16(sys::LOGON_MINUTE);
}

// "HH:MM" with unreadable parts counted as 0.
std::int32_t event_minute(std::string_view text) {
    // Reads two characters at a fixed place, so the hour needs its leading zero: "02:30" gives 2 *
    // 60 + 30 = 150. One bad character makes only its own part 0.
    auto part = [&](std::size_t at) {
        std::int32_t n = 0;
        for (std::size_t i = at; i < at + 2 && i < text.size(); ++i) {
            if (text[i] < '0' || text[i] > '9') return 0;
            n = n * 10 + (text[i] - '0');
        }
        return n;
    };
    return part(0) * 60 + part(3);
}

} // namespace

std::int32_t minutes_on(Kit& kit) {
    const std::int32_t now = minute_of_day(kit);
    const std::int32_t logon = logon_minute(kit);
    // A clock behind the logon minute means midnight has passed: logon 1430 and now 10 give 10 -
    // 1430 + 1440 = 20 minutes.
    return now - logon + (now < logon ? DAY_MINUTES : 0);
}

std::int32_t time_left(Kit& kit) {
    const PcboardSys& s = kit.pcboard_sys;
    const std::int32_t left = s.int16(sys::ALLOWED) - minutes_on(kit) + s.int16(sys::ADD_TIME) +
                              s.int16(sys::CREDIT) + s.int16(sys::USED_EARLIER);
    kit.pcboard_sys.set_word(sys::MINUTES_LEFT, static_cast<std::uint16_t>(left));
    return left;
}

std::int32_t minutes_to_event(Kit& kit) {
    if (!kit.board.event_active) return NO_EVENT;
    const std::int32_t logon = logon_minute(kit);
    std::int32_t event = event_minute(kit.board.event_time);
    // Event and clock are both placed on the day line that starts at logon. Logon 23:30 (1410),
    // event 00:30 (30, so 1470), now 00:10 (10, so 1450) and a buffer of 5 leave 1470 - 1455 = 15
    // minutes.
    if (event < logon) event += DAY_MINUTES;
    std::int32_t now = minute_of_day(kit);
    if (now < logon) now += DAY_MINUTES;
    return event - (now + kit.board.event_buffer);
}

bool check_event(Kit& kit, bool warn) {
    if (!kit.board.event_active) return false;
    // Calling time_left here also refreshes MINUTES_LEFT, which the cut below reads. An event that
    // can move never shortens the call.
    if (!kit.board.event_moves && minutes_to_event(kit) < time_left(kit)) {
        if (kit.caller.event_warning_pending) {
            kit.params.word5 = static_cast<std::uint16_t>(minutes_to_event(kit));
            kit.terminal.out_macro_line(
                kit, "$WHITE$Time limit reduced from ($TIME$) because an event is "
                     "scheduled in $5W$ minutes.");
            kit.caller.event_warning_pending = false;
        }
        // Negative here: with 20 minutes to the event and 45 left, the cut is -25, and the next
        // time_left gives 20. A repeated check then finds nothing more to cut.
        const std::int32_t cut = minutes_to_event(kit) - kit.pcboard_sys.int16(sys::MINUTES_LEFT);
        kit.pcboard_sys.set_word(
            sys::ADD_TIME, static_cast<std::uint16_t>(kit.pcboard_sys.int16(sys::ADD_TIME) + cut));
    }
    if (warn) return time_left(kit) >= minutes_to_event(kit);
    // Adding the buffer back cancels its subtraction in minutes_to_event, so this turns true at
    // the event's own minute, not when the buffer begins.
    return minutes_to_event(kit) + kit.board.event_buffer < 1;
}

void add_credit(Kit& kit, std::int32_t seconds) {
    // Part minutes are dropped: 119 seconds add 1.
    const std::int32_t minutes = seconds / 60;
    const std::int32_t credit = kit.pcboard_sys.int16(sys::CREDIT) + minutes;
    kit.pcboard_sys.set_word(sys::CREDIT, static_cast<std::uint16_t>(credit));
    // New credit could carry the call past the event, so the event check cuts it back at once.
    if (credit > 0) check_event(kit, true);
}

void check_time_limit(Kit& kit) {
    CallerState& c = kit.caller;
    if (c.in_time_check) return;
    // Output below may lead back into this check; the flag makes such a nested call return at
    // once.
    c.in_time_check = true;
    const bool chatting = kit.sysop.chat_active;
    if ((c.RunMode == '-' || c.RunMode == 'N') && !chatting && !c.CallEnded &&
        time_left(kit) <= 0) {
        c.CallEnded = true;
        kit.terminal.out_newline(kit);
        show_and_log(kit, "Time Limit Exceeded!", true);
    }
    c.in_time_check = false;
}

void warn_disconnect(Kit& kit) {
    CallerState& c = kit.caller;
    const std::int32_t left = time_left(kit);
    // Warns once per change of the minute count; the count is remembered even while 5 or more
    // minutes remain.
    if (left == c.disconnect_warning || c.RunMode != '-') return;
    c.disconnect_warning = static_cast<std::int16_t>(left);
    if (left >= 5) return;
    // The caller's half-typed line goes away for the warning and comes back after it.
    kit.terminal.erase_output_line(kit, 0);
    kit.params.word5 = static_cast<std::uint16_t>(left < 0 ? 0 : left);
    kit.terminal.out_macro_line(kit,
                                std::string("$RED$Warning: Automatic disconnect in ($5W$) minute") +
                                    (left == 1 ? "! " : "s! "));
    kit.terminal.out_bell(kit);
    kit.terminal.force_redisplay(kit);
}

void count_input_error(Kit& kit, int limit) {
    CallerState& c = kit.caller;
    if (limit < 1) {
        c.input_errors = 0;
        return;
    }
    // Equality, not "at least", shows the message once, when the count reaches the limit; errors
    // after that only raise the count.
    if (++c.input_errors == limit) {
        kit.terminal.out_newline(kit);
        show_and_log(kit, "Excessive Input Errors!", true);
        c.CallEnded = true;
    }
}

} // namespace trevanti::kit
