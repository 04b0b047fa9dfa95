/*
 * Converts CP437 text to UTF-8 in one pass and UTF-8 back to CP437 byte by byte. Utf8Decoder
 * carries a half-read character in need_, least_ and code_ from one take() to the next, and take()
 * sets broken_ without ever clearing it. utf8_text_to_cp437 feeds a whole text through one
 * decoder, then asks sound() which result to return.
 */
#include "kit/core/utf8_text.h"

#include "screen/cp437.h"

namespace trevanti::kit {

namespace {

constexpr std::uint8_t UNKNOWN = '?';
constexpr char32_t LAST_CODE = 0x10FFFF;

std::uint8_t cp437_byte_of(char32_t c) {
    const int b = screen::unicode_to_cp437(c);
    // Characters whose glyph stands on a control byte stay out: they would act as controls.
    return b >= 0x80 ? static_cast<std::uint8_t>(b) : UNKNOWN;
}

} // namespace

std::string cp437_text_to_utf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (char ch : bytes) {
        const auto b = static_cast<std::uint8_t>(ch);
        if (b < 0x80)
            out += ch;
        else
            screen::append_utf8(out, screen::cp437_to_unicode(b));
    }
    return out;
}

void Utf8Decoder::take(std::uint8_t b, std::deque<std::uint8_t>& out) {
    if (need_ > 0) {
        if ((b & 0xC0) == 0x80) {
            // C3 leaves 3 here with need_ 1; A9 then gives (3 << 6) | 0x29 = 0xE9.
            code_ = (code_ << 6) | (b & 0x3F);
            if (--need_ > 0) return;
            // least_ refuses overlong forms: E0 80 80 yields 0, below 0x800.
            const bool sound =
                code_ >= least_ && code_ <= LAST_CODE && (code_ < 0xD800 || code_ > 0xDFFF);
            broken_ = broken_ || !sound;
            out.push_back(sound ? cp437_byte_of(code_) : UNKNOWN);
            return;
        }
        need_ = 0;
        broken_ = true;
        out.push_back(UNKNOWN); // the sequence broke off; b starts afresh
    }
    if (b < 0x80) {
        out.push_back(b);
    } else if (b >= 0xC2 && b <= 0xDF) {
        // C0 and C1 are left out because they could only encode values below 0x80.
        need_ = 1, least_ = 0x80, code_ = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
        need_ = 2, least_ = 0x800, code_ = b & 0x0F;
    } else if (b >= 0xF0 && b <= 0xF4) {
        need_ = 3, least_ = 0x10000, code_ = b & 0x07;
    } else {
        broken_ = true;
        out.push_back(UNKNOWN);
    }
}

std::string utf8_text_to_cp437(std::string_view text) {
    Utf8Decoder decoder;
    std::deque<std::uint8_t> bytes;
    for (char c : text) decoder.take(static_cast<std::uint8_t>(c), bytes);
    // A valid character that CP437 lacks becomes '?' without making the text unsound.
    if (!decoder.sound()) return std::string(text);
    return {bytes.begin(), bytes.end()};
}

} // namespace trevanti::kit
