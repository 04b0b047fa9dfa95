// CP437 and UTF-8: the kit's bytes are CP437; callers' terminals and the sysop's logs may speak
// UTF-8. Bytes below 128 (control codes, ANSI sequences, plain text) pass untouched both ways.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

namespace trevanti::kit {

// CP437 bytes as UTF-8.
std::string cp437_text_to_utf8(std::string_view bytes);

// UTF-8 from the caller, taken byte by byte: a character that code page 437 has gives its
// byte, any other character or a broken sequence gives '?'.
class Utf8Decoder {
  public:
    // Appends what b completes: nothing while a sequence is open, '?' for a sequence b
    // breaks off, then b's own byte.
    void take(std::uint8_t b, std::deque<std::uint8_t>& out);
    void reset() { need_ = 0; }
    // Every byte so far was part of a sound UTF-8 character.
    bool sound() const { return !broken_ && need_ == 0; }

  private:
    char32_t code_ = 0;
    int need_ = 0; // continuation bytes still to come
    char32_t least_ = 0;
    bool broken_ = false;
};

// Text that is UTF-8 as CP437 (a character code page 437 has not becomes '?'); text that is
// no UTF-8 is taken for CP437 already and kept as it is.
std::string utf8_text_to_cp437(std::string_view text);

// What the probe found, kept for the visit in the master environment: the menu's starts
// after each door ask the terminal no more.
inline constexpr char CHARSET_VARIABLE[] = "TRCHARSET";
inline constexpr char CHARSET_UTF8[] = "UTF8";
inline constexpr char CHARSET_CP437[] = "CP437";

} // namespace trevanti::kit
