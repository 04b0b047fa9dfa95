// Code page 437, the PC's character set, as Unicode: what a cell's byte looks like.
#pragma once

#include <cstdint>
#include <string>

namespace trevanti::screen {

// The glyph of a byte on the PC screen; the control bytes 1 to 31 and 127 have their
// pictures (smileys, card suits, arrows), 0 is a blank.
char32_t cp437_to_unicode(std::uint8_t byte);
// The byte whose glyph is c, or -1 when code page 437 has none.
int unicode_to_cp437(char32_t c);
// c (below U+10000, as every glyph of the code page is) appended in UTF-8.
void append_utf8(std::string& out, char32_t c);

} // namespace trevanti::screen
