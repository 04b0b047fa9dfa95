// What output, input and display files share about the caller's terminal.
#pragma once

#include "shared/pstring.h"

#include <array>
#include <cstdint>

namespace trevanti::kit {

// The page's line counter: the lines shown since the last prompt while it counts, or one of
// the states that hold until their reader changes them.
struct LineCount {
    enum class State : std::uint8_t {
        Counting,     // lines counts what was shown since the page began
        Stopped,      // the caller said no at "More:": output is skipped up to the next command
        Aborted,      // Ctrl-K: output is dropped and the next line input shows its prompt again
        AbortPending, // a Ctrl-K arrived that output has not yet answered with "^K"
        NonStop,      // "NS": no pauses
        LoggingOff,   // the call closes: keeps every pause away
    };
    State state = State::Counting;
    std::int16_t lines = 0; // only while counting

    static constexpr LineCount counted(std::int16_t n) { return {State::Counting, n}; }
    constexpr bool counting() const { return state == State::Counting; }
    // Output stops: the caller said no at "More:", or an abort (pending or not).
    constexpr bool output_stopped() const { return state == State::Stopped || output_aborted(); }
    constexpr bool output_aborted() const {
        return state == State::Aborted || state == State::AbortPending;
    }
    constexpr bool abort_pending() const { return state == State::AbortPending; }
    friend constexpr bool operator==(const LineCount&, const LineCount&) = default;
};

inline constexpr LineCount PAGE_START = LineCount::counted(1);
inline constexpr LineCount PAGE_STOPPED{LineCount::State::Stopped};
inline constexpr LineCount OUTPUT_ABORTED{LineCount::State::Aborted};
inline constexpr LineCount ABORT_PENDING{LineCount::State::AbortPending};
inline constexpr LineCount NON_STOP{LineCount::State::NonStop};
inline constexpr LineCount LOGGING_OFF{LineCount::State::LoggingOff};
// However many lines a caller who does not page reads, the count stops here.
inline constexpr std::int16_t MOST_LINES_COUNTED = 999;

// Key codes of the kit's key input besides ordinary characters.
inline constexpr std::uint8_t KEY_ABORT = 11;
inline constexpr std::uint8_t KEY_CARRIER_LOST = 227;
inline constexpr std::uint8_t KEY_NONE = 255;

inline constexpr std::size_t COLOUR_ENTRIES = 9;

struct TerminalState;
// Counts a line end. Only a count moves, up to MOST_LINES_COUNTED; the stop, abort, non-stop
// and log-off states hold until their reader changes them.
void count_line_end(TerminalState& term);

struct TerminalState {
    // Cleared when the program starts, as all of this record is: the first page counts from 0.
    LineCount line_count;
    PString<30> current_colour;
    PString<255> current_line;
    PString<128> typeahead;

    PString<255> command_line;
    PString<255> command_word;
    std::int16_t command_value = 0;
    bool key_from_remote = false;
    bool input_file_on = false; // the sysop feeds a file in place of the caller's typing

    bool print_all = false; // the sysop's Alt-P
    // SGR parameter texts of $DEFAULT$ and the eight colour words; entry 0 comes from the
    // host configuration.
    std::array<PString<12>, COLOUR_ENTRIES> colour_table{"0",    "1;31", "1;32", "1;33", "1;34",
                                                         "1;35", "1;36", "1;37", "0"};
    // The local attribute saved by @X00 (and by the status line), given back by @XFF.
    std::uint8_t saved_attribute = 0;
    bool in_check_carrier = false;
    bool flag_files_choice = false; // an extra "More:" answer this system never offers
};

inline void count_line_end(TerminalState& term) {
    LineCount& count = term.line_count;
    if (count.counting() && count.lines < MOST_LINES_COUNTED) ++count.lines;
}

} // namespace trevanti::kit
