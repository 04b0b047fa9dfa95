// Host files for tests: a caller record, USERS records and a host configuration whose
// every byte or line shows when it is read or written in the wrong place.
#pragma once

#include "kit/core/host_images.h"

#include <string>
#include <string_view>
#include <vector>

namespace trevanti::testing::host {

template <std::size_t N> std::string bytes_of(const kit::HostRecord<N>& record) {
    return std::string(reinterpret_cast<const char*>(record.bytes.data()), N);
}

// Every byte of a record gets a value of its own, so a save shows any byte it changed.
template <std::size_t N> void fill_distinct(kit::HostRecord<N>& record, unsigned seed) {
    for (std::size_t i = 0; i < N; ++i) record.bytes[i] = static_cast<std::uint8_t>(i * 37 + seed);
}

struct CallerFields {
    std::string connect = "9600 ";
    char graphics = 'Y';
    std::uint16_t user_number = 2;
    std::string first = "MARY";
    std::string full = "MARY JONES";
    std::string language = ".SPA";
};

inline kit::PcboardSys caller_record(const CallerFields& f = {}) {
    namespace sys = kit::sys;
    kit::PcboardSys s;
    fill_distinct(s, 11);
    s.set_text(sys::DISPLAY, "-1");
    s.set_text(sys::PRINTER, " 0");
    s.set_text(sys::PAGE_BELL, "-1");
    s.set_text(sys::CALLER_ALARM, " 0");
    s.bytes[sys::SYSOP_FLAG] = 'X';
    s.bytes[sys::GRAPHICS] = static_cast<std::uint8_t>(f.graphics);
    s.set_text(sys::DTE_SPEED, "38400");
    s.set_text(sys::CONNECT_SPEED, f.connect);
    s.set_word(sys::USER_NUMBER, f.user_number);
    s.set_text(sys::FIRST_NAME, f.first);
    s.set_text(sys::LANGUAGE, f.language);
    s.set_text(sys::FULL_NAME, f.full);
    return s;
}

inline kit::UserRecord user_record(unsigned n, std::uint8_t level, std::string_view expiry,
                                   std::uint8_t expired_level) {
    kit::UserRecord u;
    fill_distinct(u, n);
    u.set_text(kit::usr::NAME, "USER " + std::to_string(n));
    u.bytes[kit::usr::SECURITY] = level;
    u.set_text(kit::usr::EXPIRY, expiry);
    u.bytes[kit::usr::EXPIRED_SECURITY] = expired_level;
    return u;
}

// A host configuration of the given number of lines. Lines the kit has no use for hold
// "-1" and a number, so reading any of them in place of a used line shows.
inline std::vector<std::string> board_lines(int count) {
    std::vector<std::string> lines;
    for (int i = 1; i <= count; ++i) lines.push_back("-1 unused " + std::to_string(i));
    auto set = [&](int line, std::string text) {
        if (line <= count) lines[static_cast<std::size_t>(line - 1)] = std::move(text);
    };
    set(1, "*** PCBoard Version 14.0 ***");
    set(2, "JOHN SYSOP");
    set(5, " 0");
    set(29, "C:\\PCB\\MAIN\\USERS");
    set(30, "C:\\PCB\\MAIN\\CALLER");
    set(33, "C:\\PCB\\MAIN\\FSEC");
    set(41, "C:\\PCB\\MAIN\\PCBSTAT");
    set(47, "C:\\PCB\\GEN\\LOGOFF");
    set(52, "  COM2  # modem");
    set(56, "ATH1M0");
    set(57, " 0");
    set(61, "-1");
    set(71, "N");
    set(78, "Y");
    set(81, "-1");
    set(89, "5");
    set(90, "-1");
    set(91, "2");
    set(93, "  30");
    set(94, "THE TEST BOARD");
    set(96, "TRVXY");
    for (int key = 0; key < 10; ++key) set(97 + key, "key " + std::to_string(key + 1));
    set(110, "37");
    set(111, "1");
    set(112, "Y");
    set(113, "04:30 # nightly");
    set(114, "-10");
    set(116, " 0");
    set(119, "1");
    return lines;
}

inline std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& l : lines) text += l + "\r\n";
    return text;
}

} // namespace trevanti::testing::host
