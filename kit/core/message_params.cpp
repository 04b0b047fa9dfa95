/*
 * Turns the slots of MessageParams into the texts that replace their macros. The entry number
 * selects both the name and the value, so the name table and the switch must stay in step. Numbers
 * pass through grouped_number, which leaves the commas to grouped_text.
 */
#include "kit/core/message_params.h"

#include "platform/ascii.h"
#include "shared/mbf.h"
#include "shared/tools.h"

#include <cmath>
#include <limits>

namespace trevanti::kit {

namespace {

// The empty first element lets entries 1 to 7 index the table directly.
constexpr std::array<std::string_view, 8> MESSAGE_PARAM_NAMES = {
    "", "$2$", "$3$", "$4$", "$5W$", "$6W$", "$7L$", "$8S$",
};

constexpr int LAST_ENTRY = 7;

} // namespace

std::string grouped_text(std::string_view text) {
    text = text.substr(0, TOOL_TEXT_MAX);
    std::string_view digits = text;
    const bool negative = !digits.empty() && digits.front() == '-';
    if (negative) digits.remove_prefix(1);
    const bool kilo = !digits.empty() && digits.back() == 'k';
    if (kilo) digits.remove_suffix(1);
    if (digits.empty()) return std::string(text);
    for (const char c : digits)
        if (!platform::ascii_digit(c)) return std::string(text);

    std::string out;
    if (negative) out += '-';
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A comma goes in where the digits still to come are a multiple of three: 1234567 gets one
        // at i = 1 (6 left) and i = 4 (3 left). Skipping i = 0 keeps 123 from becoming ",123".
        if (i != 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    if (kilo) out += 'k';
    return out.substr(0, TOOL_TEXT_MAX);
}

std::string grouped_number(std::int64_t value) {
    return grouped_text(std::to_string(value));
}

std::int32_t single_to_rounded(const std::uint8_t single[4]) {
    const double rounded = std::round(mbf_single_to_double(single));
    // The limits are tested on the double, since casting a value outside the 32-bit range is
    // undefined.
    if (rounded >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
    if (rounded <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(rounded);
}

std::string_view message_param_name(int entry) {
    if (entry < 1 || entry > LAST_ENTRY) return {};
    return MESSAGE_PARAM_NAMES[static_cast<std::size_t>(entry)];
}

std::string message_param_value(const MessageParams& params, int entry) {
    switch (entry) {
    case 1:
        return params.text2.str();
    case 2:
        return params.text3.str();
    case 3:
        return params.text4.str();
    case 4:
        return grouped_number(params.word5);
    case 5:
        return grouped_number(params.word6);
    case 6:
        return grouped_number(params.long7);
    case 7:
        return grouped_number(single_to_rounded(params.single8.data()));
    default:
        return {};
    }
}

} // namespace trevanti::kit
