// Keys as the toolkit reads them: an ordinary key as its byte, an extended key as 128 plus
// its PC scan code. So only the characters 32 to 126 can be typed; a byte above 127 would
// read as an extended key.
#pragma once

#include "platform/control_codes.h"
#include "screen/keys.h"

namespace trevanti::toolkit {

inline constexpr int EXTENDED = 128;

inline constexpr int KEY_BACKSPACE = BS;
inline constexpr int KEY_TAB = TAB;
inline constexpr int KEY_ENTER = CR;
inline constexpr int KEY_ESC = ESC;
inline constexpr int KEY_SPACE = 32;

inline constexpr int KEY_SHIFT_TAB = EXTENDED + screen::scan::SHIFT_TAB;
inline constexpr int KEY_F1 = EXTENDED + screen::scan::F1;
inline constexpr int KEY_F10 = EXTENDED + screen::scan::F10;
inline constexpr int KEY_HOME = EXTENDED + screen::scan::HOME;
inline constexpr int KEY_UP = EXTENDED + screen::scan::UP;
inline constexpr int KEY_PGUP = EXTENDED + screen::scan::PG_UP;
inline constexpr int KEY_LEFT = EXTENDED + screen::scan::LEFT;
inline constexpr int KEY_RIGHT = EXTENDED + screen::scan::RIGHT;
inline constexpr int KEY_END = EXTENDED + screen::scan::END;
inline constexpr int KEY_DOWN = EXTENDED + screen::scan::DOWN;
inline constexpr int KEY_PGDN = EXTENDED + screen::scan::PG_DN;
inline constexpr int KEY_INS = EXTENDED + screen::scan::INS;
inline constexpr int KEY_DEL = EXTENDED + screen::scan::DEL;

} // namespace trevanti::toolkit
