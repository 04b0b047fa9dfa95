/*
 * Checks how message parameters turn into text. The number formatters come first, on their own:
 * thousands grouping and the rounding of four-byte singles. sample_params then supplies one filled
 * set of parameters to tests at two levels, entry by entry through message_param_value and then
 * through the kit's whole macro expansion. At the second level the order of replacement, the
 * number of replacements and the length of the result matter too.
 */
#include "kit/core/message_params.h"

#include "kit/core/kit.h"
#include "kit/terminal/macros.h"
#include "tests/kit/kit_fixture.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <limits>
#include <string>

namespace trevanti::kit {
namespace {

using Single = std::array<std::uint8_t, 4>;

constexpr Single SINGLE_2_5 = {0, 0, 0x20, 0x82};
// Differs from SINGLE_2_5 only in the top bit of the third byte, 0xA0 against 0x20; the two huge
// values form the same kind of pair.
constexpr Single SINGLE_MINUS_2_5 = {0, 0, 0xA0, 0x82};
constexpr Single SINGLE_2_25 = {0, 0, 0x10, 0x82};
constexpr Single SINGLE_0_5 = {0, 0, 0x00, 0x80};
constexpr Single SINGLE_1500 = {0, 0x80, 0x3B, 0x8B};
constexpr Single SINGLE_HUGE = {0, 0, 0x00, 0xFF};
constexpr Single SINGLE_HUGE_NEGATIVE = {0, 0, 0x80, 0xFF};

// The lowest 64-bit value has a magnitude that does not fit in the same signed type, so it would
// break a version that simply negates and then groups. -999 shows that the sign is not counted as
// a digit.
TEST(GroupedNumber, Table) {
    const struct {
        std::int64_t value;
        const char* text;
    } cases[] = {
        {0, "0"},
        {999, "999"},
        {1000, "1,000"},
        {100000, "100,000"},
        {1234567, "1,234,567"},
        {-1234, "-1,234"},
        {-999, "-999"},
        {65535, "65,535"},
        {std::numeric_limits<std::int64_t>::min(), "-9,223,372,036,854,775,808"},
    };
    for (const auto& c : cases) EXPECT_EQ(grouped_number(c.value), c.text) << c.value;
}

// A sign and a lower-case k are set aside while the digits are grouped: -1000k gives -1,000k. Text
// that does not fit this form comes back unchanged, so 12a45 and 1234K get no comma although they
// are long enough for one.
TEST(GroupedText, KeepsSignAndKiloOutOfTheDigits) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"2048k", "2,048k"},
        {"-1234", "-1,234"},
        {"999k", "999k"},
        {"123456k", "123,456k"},
        {"-2097152", "-2,097,152"},
        {"-1000k", "-1,000k"},
        {"Unlimited", "Unlimited"},
        {"", ""},
        {"-", "-"},
        {"k", "k"},
        {"12a45", "12a45"},
        {"1234K", "1234K"},
    };
    for (const auto& c : cases) EXPECT_EQ(grouped_text(c.in), c.out) << c.in;
}

