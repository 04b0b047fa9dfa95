/*
 * Checks the colour sequences sent to a caller: from plain parameters, from a table of numbered
 * colours and from PCBoard's @X codes. The functions share the kit's terminal state, where the
 * current colour, the colour table and the saved screen attribute are kept, so the tests look at
 * that state as well as at the returned text. Without ANSI graphics the result is empty.
 */
#include "kit/core/ansi_colours.h"
#include "screen/local_screen.h"
#include "tests/kit/kit_fixture.h"

namespace trevanti {
namespace {

using testing::KitFixture;

std::string sgr(std::string_view parameters) {
    return "\x1b[" + std::string(parameters) + "m";
}

class ColourTest : public KitFixture {
  protected:
    // Returns a reference to the fixture's kit, so a test can switch AnsiGraphics off again later
    // and the functions see it.
    kit::Kit& ansi() {
        kit::Kit& kit = make_kit();
        kit.caller.AnsiGraphics = true;
        return kit;
    }
};

TEST_F(ColourTest, SequenceIsKeptAsCurrentColourOnlyWithAnsi) {
    kit::Kit& kit = ansi();
    EXPECT_EQ(kit::colour_sequence(kit, "1;31"), sgr("1;31"));
    EXPECT_EQ(kit.term.current_colour, sgr("1;31"));

    // Without ANSI the earlier colour is not kept: the call empties current_colour as well.
    kit.caller.AnsiGraphics = false;
    EXPECT_EQ(kit::colour_sequence(kit, "1;31"), "");
    EXPECT_EQ(kit.term.current_colour, "");
}

// The limit of thirty covers the whole sequence, not just the parameters: ESC and "[" take two
// places, 28 digits follow, and the closing "m" falls away.
TEST_F(ColourTest, LongParameterTextsAreCutToThirty) {
    kit::Kit& kit = ansi();
    const std::string params(40, '1');
    const std::string got = kit::colour_sequence(kit, params);
    EXPECT_EQ(got.size(), 30u);
    EXPECT_EQ(got, sgr(params.substr(0, 30)).substr(0, 30));
}

// Entries run from 0 to 8, and an index on either side gives an empty text instead of a sequence.
TEST_F(ColourTest, ColourOfNamesTheTableEntries) {
    kit::Kit& kit = ansi();
    const char* expected[] = {"0", "1;31", "1;32", "1;33", "1;34", "1;35", "1;36", "1;37", "0"};
    for (int i = 0; i < 9; ++i) EXPECT_EQ(kit::colour_of(kit, i), sgr(expected[i])) << i;
    EXPECT_EQ(kit::colour_of(kit, 9), "");
    EXPECT_EQ(kit::colour_of(kit, -1), "");
}

// Intensity and colour are joined by ";" and stored as entry 0 of the table. "0;1;1234567890" has
// 14 characters, so its last two are dropped.
TEST_F(ColourTest, DefaultColourFromTheHostConfiguration) {
    kit::Kit& kit = ansi();
    const struct {
        const char* intensity;
        const char* colour;
        const char* params;
    } cases[] = {
        {"1", "37", "0;1;37"},
        {"0", "37", "0;37"},
        {"0", "32", "0;32"},
        {"1 ", "37", "1 ;37"},               // only exactly "1" becomes "0;1"
        {"1", "1234567890", "0;1;12345678"}, // cut to twelve
        {"", "", ";"},
    };
    for (const auto& c : cases) {
        kit::set_default_colour(kit, c.intensity, c.colour);
        EXPECT_EQ(kit.term.colour_table[0], c.params) << c.intensity << "/" << c.colour;
        EXPECT_EQ(kit::colour_of(kit, 0), sgr(c.params));
    }
}

// The first digit is the background, the second the foreground; 8 and above add blink (5) or
// bright (1). In C9, C is 8 + 4, blink on red (5;41), and 9 is 8 + 1, bright blue (1;34).
// Foreground 7 and background 0 add nothing after the reset, so 07 is just "0". Small letters are
// refused. ":" is character 58 and is read as a letter is: A is 65 - 55 = 10, so ":" is 58 - 55 =
// 3, cyan (46).
TEST_F(ColourTest, PcboardCodes) {
    kit::Kit& kit = ansi();
    const struct {
        const char* code;
        const char* params; // nullptr: no colour at all
    } cases[] = {
        {"@X0E", "0;1;33"},
        {"@X1F", "0;1;44"},
        {"@X07", "0"},
        {"@X47", "0;41"},
        {"@X70", "0;30;47"},
        {"@XF0", "0;30;5;47"},
        {"@X8F", "0;1;5"},
        {"@XC9", "0;1;34;5;41"},
        {"@X0A", "0;1;32"},
        {"@Xzz", nullptr},
        {"@Xaf", nullptr},
        {"@XG0", nullptr},
        {"@X 7", nullptr},
        {"@X4", nullptr},
        {"@X", nullptr},
        {"", nullptr},
        // The digit reading is plain arithmetic: ":" comes out as 3.
        {"@X:7", "0;46"},
    };
    for (const auto& c : cases) {
        // A marker no code can produce, so a refused code is seen to leave the current colour
        // alone.
        kit.term.current_colour = "unchanged";
        const std::string got = kit::pcb_colour(kit, c.code);
        if (c.params) {
            EXPECT_EQ(got, sgr(c.params)) << c.code;
            EXPECT_EQ(kit.term.current_colour, got) << c.code;
        } else {
            EXPECT_EQ(got, "") << c.code;
            EXPECT_EQ(kit.term.current_colour, "unchanged") << c.code;
        }
    }
}

TEST_F(ColourTest, CodesGiveNothingWithoutAnsi) {
    kit::Kit& kit = make_kit();
    EXPECT_EQ(kit::pcb_colour(kit, "@X1F"), "");
    EXPECT_EQ(kit.term.current_colour, "");
}

TEST_F(ColourTest, X00SavesTheScreenAttributeAndXffGivesItBack) {
    kit::Kit& kit = ansi();
    // Before any @X00 the saved attribute is 0: black on black.
    EXPECT_EQ(kit::pcb_colour(kit, "@XFF"), sgr("0;30"));

    kit.os.console.screen().set_attribute(0x1E); // yellow on blue
    kit.term.current_colour = "kept";
    EXPECT_EQ(kit::pcb_colour(kit, "@X00"), "");
    EXPECT_EQ(kit.term.saved_attribute, 0x1E);
    EXPECT_EQ(kit.term.current_colour, "kept");

    // The screen is changed in between, so the next result can only come from the saved 0x1E:
    // background 1 gives 44, and foreground 14 is 8 + 6, giving 1;33.
    kit.os.console.screen().set_attribute(0x07);
    EXPECT_EQ(kit::pcb_colour(kit, "@XFF"), sgr("0;1;33;44"));
    // A blinking attribute's background reaches past 7 and comes back as blink.
    kit.os.console.screen().set_attribute(0xC7);
    kit::pcb_colour(kit, "@X00");
    // 0xC7 has background 12, which is 8 + 4: blink (5) and red (41). Foreground 7 adds nothing.
    EXPECT_EQ(kit::pcb_colour(kit, "@XFF"), sgr("0;5;41"));
}

} // namespace
} // namespace trevanti
