#include "screen/keys.h"

#include "platform/ascii.h"
#include "platform/control_codes.h"
#include "screen/cp437.h"

#include <array>
#include <charconv>

namespace trevanti::screen {

namespace {

// Alt with a letter, by letter a to z.
constexpr std::array<std::uint8_t, 26> ALT_SCAN = {
    scan::ALT_A, scan::ALT_B, scan::ALT_C, scan::ALT_D, scan::ALT_E, scan::ALT_F, scan::ALT_G,
    scan::ALT_H, scan::ALT_I, scan::ALT_J, scan::ALT_K, scan::ALT_L, scan::ALT_M, scan::ALT_N,
    scan::ALT_O, scan::ALT_P, scan::ALT_Q, scan::ALT_R, scan::ALT_S, scan::ALT_T, scan::ALT_U,
    scan::ALT_V, scan::ALT_W, scan::ALT_X, scan::ALT_Y, scan::ALT_Z};

// The final byte of a cursor-key sequence (CSI or SS3) and its key.
struct FinalKey {
    char final;
    std::uint8_t scan;
};
constexpr std::array<FinalKey, 8> CURSOR_KEYS = {{{'A', scan::UP},
                                                  {'B', scan::DOWN},
                                                  {'C', scan::RIGHT},
                                                  {'D', scan::LEFT},
                                                  {'H', scan::HOME},
                                                  {'F', scan::END},
                                                  {'E', scan::CENTRE},
                                                  {'Z', scan::SHIFT_TAB}}};

// "CSI n ~": the editing keys, and the function keys by number (F1 is 11 on rxvt).
struct TildeKey {
    int number;
    std::uint8_t scan; // an editing key, or 0
    int function;      // F1 ... F20, or 0
};
constexpr std::array<TildeKey, 28> TILDE_KEYS = {{
    {1, scan::HOME, 0},  {2, scan::INS, 0},   {3, scan::DEL, 0},  {4, scan::END, 0},
    {5, scan::PG_UP, 0}, {6, scan::PG_DN, 0}, {7, scan::HOME, 0}, {8, scan::END, 0},
    {11, 0, 1},          {12, 0, 2},          {13, 0, 3},         {14, 0, 4},
    {15, 0, 5},          {17, 0, 6},          {18, 0, 7},         {19, 0, 8},
    {20, 0, 9},          {21, 0, 10},         {23, 0, 11},        {24, 0, 12},
    {25, 0, 13},         {26, 0, 14},         {28, 0, 15},        {29, 0, 16},
    {31, 0, 17},         {32, 0, 18},         {33, 0, 19},        {34, 0, 20},
}};

// xterm's modifier parameter: 2 Shift, 3 Alt, 5 Ctrl.
enum class Modifier { None, Shift, Alt, Ctrl, Other };

Modifier modifier_of(int m) {
    switch (m) {
    case 1:
        return Modifier::None;
    case 2:
        return Modifier::Shift;
    case 3:
        return Modifier::Alt;
    case 5:
        return Modifier::Ctrl;
    default:
        return Modifier::Other;
    }
}

void push_extended(std::vector<int>& out, std::uint8_t scan) {
    if (scan == 0) return; // a key the PC keyboard has no code for is dropped
    out.push_back(0);
    out.push_back(scan);
}

// The scan codes of F1 and F11 for each modifier; F2 to F10 and F12 follow them.
struct FunctionBase {
    Modifier modifier;
    int f1;
    int f11;
};
constexpr std::array<FunctionBase, 4> FUNCTION_BASES = {{
    {Modifier::None, scan::F1, scan::F11},
    {Modifier::Shift, scan::SHIFT_F1, scan::SHIFT_F11},
    {Modifier::Ctrl, scan::CTRL_F1, scan::CTRL_F11},
    {Modifier::Alt, scan::ALT_F1, scan::ALT_F11},
}};

// Function key n (1 to 20) with a modifier, as the PC numbers it; 0 when it has no code.
std::uint8_t function_scan(int n, Modifier m, bool linux_console) {
    if (m == Modifier::None && n > 10 && n <= 20 && (linux_console || n > 12)) {
        // The Linux console sends Shift-F1 as F11; xterm's terminfo has it as F13.
        m = Modifier::Shift;
        n -= linux_console ? 10 : 12;
    }
    for (const FunctionBase& base : FUNCTION_BASES) {
        if (base.modifier != m) continue;
        if (n >= 1 && n <= 10) return static_cast<std::uint8_t>(base.f1 + n - 1);
        if (n == 11 || n == 12) return static_cast<std::uint8_t>(base.f11 + n - 11);
    }
    return 0;
}

// The numbers of a CSI sequence's parameters ("15;2" is 15 and 2); a missing one is 1.
std::array<int, 2> parameters(std::string_view p) {
    std::array<int, 2> n = {1, 1};
    for (std::size_t i = 0; i < n.size() && !p.empty(); ++i) {
        const std::size_t semi = p.find(';');
        const std::string_view part = p.substr(0, semi);
        int value = 0;
        if (!part.empty() &&
            std::from_chars(part.data(), part.data() + part.size(), value).ec == std::errc())
            n[i] = value;
        p = semi == std::string_view::npos ? std::string_view() : p.substr(semi + 1);
    }
    return n;
}

// The key of "CSI params final".
std::uint8_t csi_scan(std::string_view params, char final, bool linux_console) {
    const std::array<int, 2> n = parameters(params);
    const Modifier m = modifier_of(n[1]);
    if (final >= 'P' && final <= 'S') return function_scan(final - 'P' + 1, m, linux_console);
    if (final == '~') {
        for (const TildeKey& k : TILDE_KEYS) {
            if (k.number != n[0]) continue;
            if (k.function != 0) return function_scan(k.function, m, linux_console);
            return m == Modifier::None ? k.scan : 0;
        }
        return 0;
    }
    if (m != Modifier::None) return 0;
    for (const FinalKey& k : CURSOR_KEYS)
        if (k.final == final) return k.scan;
    return 0;
}

// The key of "SS3 final" (keypad and F1 to F4 in application mode).
std::uint8_t ss3_scan(char final) {
    if (final >= 'P' && final <= 'S') return static_cast<std::uint8_t>(scan::F1 + final - 'P');
    for (const FinalKey& k : CURSOR_KEYS)
        if (k.final == final) return k.scan;
    return 0;
}

} // namespace

std::uint8_t alt_scan(char letter) {
    return platform::ascii_letter(letter)
               ? ALT_SCAN[static_cast<std::size_t>((letter | 0x20) - 'a')]
               : 0;
}

void KeyDecoder::feed(std::string_view bytes, std::vector<int>& out) {
    held_.append(bytes);
    decode(out, false);
}

void KeyDecoder::flush(std::vector<int>& out) {
    decode(out, true);
}

void KeyDecoder::decode(std::vector<int>& out, bool complete) {
    std::size_t used = 0;
    while (used < held_.size()) {
        const auto b = static_cast<unsigned char>(held_[used]);
        std::size_t length = 1;
        if (b == ESC || b >= 0x80) {
            held_.erase(0, used);
            used = 0;
            length = b == ESC ? decode_escape(out, complete) : decode_high(out, complete);
            if (length == 0) return; // the rest may still come
        } else if (b == DEL) {
            out.push_back(BS); // the PC's Backspace; its Delete is the extended 83
        } else if (b != 0) {
            out.push_back(b); // a NUL (Ctrl-Space) would read as an extended key
        }
        used += length;
    }
    held_.erase(0, used);
}

std::size_t KeyDecoder::decode_escape(std::vector<int>& out, bool complete) {
    if (held_.size() < 2) {
        if (!complete) return 0;
        out.push_back(ESC);
        return 1;
    }
    const char second = held_[1];
    if (second == 'O') {
        if (held_.size() < 3) {
            if (!complete) return 0;
            push_extended(out, alt_scan('O')); // Alt-O, not the start of a sequence
            return 2;
        }
        push_extended(out, ss3_scan(held_[2]));
        return 3;
    }
    if (second == '[') return decode_csi(out, complete);
    if (platform::ascii_letter(second)) {
        push_extended(out, alt_scan(second));
        return 2;
    }
    out.push_back(ESC); // Esc, and the next byte on its own
    return 1;
}

std::size_t KeyDecoder::decode_csi(std::vector<int>& out, bool complete) {
    // The Linux console's F1 to F5: "ESC [ [ A" to "ESC [ [ E".
    if (held_.size() >= 3 && held_[2] == '[') {
        if (held_.size() < 4) return complete ? 3 : 0;
        const char f = held_[3];
        if (f >= 'A' && f <= 'E') push_extended(out, static_cast<std::uint8_t>(scan::F1 + f - 'A'));
        return 4;
    }
    std::size_t i = 2;
    while (i < held_.size() && held_[i] >= 0x20 && held_[i] < 0x40) ++i;
    if (i == held_.size()) {
        if (!complete) return 0;
        if (i == 2) { // Esc and then "["
            out.push_back(ESC);
            out.push_back('[');
        }
        return i; // a sequence cut off: nothing
    }
    const char final = held_[i];
    if (final < 0x40 || final > 0x7E) return i; // broken off: the next byte stands alone
    push_extended(
        out, csi_scan(std::string_view(held_).substr(2, i - 2), final, options_.linux_console));
    return i + 1;
}

std::size_t KeyDecoder::decode_high(std::vector<int>& out, bool complete) {
    const auto lead = static_cast<unsigned char>(held_[0]);
    if (options_.utf8) {
        std::size_t length = 0;
        char32_t c = 0;
        if (lead >= 0xC2 && lead <= 0xDF)
            length = 2, c = lead & 0x1Fu;
        else if (lead >= 0xE0 && lead <= 0xEF)
            length = 3, c = lead & 0x0Fu;
        else if (lead >= 0xF0 && lead <= 0xF4)
            length = 4, c = lead & 0x07u;
        std::size_t i = 1;
        for (; length != 0 && i < length && i < held_.size(); ++i) {
            const auto next = static_cast<unsigned char>(held_[i]);
            if (next < 0x80 || next > 0xBF) break;
            c = (c << 6) | (next & 0x3Fu);
        }
        if (length != 0 && i == length) {
            const int byte = unicode_to_cp437(c);
            if (byte >= 0) out.push_back(byte);
            return length;
        }
        if (length != 0 && i == held_.size() && !complete) return 0;
    }
    // Not a character: a key with the meta bit, which is Alt.
    push_extended(out, alt_scan(static_cast<char>(lead & 0x7F)));
    return 1;
}

} // namespace trevanti::screen
