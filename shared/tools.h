// The small text, number, date and path tools that the kit and the menu share. None of them
// fails; every text result is at most 255 characters unless a tool names a shorter width.
#pragma once

#include "platform/clock.h"
#include "platform/environment.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace trevanti {

inline constexpr std::size_t TOOL_TEXT_MAX = 255;
inline constexpr std::size_t FIT_WIDTH_MAX = 80;
inline constexpr std::size_t PATH_TEXT_MAX = 50;

// a-z turned into A-Z, every other byte as it was.
std::string upcase_text(std::string_view s);
void upcase_text(std::string& s);

// Without trailing / leading characters of code 32 or less.
std::string trim_right(std::string_view s);
std::string trim_left(std::string_view s);

// Padded with spaces or cut to w characters; a w above 80 counts as 80.
std::string fit_width(std::string_view s, std::size_t w);

// w bytes of dest become spaces, then the first min(w, size of s) take s. Never writes past
// dest, whatever w says.
void fixed_field(std::span<std::uint8_t> dest, std::string_view s, std::size_t w);

// The decimal digits of s, in order, read as one number; every other character, a minus
// sign too, is skipped, so the result is never negative. 0 when there are no digits or
// they exceed 2147483647.
std::int32_t text_to_number(std::string_view s);

std::string int_to_text(std::int16_t n);
std::string number_to_text(std::uint16_t n);
// Cut to its first 8 characters: -2147483648 gives "-2147483".
std::string long_to_text(std::int32_t n);
// The last two decimal digits of the magnitude of n, with a leading zero.
std::string two_digits(std::int32_t n);
// Four upper-case hexadecimal digits.
std::string hex4(std::uint16_t n);

// Up to 10 times the leftmost occurrence of old_text is replaced by new_text, the search
// starting from the left again each time and the text cut to 255 after each replacement.
// An empty old_text replaces nothing.
std::string replace_all(std::string_view s, std::string_view old_text, std::string_view new_text);

// The variable, upper-cased, equals "ON"; an unset one is off.
bool env_is_on(const platform::Environment& env, std::string_view name);

// Today as MM-DD-YY, today as YYMMDD, the time as HH:MM.
std::string date_mdy(platform::Clock& clock);
std::string date_ymd(platform::Clock& clock);
std::string time_hm(platform::Clock& clock);

// YYMMDD turned into MM-DD-YY, taking the pieces by position: a short text gives the pieces
// it has ("9102" gives "02--91"), other characters are kept as they are.
std::string ymd_to_mdy(std::string_view s);

// dir, a backslash unless dir ends with one, name; cut to 50 and upper-cased.
std::string join_path(std::string_view dir, std::string_view name);
// a, b and c run together, cut to 50 and upper-cased.
std::string join3(std::string_view a, std::string_view b, std::string_view c);

// Everything before the file name (up to the last backslash or colon), one trailing
// backslash removed: "C:\UTIL\A.ZIP" gives "C:\UTIL", "\A.ZIP" and "A.ZIP" give "".
std::string dir_part(std::string_view path);

// Slashes read as backslashes. A path shorter than 3 characters, or with a colon second, or
// starting with a backslash, whose first character's code is above 64, gives its file name
// and extension only; any other path is given back whole. At most 50 characters.
std::string name_part(std::string_view path);

// An 8-byte MBF counter div 1024 in decimal with "k" after it, at most 8 characters.
std::string kbytes_text(const std::uint8_t mbf[8]);

} // namespace trevanti
