// The PC keyboard's codes, and the decoder that turns what a terminal's keyboard sends into
// them: an ordinary key is its byte (Enter 13, Backspace 8, Esc 27), an extended key is 0
// followed by its scan code.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace trevanti::screen {

// Scan codes of the extended keys, as the PC keyboard gives them after a 0.
namespace scan {
inline constexpr std::uint8_t SHIFT_TAB = 15;
inline constexpr std::uint8_t F1 = 59, F2 = 60, F3 = 61, F4 = 62, F5 = 63, F6 = 64, F7 = 65,
                              F8 = 66, F9 = 67, F10 = 68;
inline constexpr std::uint8_t HOME = 71, UP = 72, PG_UP = 73, LEFT = 75, CENTRE = 76, RIGHT = 77,
                              END = 79, DOWN = 80, PG_DN = 81, INS = 82, DEL = 83;
inline constexpr std::uint8_t SHIFT_F1 = 84, SHIFT_F10 = 93; // Shift-F2 to F9 between them
inline constexpr std::uint8_t CTRL_F1 = 94, ALT_F1 = 104;    // likewise to F10
inline constexpr std::uint8_t F11 = 133, F12 = 134, SHIFT_F11 = 135, CTRL_F11 = 137, ALT_F11 = 139;
inline constexpr std::uint8_t ALT_Q = 16, ALT_W = 17, ALT_E = 18, ALT_R = 19, ALT_T = 20,
                              ALT_Y = 21, ALT_U = 22, ALT_I = 23, ALT_O = 24, ALT_P = 25,
                              ALT_A = 30, ALT_S = 31, ALT_D = 32, ALT_F = 33, ALT_G = 34,
                              ALT_H = 35, ALT_J = 36, ALT_K = 37, ALT_L = 38, ALT_Z = 44,
                              ALT_X = 45, ALT_C = 46, ALT_V = 47, ALT_B = 48, ALT_N = 49,
                              ALT_M = 50;
} // namespace scan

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
