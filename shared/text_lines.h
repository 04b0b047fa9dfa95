// Lines of the DOS text files the programs hand over: CR LF line ends, and host data that can
// never start a line of its own.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace trevanti {

// The lines, each followed by CR LF.
std::string JoinCrLf(const std::vector<std::string>& lines);

// The text with every control character (below 32, and 127) turned into a blank: host data
// copied into a line of a hand-off file or the caller log can never start a line of its own.
std::string BlankControlCharacters(std::string_view text);

} // namespace trevanti
