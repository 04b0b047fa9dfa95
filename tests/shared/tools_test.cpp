/*
 * Checks conversions between MBF bytes and numbers, and helpers for text, dates and paths, mostly
 * with tables of input and expected result. Much of what the tables pin is limits: text is cut at
 * 255 characters, a padded width at 80, joined paths at 50 and long number texts at eight, while
 * integers out of range saturate or become 0 depending on the helper. Time and environment come
 * from test objects rather than the machine, so results are repeatable. The kilobyte test builds
 * on the MBF conversions tested first.
 */
#include "shared/mbf.h"
#include "shared/tools.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <limits>
#include <string>

namespace trevanti {
namespace {

using Bytes8 = std::array<std::uint8_t, 8>;
using Bytes4 = std::array<std::uint8_t, 4>;

constexpr std::int32_t I32_MAX = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t I32_MIN = std::numeric_limits<std::int32_t>::min();

// ---- MBF ----------------------------------------------------------------------------------

struct MbfDoubleCase {
    // Byte 7 is the exponent, where 0x81 means 2^0. The top bit of byte 6 is the sign and the
    // other bits, going down to byte 0, are the fraction after an implied 1. For 1500 the fraction
    // 0x3B80 / 0x8000 is 0.46484375 and the exponent 0x8B gives 2^10: 1.46484375 * 1024.
    Bytes8 bytes;
    std::int32_t value;
};

TEST(MbfDouble, HandMadePatternsConvertTowardZero) {
    // In the first I32_MAX row the exponent 0x9F gives 2^30 and the 31 leading mantissa bits are
    // ones, which is 2^31 - 1; the row after it adds a fraction that must be dropped.
    const MbfDoubleCase cases[] = {
        {{0, 0, 0, 0, 0, 0, 0x00, 0x81}, 1},
        {{0, 0, 0, 0, 0, 0, 0x00, 0x8B}, 1024},
        {{0, 0, 0, 0, 0, 0, 0x80, 0x8B}, -1024},
        {{0, 0, 0, 0, 0, 0x80, 0x3B, 0x8B}, 1500},
        {{0, 0, 0, 0, 0, 0, 0x20, 0x82}, 2},                   // 2.5
        {{0, 0, 0, 0, 0, 0, 0xA0, 0x82}, -2},                  // -2.5
        {{0, 0, 0, 0, 0, 0, 0x40, 0x81}, 1},                   // 1.5
        {{0, 0, 0, 0, 0, 0, 0x40, 0x80}, 0},                   // 0.75
        {{0, 0, 0, 0, 0, 0, 0xC0, 0x80}, 0},                   // -0.75
        {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00}, 0}, // exponent 0 is zero
        {{0, 0, 0, 0xFE, 0xFF, 0xFF, 0x7F, 0x9F}, I32_MAX},
        {{0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF, 0x7F, 0x9F}, I32_MAX},
        {{0, 0, 0, 0, 0, 0, 0x80, 0xA0}, I32_MIN}, // -2^31 fits exactly
        {{0, 0, 0, 0, 0, 0, 0x00, 0xA0}, I32_MAX}, // 2^31 saturates
        {{0, 0, 0, 0, 0, 0, 0x00, 0xFF}, I32_MAX},
        {{0, 0, 0, 0, 0, 0, 0xFF, 0xFF}, I32_MIN},
        {{0, 0, 0, 0, 0, 0, 0x81, 0xA0}, I32_MIN},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(mbf_double_to_int(c.bytes.data()), c.value) << "expected " << c.value;
    }
}

TEST(MbfDouble, IntegersRoundTripAndMatchHandMadeBytes) {
    EXPECT_EQ(int_to_mbf_double(1500), (Bytes8{0, 0, 0, 0, 0, 0x80, 0x3B, 0x8B}));
    EXPECT_EQ(int_to_mbf_double(-1), (Bytes8{0, 0, 0, 0, 0, 0, 0x80, 0x81}));
    EXPECT_EQ(int_to_mbf_double(0), Bytes8{});
    EXPECT_EQ(int_to_mbf_double(I32_MIN), (Bytes8{0, 0, 0, 0, 0, 0, 0x80, 0xA0}));
    for (const std::int32_t v : {1, -1, 7, 255, 256, 65535, -65536, 123456789, I32_MAX, I32_MIN}) {
        EXPECT_EQ(mbf_double_to_int(int_to_mbf_double(v).data()), v);
    }
}

TEST(MbfSingle, HandMadePatterns) {
    const struct {
        Bytes4 bytes;
        double value;
    } cases[] = {
        {{0, 0, 0x00, 0x81}, 1.0},       {{0, 0, 0x00, 0x80}, 0.5},
        {{0, 0, 0xA0, 0x82}, -2.5},      {{0, 0x80, 0x3B, 0x8B}, 1500.0},
        {{0xFF, 0xFF, 0xFF, 0x00}, 0.0}, {{0, 0, 0x10, 0x82}, 2.25},
    };
    // Singles keep the same layout in four bytes. 0x10, 0x82 is (1 + 16 / 128) * 2 = 2.25, so the
    // fraction survives here.
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(mbf_single_to_double(c.bytes.data()), c.value);
}

// ---- text ---------------------------------------------------------------------------------

TEST(Tools, UpcaseTouchesOnlyLowerCaseLetters) {
    EXPECT_EQ(upcase_text("abz AZ {`}~\x82\xE1"), "ABZ AZ {`}~\x82\xE1");
    std::string s = "c:\\pcb\\main";
    upcase_text(s);
    EXPECT_EQ(s, "C:\\PCB\\MAIN");
    EXPECT_EQ(upcase_text(std::string(300, 'a')), std::string(255, 'A'));
}

TEST(Tools, TrimsControlAndBlankButNotHighBytes) {
    EXPECT_EQ(trim_right("\t  a b \x01\r\n"), "\t  a b");
    EXPECT_EQ(trim_left("\t  a b \x01\r\n"), "a b \x01\r\n");
    // Bytes must compare as unsigned: as a signed char 0xFF is -1, which would count as below
    // blank and be trimmed.
    EXPECT_EQ(trim_right("x\xFF"), "x\xFF");
    EXPECT_EQ(trim_left("\xA0x"), "\xA0x");
    EXPECT_EQ(trim_right(" \x1F "), "");
    EXPECT_EQ(trim_left(""), "");
}

TEST(Tools, FitWidthPadsCutsAndStopsAt80) {
    EXPECT_EQ(fit_width("abc", 5), "abc  ");
    EXPECT_EQ(fit_width("abcdef", 3), "abc");
    EXPECT_EQ(fit_width("abc", 0), "");
    EXPECT_EQ(fit_width("x", 200), "x" + std::string(79, ' '));
}

TEST(Tools, FixedFieldWritesExactlyWBytes) {
    std::array<std::uint8_t, 8> buf;
    buf.fill('X');
    fixed_field(buf, "AB", 5);
    EXPECT_EQ(std::string(buf.begin(), buf.end()), "AB   XXX");

    buf.fill('X');
    fixed_field(buf, "ABCDEFG", 3);
    EXPECT_EQ(std::string(buf.begin(), buf.end()), "ABCXXXXX");

    // A width beyond the field given stays inside it.
    buf.fill('X');
    // The span has four bytes, so a width of 10 writes four characters and both neighbours stay.
    fixed_field(std::span<std::uint8_t>(buf).subspan(2, 4), "ABCDEFG", 10);
    EXPECT_EQ(std::string(buf.begin(), buf.end()), "XXABCDXX");
}

TEST(Tools, TextToNumberReadsAllDigitsInOrder) {
    const struct {
        const char* text;
        std::int32_t value;
    } cases[] = {
        {"123", 123},
        {"a1b2c3", 123},
        {"1,234", 1234},
        {"", 0},
        {"abc", 0},
        {"-5", 5}, // a sign is not a digit
        {" 12 34 ", 1234},
        {"2147483647", 2147483647},
        {"2147483648", 0},
        {"99999999999", 0},
        {"00000000000000000042", 42},
    };
    // Other characters are skipped, so "1,234" is 1234. A value above 2147483647 gives 0 rather
    // than a cut number, and leading zeros do not count towards that limit.
    for (const auto& c : cases) EXPECT_EQ(text_to_number(c.text), c.value) << c.text;
}

TEST(Tools, NumberTexts) {
    EXPECT_EQ(int_to_text(-32768), "-32768");
    EXPECT_EQ(int_to_text(0), "0");
    EXPECT_EQ(number_to_text(65535), "65535");
    EXPECT_EQ(long_to_text(12345678), "12345678");
    // Eight characters are kept from the left and the sign is one of them, so the lowest value
    // comes out as "-2147483".
    EXPECT_EQ(long_to_text(123456789), "12345678");
    EXPECT_EQ(long_to_text(I32_MIN), "-2147483");
    EXPECT_EQ(long_to_text(-42), "-42");
    EXPECT_EQ(two_digits(2000), "00");
    EXPECT_EQ(two_digits(1991), "91");
    EXPECT_EQ(two_digits(5), "05");
    EXPECT_EQ(two_digits(-7), "07");
    EXPECT_EQ(hex4(0), "0000");
    EXPECT_EQ(hex4(0x1F), "001F");
    EXPECT_EQ(hex4(0xABCD), "ABCD");
}

TEST(Tools, ReplaceAll) {
    const struct {
        std::string text, old_text, new_text, result;
    } cases[] = {
        {"a-b-c", "-", "+", "a+b+c"},
        {"xxxxxxxxxxx", "x", "y", "yyyyyyyyyyx"}, // ten times, not eleven
        {"aaab", "ab", "b", "b"},                 // each search starts at the left again
        {"$A$", "$A$", "<$A$>", "<<<<<<<<<<$A$>>>>>>>>>>"},
        {"abc", "", "zz", "abc"},
        {"abc", "d", "zz", "abc"},
        {"abc", "b", "", "ac"},
    };
    // At most ten replacements are made per call, which also ends cases where the new text
    // contains the old one. "aaab" goes to "aab", "ab" and "b", as a match may include text just
    // inserted.
    for (const auto& c : cases)
        EXPECT_EQ(replace_all(c.text, c.old_text, c.new_text), c.result) << c.text;
}

TEST(Tools, ReplaceAllCutsAfterEachReplacement) {
    // The first replacement pushes the second X past 255 characters, so it is gone.
    const std::string text = "X" + std::string(200, 'a') + "X";
    const std::string result = replace_all(text, "X", std::string(60, 'b'));
    EXPECT_EQ(result, std::string(60, 'b') + std::string(195, 'a'));

    EXPECT_EQ(replace_all(std::string(300, 'a'), "q", "r").size(), 255u);
}

TEST(Tools, EnvIsOn) {
    // Case does not matter but blanks do: "On " is off, as is a name that is not set.
    const platform::TestEnvironment env({{"A", "on"}, {"B", "ON"}, {"C", "On "}, {"D", "yes"}});
    EXPECT_TRUE(env_is_on(env, "A"));
    EXPECT_TRUE(env_is_on(env, "B"));
    EXPECT_FALSE(env_is_on(env, "C"));
    EXPECT_FALSE(env_is_on(env, "D"));
    EXPECT_FALSE(env_is_on(env, "MISSING"));
}

TEST(Tools, DatesAndTimeFromTheClock) {
    platform::LocalTime t;
    t.year = 2000;
    t.month = 2;
    t.day = 18;
    t.hour = 9;
    t.minute = 5;
    t.second = 59;
    platform::TestClock clock(t);
    EXPECT_EQ(date_mdy(clock), "02-18-00");
    EXPECT_EQ(date_ymd(clock), "000218");
    EXPECT_EQ(time_hm(clock), "09:05");

    t.year = 1991;
    t.month = 12;
    t.day = 31;
    t.hour = 23;
    t.minute = 59;
    clock.set(t);
    EXPECT_EQ(date_mdy(clock), "12-31-91");
    EXPECT_EQ(date_ymd(clock), "911231");
    EXPECT_EQ(time_hm(clock), "23:59");
}

TEST(Tools, YmdToMdyTakesPiecesByPosition) {
    const struct {
        const char* ymd;
        const char* mdy;
    } cases[] = {
        {"910218", "02-18-91"},
        {"91021899", "02-18-91"},
        {"9102", "02--91"},
        {"9", "--9"},
        {"", "--"},
        {"ab-cde", "-c-de-ab"},
    };
    // Year is the first two characters, month the next two, day the two after; digits are not
    // checked. "ab-cde" gives month "-c", day "de" and year "ab", and missing pieces come out
    // empty.
    for (const auto& c : cases) EXPECT_EQ(ymd_to_mdy(c.ymd), c.mdy) << c.ymd;
}

TEST(Tools, JoinPathAndJoin3) {
    EXPECT_EQ(join_path("c:\\pcb", "users"), "C:\\PCB\\USERS");
    EXPECT_EQ(join_path("C:\\PCB\\", "x.dat"), "C:\\PCB\\X.DAT");
    EXPECT_EQ(join_path("", "a.zip"), "\\A.ZIP");
    // 45 characters, the backslash and "NAME" make 50, so the extension is cut off.
    EXPECT_EQ(join_path(std::string(45, 'd'), "name.ext"), std::string(45, 'D') + "\\NAME");
    EXPECT_EQ(join3("c:\\", "pcb", "\\x.dat"), "C:\\PCB\\X.DAT");
    EXPECT_EQ(join3(std::string(30, 'a'), std::string(30, 'b'), "c"),
              std::string(30, 'A') + std::string(20, 'B'));
}

TEST(Tools, DirPart) {
    const struct {
        const char* path;
        const char* dir;
    } cases[] = {
        {"C:\\UTIL\\A.ZIP", "C:\\UTIL"},
        {"\\UTIL\\A.ZIP", "\\UTIL"},
        {"A.ZIP", ""},
        {"\\A.ZIP", ""},
        {"C:A.ZIP", "C:"},
        {"C:\\A.ZIP", "C:"},
        {"UTIL\\A.ZIP", "UTIL"},
        {"", ""},
        {"C:\\UTIL\\", "C:\\UTIL"},
    };
    // The last backslash goes with the name, so "C:\A.ZIP" and "C:A.ZIP" both give "C:". Without
    // backslash or colon the result is empty.
    for (const auto& c : cases) EXPECT_EQ(dir_part(c.path), c.dir) << c.path;
}

TEST(Tools, NamePartKeepsRelativePathsWhole) {
    const struct {
        std::string path;
        std::string result;
    } cases[] = {
        {"C:\\UTIL\\A.ZIP", "A.ZIP"},
        {"\\UTIL\\A.ZIP", "A.ZIP"}, // a backslash (92) is above 64 too
        {"A.ZIP", "A.ZIP"},
        {"UTIL\\A.ZIP", "UTIL\\A.ZIP"},
        {"..\\A.ZIP", "..\\A.ZIP"},
        {"/UTIL/A.ZIP", "A.ZIP"},
        {"UTIL/A.ZIP", "UTIL\\A.ZIP"},
        {"c:\\x\\b.txt", "b.txt"},
        {"C:A.ZIP", "A.ZIP"},
        {"1:\\X\\A.ZIP", "1:\\X\\A.ZIP"}, // first character not above 64
        {"@:\\A.ZIP", "@:\\A.ZIP"},       // 64 itself is not above
        {"AB", "AB"},
        {"A\\", ""},
        {"C:", ""},
        {"A\\B", "A\\B"},
        {"", ""},
        {std::string(60, 'N'), std::string(50, 'N')},
        {"C:\\" + std::string(60, 'N'), std::string(50, 'N')},
    };
    // A slash is treated as a backslash even where the path stays whole: "UTIL/A.ZIP" comes out as
    // "UTIL\A.ZIP". Case is kept and the result is cut to 50 characters.
    for (const auto& c : cases) EXPECT_EQ(name_part(c.path), c.result) << c.path;
}

TEST(Tools, KbytesText) {
    const struct {
        Bytes8 counter;
        const char* text;
    } cases[] = {
        {int_to_mbf_double(0), "0k"},
        {int_to_mbf_double(1023), "0k"},
        {{0, 0, 0, 0, 0, 0, 0x00, 0x8B}, "1k"},    // 1024
        {{0, 0, 0, 0, 0, 0x80, 0x3B, 0x8B}, "1k"}, // 1500
        {{0, 0, 0, 0, 0, 0, 0x00, 0x96}, "2048k"}, // 2^21
        {int_to_mbf_double(-1500), "-1k"},
        {{0, 0, 0, 0, 0, 0, 0x00, 0xFF}, "2097151k"},
        {{0, 0, 0, 0, 0, 0, 0x80, 0xFF}, "-2097152"}, // nine characters cut to eight
    };
    // The counter is divided by 1024 toward zero, so -1500 gives -1. Counters beyond 32 bits
    // saturate first: 2147483647 / 1024 is 2097151, and the negative limit gives "-2097152k",
    // whose k is lost in the cut.
    for (const auto& c : cases) EXPECT_EQ(kbytes_text(c.counter.data()), c.text) << c.text;
}

} // namespace
} // namespace trevanti
