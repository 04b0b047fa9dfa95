// Keys as the toolkit reads them: an ordinary key as its byte, an extended key as 128 plus
// its PC scan code. So only the characters 32 to 126 can be typed; a byte above 127 would
// read as an extended key.
#pragma once

namespace trevanti::toolkit {

inline constexpr int EXTENDED = 128;

inline constexpr int KEY_BACKSPACE = 8;
inline constexpr int KEY_TAB = 9;
inline constexpr int KEY_ENTER = 13;
inline constexpr int KEY_ESC = 27;
inline constexpr int KEY_SPACE = 32;

inline constexpr int KEY_SHIFT_TAB = EXTENDED + 15;
inline constexpr int KEY_F1 = EXTENDED + 59;
inline constexpr int KEY_F10 = EXTENDED + 68;
inline constexpr int KEY_HOME = EXTENDED + 71;
inline constexpr int KEY_UP = EXTENDED + 72;
inline constexpr int KEY_PGUP = EXTENDED + 73;
inline constexpr int KEY_LEFT = EXTENDED + 75;
inline constexpr int KEY_RIGHT = EXTENDED + 77;
inline constexpr int KEY_END = EXTENDED + 79;
inline constexpr int KEY_DOWN = EXTENDED + 80;
inline constexpr int KEY_PGDN = EXTENDED + 81;
inline constexpr int KEY_INS = EXTENDED + 82;
inline constexpr int KEY_DEL = EXTENDED + 83;

} // namespace trevanti::toolkit
