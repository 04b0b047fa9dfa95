/*
 * Pins the byte layout of category and door records. Tables give each text field's offset, width
 * and getter; the templates fill an array from such a table, decode it, compare each field and
 * encode it again, expecting the same bytes back. Arrays start as patterned garbage, because bytes
 * after a text's length belong to no value and must still survive the round trip. Other tests
 * overwrite single bytes to check integers, out-of-range lengths and the one-letter switches.
 */
#include "shared/records.h"

#include <gtest/gtest.h>

#include <functional>
#include <string_view>
#include <vector>

namespace trevanti {
namespace {

// Bytes that differ from their neighbours, so a field read from the wrong place shows.
template <std::size_t N> std::array<std::uint8_t, N> garbage() {
    std::array<std::uint8_t, N> bytes{};
    for (std::size_t i = 0; i < N; ++i) bytes[i] = static_cast<std::uint8_t>(i * 37 + 11);
    return bytes;
}

template <std::size_t N>
void put_text(std::array<std::uint8_t, N>& bytes, std::size_t offset, std::string_view text) {
    // A text is one length byte and then its characters, with no terminator: "TW" becomes 2, 'T',
    // 'W'. Whatever followed stays in place, and the caller must pass a text that fits the field.
    bytes[offset] = static_cast<std::uint8_t>(text.size());
    for (std::size_t i = 0; i < text.size(); ++i)
        bytes[offset + 1 + i] = static_cast<std::uint8_t>(text[i]);
}

template <std::size_t N>
void put_int16(std::array<std::uint8_t, N>& bytes, std::size_t offset, std::uint8_t low,
               std::uint8_t high) {
    bytes[offset] = low;
    bytes[offset + 1] = high;
}

template <class Record> std::array<std::uint8_t, Record::SIZE> encoded(const Record& r) {
    // encode gets a zeroed array, so the bytes kept past a text's length must come from the record
    // itself.
    std::array<std::uint8_t, Record::SIZE> out{};
    r.encode(out);
    return out;
}

template <class Record> struct TextField {
    std::size_t offset;
    std::size_t width;
    std::function<std::string_view(const Record&)> get;
};

// A field takes its width plus the length byte, so Name fills 0 to 40 and DoorFile 41 to 49. Bytes
// 50 and 51, not listed here, hold the integer AccessLevel.
const std::vector<TextField<CategoryRecord>> CATEGORY_TEXTS = {
    {0, 40, [](const CategoryRecord& r) { return r.Name.view(); }},
    {41, 8, [](const CategoryRecord& r) { return r.DoorFile.view(); }},
    {52, 1, [](const CategoryRecord& r) { return r.ShowToLower.view(); }},
    {54, 1, [](const CategoryRecord& r) { return r.Deleted.view(); }},
};

std::vector<TextField<DoorRecord>> door_texts() {
    std::vector<TextField<DoorRecord>> fields = {
        {0, 25, [](const DoorRecord& r) { return r.Name.view(); }},
        {26, 40, [](const DoorRecord& r) { return r.Description.view(); }},
        {69, 1, [](const DoorRecord& r) { return r.UseWatchdog.view(); }},
        {71, 1, [](const DoorRecord& r) { return r.LockPort.view(); }},
        {721, 1, [](const DoorRecord& r) { return r.InfoFileKind.view(); }},
        {723, 40, [](const DoorRecord& r) { return r.InfoFilePath.view(); }},
        {764, 1, [](const DoorRecord& r) { return r.Deleted.view(); }},
    };
    for (std::size_t i = 0; i < DoorRecord::COMMAND_LINE_COUNT; ++i)
        fields.push_back(
            {73 + 81 * i, 80, [i](const DoorRecord& r) { return r.CommandLines[i].view(); }});
    return fields;
}

// Each text field gets a distinct value of its own width's flavour, written at its offset.
std::string value_for(std::size_t offset, std::size_t width) {
    // One character is all that fits: offset 54 gives 54 % 26 = 2, so 'C'. Wider fields get text
    // such as "F41".
    if (width == 1) return std::string(1, static_cast<char>('A' + offset % 26));
    return "F" + std::to_string(offset);
}

// Garbage with every text field holding its own value, so all length bytes are in range.
template <class Record>
std::array<std::uint8_t, Record::SIZE> filled(const std::vector<TextField<Record>>& texts) {
    // Garbage goes first and the texts over it; the integer bytes between them keep their garbage.
    auto bytes = garbage<Record::SIZE>();
    for (const auto& f : texts) put_text(bytes, f.offset, value_for(f.offset, f.width));
    return bytes;
}

template <class Record> void expect_fields_at_offsets(const std::vector<TextField<Record>>& texts) {
    const auto bytes = filled(texts);
    Record r;
    r.decode(bytes);
    for (const auto& f : texts) EXPECT_EQ(f.get(r), value_for(f.offset, f.width)) << f.offset;
    EXPECT_EQ(encoded(r), bytes) << "bytes past each length must come back unchanged";
}

TEST(CategoryRecord, TextFieldsSitAtTheirOffsetsAndRoundTripByteForByte) {
    expect_fields_at_offsets(CATEGORY_TEXTS);
}

TEST(DoorRecord, TextFieldsSitAtTheirOffsetsAndRoundTripByteForByte) {
    expect_fields_at_offsets(door_texts());
}

TEST(CategoryRecord, AccessLevelIsLittleEndianSigned) {
    struct Case {
        std::uint8_t low, high;
        std::int16_t value;
    };
    // 0x00, 0x80 has only the top bit of the high byte set and gives -32768, while 0xFF, 0x00
    // stays 255, so the sign comes from the high byte alone.
    for (const Case& c : {Case{0x34, 0x12, 0x1234}, Case{0xFF, 0xFF, -1}, Case{0x00, 0x80, -32768},
                          Case{0xFF, 0x00, 255}}) {
        auto bytes = filled(CATEGORY_TEXTS);
        put_int16(bytes, 50, c.low, c.high);
        CategoryRecord r;
        r.decode(bytes);
        EXPECT_EQ(r.AccessLevel, c.value);
        EXPECT_EQ(encoded(r), bytes);
    }
}

TEST(DoorRecord, DoorSecurityIsLittleEndianAt67) {
    auto bytes = garbage<DoorRecord::SIZE>();
    // 0x2C + 256 * 0x01 = 300; on the way back -2 is 0xFFFE, so FE comes first.
    put_int16(bytes, 67, 0x2C, 0x01);
    DoorRecord r;
    r.decode(bytes);
    EXPECT_EQ(r.DoorSecurity, 300);
    r.DoorSecurity = -2;
    const auto out = encoded(r);
    EXPECT_EQ(out[67], 0xFE);
    EXPECT_EQ(out[68], 0xFF);
}

template <class Record>
void expect_length_bytes_clamped(const std::vector<TextField<Record>>& texts) {
    for (const auto& f : texts) {
        auto bytes = filled(texts);
        bytes[f.offset] = 255;
        Record r;
        r.decode(bytes);
        EXPECT_EQ(f.get(r).size(), f.width) << f.offset;
        auto expected = bytes;
        // The clamped length is written back, not the 255, while the characters after it must be
        // unchanged.
        expected[f.offset] = static_cast<std::uint8_t>(f.width);
        EXPECT_EQ(encoded(r), expected) << f.offset;
    }
}

TEST(CategoryRecord, LengthByteBeyondTheFieldReadsAsTheFieldWidth) {
    expect_length_bytes_clamped(CATEGORY_TEXTS);
}

TEST(DoorRecord, LengthByteBeyondTheFieldReadsAsTheFieldWidth) {
    expect_length_bytes_clamped(door_texts());
}

TEST(DoorRecord, ShorteningAFieldLeavesTheOldBytesBehind) {
    auto bytes = filled(door_texts());
    put_text(bytes, 0, "SPACE EMPIRE");
    DoorRecord r;
    r.decode(bytes);
    // Only the length and two characters change: bytes 3 to 12 still hold the end of the longer
    // name.
    r.Name = "TW";
    auto expected = bytes;
    put_text(expected, 0, "TW");
    EXPECT_EQ(encoded(r), expected);
    EXPECT_EQ(std::string(expected.begin() + 3, expected.begin() + 13), "ACE EMPIRE");
}

TEST(RecordSwitches, OnOnlyForExactlyUpperCaseY) {
    struct Case {
        std::uint8_t length;
        char c;
        bool on;
    };
    const Case cases[] = {{1, 'Y', true},
                          {1, 'y', false},
                          {0, 'Y', false},
                          {1, 'N', false},
                          {2, 'Y', true} /* length read as 1 */};
    // All switches of a record get the same two bytes, so one case covers each of them. Length 0
    // with a 'Y' behind it is off because the character lies outside the text.
    for (const Case& c : cases) {
        auto door = garbage<DoorRecord::SIZE>();
        for (std::size_t offset : {69u, 71u, 764u}) {
            door[offset] = c.length;
            door[offset + 1] = static_cast<std::uint8_t>(c.c);
        }
        DoorRecord d;
        d.decode(door);
        EXPECT_EQ(d.is_watchdog_used(), c.on) << int(c.length) << c.c;
        EXPECT_EQ(d.is_port_locked(), c.on);
        EXPECT_EQ(d.is_deleted(), c.on);

        auto category = garbage<CategoryRecord::SIZE>();
        for (std::size_t offset : {52u, 54u}) {
            category[offset] = c.length;
            category[offset + 1] = static_cast<std::uint8_t>(c.c);
        }
        CategoryRecord k;
        k.decode(category);
        EXPECT_EQ(k.is_shown_to_lower(), c.on);
        EXPECT_EQ(k.is_deleted(), c.on);
    }
}

TEST(DoorRecord, InfoFileOnlyForUpperCaseD) {
    DoorRecord d;
    for (auto [kind, wanted] : {std::pair{"D", true}, {"d", false}, {"", false}, {"N", false}}) {
        d.InfoFileKind = kind;
        EXPECT_EQ(d.wants_door_info_file(), wanted) << kind;
    }
}

TEST(CategoryRecord, DoorFileNameAddsDat) {
    EXPECT_EQ(DoorFileName("TR957"), "TR957.DAT");
    // An empty name still gets the extension.
    EXPECT_EQ(DoorFileName(""), ".DAT");
}

} // namespace
} // namespace trevanti
