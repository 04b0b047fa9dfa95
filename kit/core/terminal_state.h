// What output, input and display files share about the caller's terminal.
#pragma once

#include "shared/pstring.h"

#include <array>
#include <cstdint>

namespace trevanti::kit {

// Special values of TerminalState::line_count.
inline constexpr std::int16_t PAGE_START = 1;
inline constexpr std::int16_t PAGE_STOPPED = 1000;
inline constexpr std::int16_t OUTPUT_ABORTED = 2000;
inline constexpr std::int16_t ABORT_PENDING = 9000;
inline constexpr std::int16_t NON_STOP = -30000;
inline constexpr std::int16_t LOGGING_OFF = -10000; // also keeps every pause away
// A count above this is a stopped or aborted page: the next line input shows its prompt again.
inline constexpr std::int16_t REDISPLAY_ABOVE = 3000;

// Key codes of the kit's key input besides ordinary characters.
inline constexpr std::uint8_t KEY_ABORT = 11;
inline constexpr std::uint8_t KEY_CARRIER_LOST = 227;
inline constexpr std::uint8_t KEY_NONE = 255;

inline constexpr std::size_t COLOUR_ENTRIES = 9;

struct TerminalState;
// Counts a line end. Only an ordinary count moves, and never onto a special value: however
// many lines a caller who does not page reads, the count stops below PAGE_STOPPED, and the
// stop, abort, non-stop and log-off states hold until their reader changes them.
void count_line_end(TerminalState& term);

struct TerminalState {
    // Cleared when the program starts, as all of this record is: the first page counts from 0.
    std::int16_t line_count = 0;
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
    if (term.line_count >= 0 && term.line_count < PAGE_STOPPED - 1) ++term.line_count;
}

} // namespace trevanti::kit
