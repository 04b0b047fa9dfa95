/*
 * Checks how screen_diff turns two framebuffers into runs of changed cells, each written as
 * column, row and length, with columns and rows counted from 1. A missing old screen, or one of
 * another size, makes every cell count as changed.
 */
#include "screen/screen.h"

#include <gtest/gtest.h>

#include <vector>

namespace trevanti::screen {
namespace {

TEST(ScreenDiff, OnlyTheCellsThatDifferAreSentInRuns) {
    Framebuffer shown(25);
    Framebuffer next = shown;
    EXPECT_TRUE(screen_diff(&shown, next, 25, 80).empty());

    next.cell(5, 3).ch = 'x';
    next.cell(6, 3).ch = 'y';
    next.cell(9, 3).attr = 0x1F; // a colour alone is a change
    next.cell(80, 25).ch = 'z';
    // Columns 5 and 6 join into one run of 2. Column 7 is unchanged, so column 9 starts a new run.
    EXPECT_EQ(screen_diff(&shown, next, 25, 80),
              (std::vector<CellRun>{{5, 3, 2}, {9, 3, 1}, {80, 25, 1}}));
    // The cursor is not a cell.
    Framebuffer moved = shown;
    moved.cursor_x = 40;
    EXPECT_TRUE(screen_diff(&shown, moved, 25, 80).empty());
}

TEST(ScreenDiff, NothingShownOrAnotherSizeSendsEveryCell) {
    const Framebuffer next(3);
    const std::vector<CellRun> whole = {{1, 1, 80}, {1, 2, 80}, {1, 3, 80}};
    EXPECT_EQ(screen_diff(nullptr, next, 3, 80), whole);
    const Framebuffer taller(4);
    EXPECT_EQ(screen_diff(&taller, next, 3, 80), whole);
}

TEST(ScreenDiff, ASmallerTerminalGetsOnlyWhatFits) {
    Framebuffer shown(25);
    Framebuffer next = shown;
    next.cell(70, 2).ch = 'a';
    next.cell(71, 2).ch = 'b';
    next.cell(1, 24).ch = 'c';
    // Columns 70 and 71 would be one run of 2.
    EXPECT_EQ(screen_diff(&shown, next, 23, 70), (std::vector<CellRun>{{70, 2, 1}}));
}

} // namespace
} // namespace trevanti::screen
