// CP437 and UTF-8: the kit's bytes are CP437; callers' terminals and the sysop's logs may speak
// UTF-8. Bytes below 128 (control codes, ANSI sequences, plain text) pass untouched both ways.
// The translation itself lives beneath every layer, where trshell's CTTY uses it too.
#pragma once

#include "platform/cp437.h"

namespace trevanti::kit {

// CP437 bytes as UTF-8.
using platform::cp437_text_to_utf8;
// UTF-8 from the caller, taken byte by byte: a character that code page 437 has gives its
// byte, any other character or a broken sequence gives '?'.
using platform::Utf8Decoder;
// Text that is UTF-8 as CP437; text that is no UTF-8 is taken for CP437 already.
using platform::utf8_text_to_cp437;

// What the probe found, kept for the visit in the master environment: the menu's starts
// after each door ask the terminal no more.
inline constexpr char CHARSET_VARIABLE[] = "TRCHARSET";
inline constexpr char CHARSET_UTF8[] = "UTF8";
inline constexpr char CHARSET_CP437[] = "CP437";

} // namespace trevanti::kit
