// In-memory images of the host's files: the two fixed-layout records byte for byte (every
// byte the kit does not interpret goes back unchanged) and the settings taken from the
// host's configuration text.
#pragma once

#include "kit/core/memory.h"
#include "shared/tools.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

namespace trevanti::kit {

// A field of a host record: where it starts and how many bytes it has. It stands for its
// offset where a single byte or word is meant.
struct Field {
    std::size_t offset;
    std::size_t width;
    constexpr operator std::size_t() const { return offset; }
};

// The fields of the caller record the host hands to a door (PCBOARD.SYS).
namespace sys {
inline constexpr Field DISPLAY{0, 2}, PRINTER{2, 2}, PAGE_BELL{4, 2}, CALLER_ALARM{6, 2},
    SYSOP_FLAG{8, 1}, ERROR_CORRECTED{9, 2}, GRAPHICS{11, 1}, DTE_SPEED{13, 5},
    CONNECT_SPEED{18, 5}, USER_NUMBER{23, 2}, FIRST_NAME{25, 15}, LOGON_MINUTE{52, 2},
    USED_EARLIER{54, 2}, LOGON_TIME{56, 5}, ALLOWED{61, 2}, KBYTES_ALLOWED{63, 2},
    CONFERENCE{65, 1}, ADD_TIME{76, 2}, CREDIT{78, 2}, LANGUAGE{80, 4}, FULL_NAME{84, 25},
    MINUTES_LEFT{109, 2}, PORT_BYTE{125, 1};
}

// The fields of the caller's USERS record.
namespace usr {
inline constexpr Field NAME{0, 25}, CITY{25, 24}, PASSWORD{49, 12}, DATA_PHONE{61, 13},
    VOICE_PHONE{74, 13}, LAST_DATE{87, 6}, LAST_TIME{93, 5}, EXPERT{98, 1}, LAST_SCAN{101, 6},
    SECURITY{107, 1}, TIMES_ON{108, 2}, PAGE_LENGTH{110, 1}, UPLOADS{111, 2}, DOWNLOADS{113, 2},
    BYTES_TODAY{115, 8}, COMMENT1{123, 30}, COMMENT2{153, 30}, MINUTES_TODAY{183, 2},
    EXPIRY{185, 6}, EXPIRED_SECURITY{191, 1}, LAST_CONFERENCE{192, 1}, TOTAL_DOWN{208, 8},
    TOTAL_UP{216, 8}, SHOWN_CONFERENCE{393, 1}, SCRATCH{394, 1}, EXTRA_KBYTES{396, 2},
    LAST_CONFERENCE_WIDE{398, 2};
}

// A fixed-layout record: space-padded texts, two-character flags, little-endian words.
template <std::size_t Size> struct HostRecord {
    static constexpr std::size_t SIZE = Size;
    std::array<std::uint8_t, Size> bytes{};

    std::string_view text(std::size_t offset, std::size_t width) const {
        return {reinterpret_cast<const char*>(bytes.data()) + offset, width};
    }
    // The text without its trailing blanks and control characters.
    std::string trimmed(std::size_t offset, std::size_t width) const {
        return trim_right(text(offset, width));
    }
    void set_text(std::size_t offset, std::string_view value, std::size_t width) {
        fixed_field(std::span<std::uint8_t>(bytes).subspan(offset, width), value, width);
    }
    // The whole field.
    std::string_view text(Field f) const { return text(f.offset, f.width); }
    std::string trimmed(Field f) const { return trimmed(f.offset, f.width); }
    void set_text(Field f, std::string_view value) { set_text(f.offset, value, f.width); }
    std::uint16_t word(std::size_t offset) const {
        return static_cast<std::uint16_t>(bytes[offset] | (bytes[offset + 1] << 8));
    }
    std::int16_t int16(std::size_t offset) const { return static_cast<std::int16_t>(word(offset)); }
    void set_word(std::size_t offset, std::uint16_t value) {
        bytes[offset] = static_cast<std::uint8_t>(value & 0xFF);
        bytes[offset + 1] = static_cast<std::uint8_t>(value >> 8);
    }
    // Flags are "-1" on, " 0" off; only the first character counts.
    bool flag(std::size_t offset) const { return bytes[offset] == '-'; }
    void set_flag(std::size_t offset, bool on) { set_text(offset, on ? "-1" : " 0", 2); }
    const std::uint8_t* at(std::size_t offset) const { return bytes.data() + offset; }
};

struct PcboardSys : HostRecord<128> {
    // What a local call has before any host file is read.
    PcboardSys() {
        bytes.fill(' ');
        set_text(sys::DISPLAY, "-1");
        set_text(sys::DTE_SPEED, "19200");
        set_text(sys::CONNECT_SPEED, "Local");
    }
};

struct UserRecord : HostRecord<400> {};

// The host configuration lines the kit uses, by what they mean.
struct BoardSettings {
    std::string version_line;                // line 1
    SavedText sysop_name;                    // line 2
    bool local_graphics = false;             // line 5
    SavedText users_path;                    // line 29
    SavedText caller_log_path;               // line 30
    SavedText file_security_path;            // line 33
    SavedText node_status_path;              // line 41
    SavedText logoff_screen;                 // line 47
    std::string serial_port;                 // line 52
    SavedText off_hook_command;              // line 56
    bool ignore_cts = false;                 // line 57
    bool off_hook_after = false;             // line 61
    bool pass_all_chars = false;             // line 71
    bool sysop_flag_x = false;               // line 78
    bool enforce_expiry = false;             // line 81
    std::int16_t keyboard_timeout = 0;       // line 89, minutes
    bool network = false;                    // line 90
    SavedText node_number;                   // line 91
    std::int16_t chat_check_seconds = 0;     // line 93
    SavedText board_name;                    // line 94
    std::string name_extension;              // line 96
    std::array<SavedText, 10> function_keys; // lines 97-106
    std::string default_colour;              // line 110
    std::string default_intensity;           // line 111
    bool event_active = false;               // line 112
    std::string event_time;                  // line 113
    std::int16_t event_buffer = 0;           // line 114
    bool event_moves = false;                // line 116
    std::int16_t printer = 0;                // line 119
};

} // namespace trevanti::kit
