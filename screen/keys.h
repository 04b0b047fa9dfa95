// The PC keyboard's codes, and the decoder that turns what a terminal's keyboard sends into
// them: an ordinary key is its byte (Enter 13, Backspace 8, Esc 27), an extended key is 0
// followed by its scan code.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace trevanti::screen {

// Scan codes of the extended keys.
inline constexpr std::uint8_t SCAN_SHIFT_TAB = 15;
inline constexpr std::uint8_t SCAN_F1 = 59; // F1 to F10: 59 to 68
inline constexpr std::uint8_t SCAN_HOME = 71;
inline constexpr std::uint8_t SCAN_UP = 72;
inline constexpr std::uint8_t SCAN_PAGE_UP = 73;
inline constexpr std::uint8_t SCAN_LEFT = 75;
inline constexpr std::uint8_t SCAN_CENTRE = 76;
inline constexpr std::uint8_t SCAN_RIGHT = 77;
inline constexpr std::uint8_t SCAN_END = 79;
inline constexpr std::uint8_t SCAN_DOWN = 80;
inline constexpr std::uint8_t SCAN_PAGE_DOWN = 81;
inline constexpr std::uint8_t SCAN_INSERT = 82;
inline constexpr std::uint8_t SCAN_DELETE = 83;
inline constexpr std::uint8_t SCAN_SHIFT_F1 = 84; // to 93
inline constexpr std::uint8_t SCAN_CTRL_F1 = 94;  // to 103
inline constexpr std::uint8_t SCAN_ALT_F1 = 104;  // to 113
inline constexpr std::uint8_t SCAN_F11 = 133;     // F12 134
inline constexpr std::uint8_t SCAN_SHIFT_F11 = 135;
inline constexpr std::uint8_t SCAN_CTRL_F11 = 137;
inline constexpr std::uint8_t SCAN_ALT_F11 = 139;

// Alt with a letter: its scan code (Alt-A 30 ... Alt-Z 44); 0 for anything but a letter.
std::uint8_t alt_scan(char letter);

// Bytes from the keyboard in, PC codes out. A sequence that may go on is held until more
// bytes come; when none have come within the terminal's escape delay, flush() takes what is
// held as it stands (a lone Esc is the Esc key).
class KeyDecoder {
  public:
    struct Options {
        bool utf8 = true;           // bytes of 80h and above are UTF-8 (else the meta bit)
        bool linux_console = false; // F11 to F20 are Shift-F1 to Shift-F10
    };
    KeyDecoder() = default;
    explicit KeyDecoder(Options options) : options_(options) {}

    // Decodes the bytes; the PC codes of every key completed go to out, in order.
    void feed(std::string_view bytes, std::vector<int>& out);
    void flush(std::vector<int>& out);
    bool holding() const { return !held_.empty(); }

  private:
    // Decodes the held bytes as far as they go; with complete, what is left is taken whole.
    void decode(std::vector<int>& out, bool complete);
    // The length of the key at the front of held_, its codes into out; 0 when it may go on.
    std::size_t decode_escape(std::vector<int>& out, bool complete);
    std::size_t decode_csi(std::vector<int>& out, bool complete);
    std::size_t decode_high(std::vector<int>& out, bool complete);

    Options options_;
    std::string held_;
};

} // namespace trevanti::screen
