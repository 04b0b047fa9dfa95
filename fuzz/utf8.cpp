// Any bytes typed by a UTF-8 caller: each gives at most one CP437 byte, and no character
// beyond ASCII ever becomes a control byte. Any CP437 text sent as UTF-8 and typed back gives
// the same bytes.
#include "kit/terminal/charset.h"

#include <cstdint>
#include <cstdlib>
#include <deque>
#include <string>

using trevanti::kit::Utf8Decoder;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Utf8Decoder decoder;
    std::deque<std::uint8_t> out;
    std::size_t ascii = 0;
    for (std::size_t i = 0; i < size; ++i) {
        decoder.take(data[i], out);
        if (data[i] < 0x80) ++ascii;
    }
    if (out.size() > size) std::abort();
    std::size_t low = 0;
    for (std::uint8_t b : out)
        if (b < 0x80 && b != '?') ++low;
    if (low > ascii) std::abort();

    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string utf8 = trevanti::kit::cp437_text_to_utf8(text);
    Utf8Decoder back;
    std::deque<std::uint8_t> again;
    for (char c : utf8) back.take(static_cast<std::uint8_t>(c), again);
    if (std::string(again.begin(), again.end()) != text) std::abort();
    return 0;
}
