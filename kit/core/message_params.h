// The variable parts of kit messages ("$2$" to "$8S$") and how they are put into a text.
#pragma once

#include "shared/pstring.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace trevanti::kit {

// Whoever shows a message fills the slots it names; they keep their values until overwritten.
struct MessageParams {
    PString<128> text2, text3, text4;
    std::uint16_t word5 = 0;
    std::uint16_t word6 = 0;
    std::int32_t long7 = 0;
    std::array<std::uint8_t, 4> single8{}; // BASIC single precision (MBF)
};

// Decimal with a "," before every group of three digits from the right: -1234 gives "-1,234".
std::string grouped_number(std::int64_t value);

// The same grouping for a number already in text, keeping a leading "-" and a trailing "k"
// out of the digit count ("2048k" gives "2,048k"). A text that is not such a number is
// given back unchanged.
std::string grouped_text(std::string_view text);

// An MBF single rounded to the nearest whole number, halves away from zero; values beyond
// the 32-bit range saturate.
std::int32_t single_to_rounded(const std::uint8_t single[4]);

// The macro name of message-parameter entry 1 to 7 ("$2$" ... "$8S$"); "" for any other.
std::string_view message_param_name(int entry);

// The value that replaces entry 1 to 7: text2 to text4 as stored, word5, word6 and long7
// grouped, single8 rounded and grouped; "" for any other entry.
std::string message_param_value(const MessageParams& params, int entry);

} // namespace trevanti::kit