// 2.5 gives 3, not the even neighbour 2, while 2.25 drops to 2. Values beyond 32 bits stop at the
// nearest limit, because C++ leaves an out-of-range conversion from floating point to integer
// undefined.
TEST(SingleToRounded, RoundsHalvesAwayFromZeroAndSaturates) {
    EXPECT_EQ(single_to_rounded(SINGLE_2_5.data()), 3);
    EXPECT_EQ(single_to_rounded(SINGLE_MINUS_2_5.data()), -3);
    EXPECT_EQ(single_to_rounded(SINGLE_2_25.data()), 2);
    EXPECT_EQ(single_to_rounded(SINGLE_0_5.data()), 1);
    EXPECT_EQ(single_to_rounded(SINGLE_1500.data()), 1500);
    EXPECT_EQ(single_to_rounded(Single{}.data()), 0);
    EXPECT_EQ(single_to_rounded(SINGLE_HUGE.data()), std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(single_to_rounded(SINGLE_HUGE_NEGATIVE.data()),
              std::numeric_limits<std::int32_t>::min());
}

MessageParams sample_params() {
    MessageParams p;
    p.text2 = "Bob";
    p.text3 = "C:\\DOORS\\X.ZIP";
    p.text4 = "";
    // Set but empty: the slot must vanish from the text instead of staying as a name.
    p.word5 = 1234;
    // The highest 16-bit value, which would come out as -1 if the word were read as signed.
    p.word6 = 65535;
    p.long7 = -1234567;
    p.single8 = SINGLE_1500;
    return p;
}

// Entry numbers run one behind the digit in the name: entry 1 is $2$ and entry 7 is $8S$. Entries
// 0 and 8, just outside the range, give an empty text.
TEST(MessageParamValue, EachEntry) {
    const MessageParams p = sample_params();
    const char* expected[] = {
        "", "Bob", "C:\\DOORS\\X.ZIP", "", "1,234", "65,535", "-1,234,567", "1,500", ""};
    for (int entry = 0; entry <= 8; ++entry)
        EXPECT_EQ(message_param_value(p, entry), expected[entry]) << entry;
    EXPECT_EQ(message_param_name(1), "$2$");
    EXPECT_EQ(message_param_name(7), "$8S$");
    EXPECT_EQ(message_param_name(0), "");
}

// The parameters as the kit's macro expansion puts them into a text.
class ExpandMessageParams : public testing::KitFixture {
  protected:
    // Works in place: text is the template going in and the result coming out. The parameters must
    // be in the kit before expand_macros runs, since the call has no argument for them.
    void expand(const MessageParams& params, std::string& text) {
        Kit& kit = make_kit();
        kit.params = params;
        text = expand_macros(kit, text);
    }
};

TEST_F(ExpandMessageParams, FillsEverySlot) {
    const MessageParams p = sample_params();
    std::string text = "$2$ sent $5W$ of $6W$ ($7L$, $8S$) for [$3$][$4$]";
    expand(p, text);
    EXPECT_EQ(text, "Bob sent 1,234 of 65,535 (-1,234,567, 1,500) for [C:\\DOORS\\X.ZIP][]");
}

// Numbers are filled in before texts, and an inserted text is not searched for them again: "$3$
// $5W$" becomes "$3$ 7" and then "@USER@ $5W$ 7".
TEST_F(ExpandMessageParams, TextsGoInLastAndKeepTheirMacros) {
    MessageParams p;
    p.text3 = "@USER@ $5W$";
    p.word5 = 7;
    std::string text = "$3$ $5W$";
    expand(p, text);
    EXPECT_EQ(text, "@USER@ $5W$ 7");

    // Entries go in the order 1, 2, 3: an earlier text may bring a later name in, not back.
    p.text2 = "[$3$]";
    p.text3 = "[$2$]";
    // $2$ becomes [$3$], whose inner name becomes [$2$]. Entry 1 is finished by then, so the last
    // $2$ stays.
    text = "$2$";
    expand(p, text);
    EXPECT_EQ(text, "[[$2$]]");
}

TEST_F(ExpandMessageParams, OneApplicationReplacesTenOccurrences) {
    MessageParams p;
    p.text2 = "N";
    p.word5 = 5;
    p.word6 = 6;
    std::string eleven_texts;
    std::string eleven_words5;
    std::string eleven_words6;
    for (int i = 0; i < 11; ++i) {
        eleven_texts += "$2$";
        eleven_words5 += "$5W$";
        eleven_words6 += "$6W$";
    }
    expand(p, eleven_texts);
    EXPECT_EQ(eleven_texts, "NNNNNNNNNN$2$");
    expand(p, eleven_words5);
    EXPECT_EQ(eleven_words5, "5555555555$5W$");
    // Entries after the first numeric one start the scan over, so an eleventh goes too.
    expand(p, eleven_words6);
    EXPECT_EQ(eleven_words6, "66666666666");
}

// The expanded text would have 200 + 128 = 328 characters; 55 of the inserted ones fit before the
// limit.
TEST_F(ExpandMessageParams, ResultStaysWithin255) {
    MessageParams p;
    p.text2 = std::string(128, 'v');
    std::string text = std::string(200, 'a') + "$2$";
    expand(p, text);
    EXPECT_EQ(text, std::string(200, 'a') + std::string(55, 'v'));
}

} // namespace
} // namespace trevanti::kit
