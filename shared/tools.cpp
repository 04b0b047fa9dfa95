/*
 * Small conversions on text, numbers, dates and paths, held to the fixed text widths of tools.h.
 * The text and path functions cut their input with cut or upcased before or after the work, and
 * the date functions put their pieces together from two_digits. Nothing is kept between calls; the
 * clock and the environment come in as arguments.
 */
#include "shared/tools.h"

#include "platform/ascii.h"
#include "shared/mbf.h"

#include <algorithm>
#include <cstdio>
#include <limits>

namespace trevanti {

namespace {

// The result still points into s, so it must not outlive the text behind s.
std::string_view cut(std::string_view s, std::size_t max) {
    return s.substr(0, max);
}

std::string upcased(std::string_view s, std::size_t max) {
    return platform::ascii_upper(cut(s, max));
}

// The position just after the last backslash or colon: where the file name starts.
std::size_t name_start(std::string_view path) {
    const std::size_t sep = path.find_last_of("\\:");
    return sep == std::string_view::npos ? 0 : sep + 1;
}

} // namespace

std::string upcase_text(std::string_view s) {
    return upcased(s, TOOL_TEXT_MAX);
}

void upcase_text(std::string& s) {
    if (s.size() > TOOL_TEXT_MAX) s.resize(TOOL_TEXT_MAX);
    for (char& c : s) c = platform::ascii_upper(c);
}

std::string trim_right(std::string_view s) {
    s = cut(s, TOOL_TEXT_MAX);
    while (!s.empty() && platform::ascii_blank_or_control(s.back())) s.remove_suffix(1);
    return std::string(s);
}

std::string trim_left(std::string_view s) {
    s = cut(s, TOOL_TEXT_MAX);
    while (!s.empty() && platform::ascii_blank_or_control(s.front())) s.remove_prefix(1);
    return std::string(s);
}

std::string fit_width(std::string_view s, std::size_t w) {
    w = std::min(w, FIT_WIDTH_MAX);
    std::string out(cut(s, w));
    out.resize(w, ' ');
    return out;
}

void fixed_field(std::span<std::uint8_t> dest, std::string_view s, std::size_t w) {
    // Limiting w first keeps both the fill and the copy inside dest; bytes of dest beyond w stay
    // as they were.
    w = std::min(w, dest.size());
    std::fill_n(dest.begin(), w, static_cast<std::uint8_t>(' '));
    const std::size_t n = std::min(w, s.size());
    for (std::size_t i = 0; i < n; ++i) dest[i] = static_cast<std::uint8_t>(s[i]);
}

std::int32_t text_to_number(std::string_view s) {
    std::int64_t value = 0;
    for (const char c : s) {
        if (c < '0' || c > '9') continue;
        value = value * 10 + (c - '0');
        // Checked after each digit, so the 64-bit value cannot overflow before the limit is
        // noticed. "12-34" gives 1234, while "2147483648" gives 0.
        if (value > std::numeric_limits<std::int32_t>::max()) return 0;
    }
    return static_cast<std::int32_t>(value);
}

std::string int_to_text(std::int16_t n) {
    return std::to_string(n);
}

std::string number_to_text(std::uint16_t n) {
    return std::to_string(n);
}

std::string long_to_text(std::int32_t n) {
    return std::to_string(n).substr(0, 8);
}

std::string two_digits(std::int32_t n) {
    // Widened before the sign is turned, because 2147483648 does not fit in 32 bits. The lowest
    // value thus gives "48", and the year 1999 gives "99".
    const std::int64_t magnitude = n < 0 ? -std::int64_t{n} : std::int64_t{n};
    const int last = static_cast<int>(magnitude % 100);
    return {static_cast<char>('0' + last / 10), static_cast<char>('0' + last % 10)};
}

std::string hex4(std::uint16_t n) {
    char buf[5];
    std::snprintf(buf, sizeof buf, "%04X", static_cast<unsigned>(n));
    return buf;
}

std::string replace_all(std::string_view s, std::string_view old_text, std::string_view new_text) {
    std::string out(cut(s, TOOL_TEXT_MAX));
    if (old_text.empty()) return out;
    // The fixed number of rounds ends the loop even when new_text contains old_text: replacing "a"
    // with "aa" in "a" stops at 11 letters.
    for (int round = 0; round < 10; ++round) {
        const std::size_t at = out.find(old_text);
        if (at == std::string::npos) break;
        out.replace(at, old_text.size(), new_text);
        if (out.size() > TOOL_TEXT_MAX) out.resize(TOOL_TEXT_MAX);
    }
    return out;
}

bool env_is_on(const platform::Environment& env, std::string_view name) {
    const auto value = env.get(name);
    return value && upcase_text(*value) == "ON";
}

std::string date_mdy(platform::Clock& clock) {
    // One reading serves all three pieces, so a date change between them cannot mix two days.
    const platform::LocalTime t = clock.now();
    return two_digits(t.month) + "-" + two_digits(t.day) + "-" + two_digits(t.year);
}

std::string date_ymd(platform::Clock& clock) {
    const platform::LocalTime t = clock.now();
    return two_digits(t.year) + two_digits(t.month) + two_digits(t.day);
}

std::string time_hm(platform::Clock& clock) {
    const platform::LocalTime t = clock.now();
    return two_digits(t.hour) + ":" + two_digits(t.minute);
}

std::string ymd_to_mdy(std::string_view s) {
    auto piece = [s](std::size_t at) {
        // The test is needed because substr throws when the start lies beyond the end.
        return at < s.size() ? s.substr(at, 2) : std::string_view{};
    };
    std::string out;
    // "910203" gives "02-03-91".
    out.append(piece(2)).append("-").append(piece(4)).append("-").append(piece(0));
    return out;
}

std::string join_path(std::string_view dir, std::string_view name) {
    std::string joined(cut(dir, TOOL_TEXT_MAX));
    // An empty dir also gets the backslash, so the name lands in the root: "" and "a.zip" give
    // "\A.ZIP".
    if (joined.empty() || joined.back() != '\\') joined += '\\';
    joined.append(cut(name, TOOL_TEXT_MAX));
    return upcased(joined, PATH_TEXT_MAX);
}

std::string join3(std::string_view a, std::string_view b, std::string_view c) {
    std::string joined;
    // Each part is cut to 50 on its own, and the joined text once more.
    joined.append(cut(a, PATH_TEXT_MAX))
        .append(cut(b, PATH_TEXT_MAX))
        .append(cut(c, PATH_TEXT_MAX));
    return upcased(joined, PATH_TEXT_MAX);
}

std::string dir_part(std::string_view path) {
    path = cut(path, TOOL_TEXT_MAX);
    std::string_view dir = path.substr(0, name_start(path));
    // Only a backslash goes, a colon stays: "C:A.ZIP" and "C:\A.ZIP" both give "C:".
    if (!dir.empty() && dir.back() == '\\') dir.remove_suffix(1);
    return std::string(dir);
}

std::string name_part(std::string_view path) {
    std::string p(cut(path, TOOL_TEXT_MAX));
    std::replace(p.begin(), p.end(), '/', '\\');
    // The length test comes first and guards the look at p[1]. "C:\UTIL\A.ZIP" gives "A.ZIP", but
    // "UTIL\A.ZIP" has no colon second and no leading backslash, so it stays whole.
    const bool looks_rooted = p.size() < 3 || p[1] == ':' || p[0] == '\\';
    const bool first_above_64 = !p.empty() && static_cast<unsigned char>(p[0]) > 64;
    if (looks_rooted && first_above_64) p.erase(0, name_start(p));
    if (p.size() > PATH_TEXT_MAX) p.resize(PATH_TEXT_MAX);
    return p;
}

// 1048576 gives "1024k". The cut comes after the "k" is added, so a quotient of eight digits loses
// it.
std::string kbytes_text(const std::uint8_t mbf[8]) {
    // Division truncates toward zero, as the counter conversion does.
    return (std::to_string(mbf_double_to_int(mbf) / 1024) + "k").substr(0, 8);
}

} // namespace trevanti
