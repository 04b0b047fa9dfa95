/*
 * Checks the screen's drawing by reading cells back from its framebuffer, and its link to the
 * terminal. Writes change the framebuffer first; the terminal has them by the time a key has been
 * read.
 */
#include "tests/toolkit/toolkit_fixture.h"

#include <gtest/gtest.h>

namespace trevanti::toolkit {
namespace {

TEST(ToolkitScreen, WritesAtPositionInColoursAndCutsAtTheRightEdge) {
    testing::ToolkitFixture f;
    f.screen.write(78, 3, "ABCDE", 14, 1);
    EXPECT_EQ(f.now(3).substr(77), "ABC");
    // The background is the high half of the attribute and the foreground the low half: 1 and 14
    // give 0x1E.
    EXPECT_EQ(f.screen.framebuffer().cell(78, 3).attr, 0x1E);
    f.screen.write_centred(5, "1234", 15, 0);
    // Four characters in 80 columns leave 38 on either side, so the text begins at index 38,
    // column 39.
    EXPECT_EQ(f.now(5).substr(38, 4), "1234");
}

TEST(ToolkitScreen, FilledBoxesHaveTheirBordersAndStyleSevenItsShadow) {
    struct Case {
        BorderStyle style;
        std::uint8_t corner;
        std::uint8_t edge;
    };
    for (const Case c :
         {Case{BorderStyle::SingleLine, 0xDA, 0xC4}, Case{BorderStyle::DoubleLine, 0xC9, 0xCD},
          Case{BorderStyle::DoubleShadow, 0xC9, 0xCD}}) {
        testing::ToolkitFixture f;
        // The x's make visible which cells the box clears or shades and which it leaves alone,
        // around columns 5 to 20 and rows 2 to 8.
        f.screen.write(1, 1, std::string(80, 'x'), 7, 0);
        for (int y = 2; y <= 9; ++y) f.screen.write(1, y, std::string(80, 'x'), 7, 0);
        f.screen.box(5, 2, 20, 8, c.style, 14, 1);
        const auto& fb = f.screen.framebuffer();
        EXPECT_EQ(fb.cell(5, 2).ch, c.corner);
        EXPECT_EQ(fb.cell(6, 2).ch, c.edge);
        EXPECT_EQ(fb.cell(10, 5).ch, ' ') << "the inside is cleared";
        EXPECT_EQ(fb.cell(10, 5).attr, 0x1E);
        const bool shadow = c.style == BorderStyle::DoubleShadow;
        // Comparing with the flag checks both ways: the shadow is there for its style and absent
        // for the other two.
        EXPECT_EQ(fb.cell(4, 3).attr == 0x00, shadow) << "left edge";
        EXPECT_EQ(fb.cell(10, 9).attr == 0x00, shadow) << "bottom edge";
        EXPECT_EQ(fb.cell(4, 2).ch, 'x') << "the shadow starts a row below the top";
        EXPECT_EQ(fb.cell(21, 9).ch, 'x') << "and stops short of the right edge";
    }
}

TEST(ToolkitScreen, KeysAreReadFromTheTerminalAfterTheScreenIsShown) {
    testing::ToolkitFixture f;
    f.terminal.type("a");
    f.screen.write(1, 1, "shown", 7, 0);
    EXPECT_EQ(f.screen.read_key(), 'a');
    EXPECT_EQ(f.text(1, 1, 5), "shown");
    f.screen.signal();
    EXPECT_EQ(f.terminal.signals(), 1);
    // The script held a single key, so a second read finds none.
    EXPECT_THROW(f.screen.read_key(), ScriptEnded);
}

} // namespace
} // namespace trevanti::toolkit
