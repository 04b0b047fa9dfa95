// Code page 437, the PC's character set, as Unicode, and text between it and UTF-8: what a
// cell's byte looks like, and what a caller's terminal of either kind receives.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace trevanti::platform {

// The glyph of a byte on the PC screen; the control bytes 1 to 31 and 127 have their
// pictures (smileys, card suits, arrows), 0 is a blank.
char32_t cp437_to_unicode(std::uint8_t byte);
// The byte whose glyph is c, or -1 when code page 437 has none.
int unicode_to_cp437(char32_t c);
// c (below U+10000, as every glyph of the code page is) appended in UTF-8.
void append_utf8(std::string& out, char32_t c);

// CP437 bytes as UTF-8; bytes below 128 pass untouched.
std::string cp437_text_to_utf8(std::string_view bytes);

inline constexpr std::uint8_t CP437_UNKNOWN = '?';

// The CP437 byte of a character on its way to a CP437 terminal: characters whose glyph stands
// on a control byte stay out (they would act as controls), and so does what the code page
// lacks.
std::uint8_t cp437_byte_of(char32_t c);

// UTF-8 taken byte by byte: a character that code page 437 has gives its byte, any other
// character or a broken sequence gives '?'. Bytes below 128 pass untouched.
class Utf8Decoder {
  public:
    // Appends what b completes to out (a container of bytes): nothing while a sequence is
    // open, '?' for a sequence b breaks off, then b's own byte.
    template <class Out> void take(std::uint8_t b, Out& out) {
        using Byte = typename Out::value_type;
        if (need_ > 0) {
            if ((b & 0xC0) == 0x80) {
                code_ = (code_ << 6) | (b & 0x3F);
                if (--need_ > 0) return;
                const bool sound = code_ >= least_ && code_ <= LAST_CODE &&
                                   (code_ < SURROGATES_FIRST || code_ > SURROGATES_LAST);
                broken_ = broken_ || !sound;
                out.push_back(static_cast<Byte>(sound ? cp437_byte_of(code_) : CP437_UNKNOWN));
                return;
            }
            need_ = 0;
            broken_ = true;
            out.push_back(static_cast<Byte>(CP437_UNKNOWN)); // broke off; b starts afresh
        }
        if (b < 0x80) {
            out.push_back(static_cast<Byte>(b));
        } else if (b >= 0xC2 && b <= 0xDF) {
            need_ = 1, least_ = 0x80, code_ = b & 0x1F;
        } else if (b >= 0xE0 && b <= 0xEF) {
            need_ = 2, least_ = 0x800, code_ = b & 0x0F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            need_ = 3, least_ = 0x10000, code_ = b & 0x07;
        } else {
            broken_ = true;
            out.push_back(static_cast<Byte>(CP437_UNKNOWN));
        }
    }
    void reset() { need_ = 0; }
    // Every byte so far was part of a sound UTF-8 character.
    bool sound() const { return !broken_ && need_ == 0; }

  private:
    static constexpr char32_t LAST_CODE = 0x10FFFF;
    static constexpr char32_t SURROGATES_FIRST = 0xD800;
    static constexpr char32_t SURROGATES_LAST = 0xDFFF;

    char32_t code_ = 0;
    int need_ = 0; // continuation bytes still to come
    char32_t least_ = 0;
    bool broken_ = false;
};

// Text that is UTF-8 as CP437 (a character code page 437 has not becomes '?'); text that is
// no UTF-8 is taken for CP437 already and kept as it is.
std::string utf8_text_to_cp437(std::string_view text);

} // namespace trevanti::platform
