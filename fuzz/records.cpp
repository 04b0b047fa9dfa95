// Decoding and encoding a category or door record must give back the input byte for byte
// once the length bytes are clamped to their fields.
#include "shared/records.h"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>

namespace {

using trevanti::CategoryRecord;
using trevanti::DoorRecord;

// Offsets and widths of the text fields, to clamp their length bytes.
struct Text {
    std::size_t offset, width;
};
constexpr std::array<Text, 4> CATEGORY_TEXTS = {{{0, 40}, {41, 8}, {52, 1}, {54, 1}}};
constexpr std::array<Text, 15> DOOR_TEXTS = {{{0, 25},
                                              {26, 40},
                                              {69, 1},
                                              {71, 1},
                                              {73, 80},
                                              {154, 80},
                                              {235, 80},
                                              {316, 80},
                                              {397, 80},
                                              {478, 80},
                                              {559, 80},
                                              {640, 80},
                                              {721, 1},
                                              {723, 40},
                                              {764, 1}}};

template <class Record, std::size_t N>
void round_trip(const std::uint8_t* data, const std::array<Text, N>& texts) {
    std::array<std::uint8_t, Record::SIZE> in;
    std::memcpy(in.data(), data, Record::SIZE);
    Record r;
    r.decode(in);
    std::array<std::uint8_t, Record::SIZE> out{};
    r.encode(out);
    auto expected = in;
    for (const Text& t : texts)
        if (expected[t.offset] > t.width) expected[t.offset] = static_cast<std::uint8_t>(t.width);
    if (out != expected) std::abort();
    // A second pass is stable.
    Record again;
    again.decode(out);
    std::array<std::uint8_t, Record::SIZE> twice{};
    again.encode(twice);
    if (twice != out) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size >= CategoryRecord::SIZE) round_trip<CategoryRecord>(data, CATEGORY_TEXTS);
    if (size >= DoorRecord::SIZE) round_trip<DoorRecord>(data, DOOR_TEXTS);
    return 0;
}
