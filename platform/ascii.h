// ASCII letters and digits in DOS names, commands, answers and the numbers of names and
// settings. Only the letters a to z change case; every other byte (the CP437 letters above
// 127 among them) stays as it is, as DOS itself did.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace trevanti::platform {

constexpr bool ascii_letter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// A space or anything below it: what DOS text trims and splits on.
constexpr bool ascii_blank_or_control(char c) {
    return static_cast<unsigned char>(c) <= ' ';
}

constexpr bool ascii_digit(char c) {
    return c >= '0' && c <= '9';
}

// The text as a decimal number when it is one to max_digits digits and nothing else; none
// for an empty or longer text, a sign or any other character.
constexpr std::optional<std::uint64_t> decimal_digits(std::string_view text,
                                                      std::size_t max_digits) {
    if (text.empty() || text.size() > max_digits) return std::nullopt;
    std::uint64_t n = 0;
    for (char c : text) {
        if (!ascii_digit(c)) return std::nullopt;
        n = n * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return n;
}

constexpr char ascii_upper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

inline std::string ascii_upper(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = ascii_upper(c);
    return out;
}

constexpr bool ascii_same_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (ascii_upper(a[i]) != ascii_upper(b[i])) return false;
    return true;
}

} // namespace trevanti::platform
