// The host's caller log: one entry of exactly 62 characters and CR LF per event, shared by
// every node.
#pragma once

#include <string_view>

namespace trevanti::kit {

class Kit;

inline constexpr std::size_t LOG_ENTRY_WIDTH = 62;

// Appends an entry (its macros expanded) to the caller log, and prints it when the board
// prints the log.
void log_line(Kit& kit, std::string_view text);
// Shows a text to the caller (optionally, in white) and logs it, indented, in the caller log.
void show_and_log(Kit& kit, std::string_view text, bool show);

} // namespace trevanti::kit
