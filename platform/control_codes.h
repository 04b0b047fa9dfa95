// The control codes of the PC's character set by name, as every layer speaks of them.
#pragma once

namespace trevanti {

inline constexpr char NUL = '\x00';
inline constexpr char BEL = '\x07';
inline constexpr char BS = '\x08';
inline constexpr char TAB = '\x09';
inline constexpr char LF = '\x0A';
inline constexpr char CTRL_K = '\x0B'; // the caller's output abort
inline constexpr char FF = '\x0C';
inline constexpr char CR = '\x0D';
inline constexpr char CTRL_S = '\x13'; // the caller's output pause
inline constexpr char CTRL_Z = '\x1A'; // the end of a DOS text file
inline constexpr char ESC = '\x1B';
inline constexpr char DEL = '\x7F';

} // namespace trevanti
