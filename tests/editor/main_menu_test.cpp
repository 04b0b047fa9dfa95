/*
 * Runs the whole editor from its main menu and checks how entries are chosen and how it quits.
 */
#include "tests/editor/editor_fixture.h"
#include "toolkit/keys.h"
#include "toolkit/pop_up_menu.h"

#include <gtest/gtest.h>

namespace trevanti::editor {
namespace {

using testing::EditorFixture;

TEST(EditorMainMenu, ADigitRunsItsEntryAtOnceAndTheMenuOpensOnItAgain) {
    EditorFixture f;
    // Add Door Data returns at once without CATEGORY.DAT.
    f.terminal.type("5");
    f.terminal.press({toolkit::KEY_ESC});
    RunEditor(f.ctx);
    EXPECT_TRUE(f.ctx.quit);
    EXPECT_EQ(f.ctx.current_choice, 5);
    const toolkit::MenuBox box = toolkit::menu_box(MainMenuDescription());
    // The first entry stands at y1 + 4, so the fifth is four rows lower. Character 0x10 is the
    // pointer that marks the chosen entry.
    EXPECT_EQ(f.terminal.shown().cell(box.x1 + 2, box.y1 + 4 + 4).ch, 0x10)
        << "entry 5 highlighted when the menu came back";
    // The framebuffer is already cleared here, while the terminal still holds the menu it showed
    // last.
    for (int y = 1; y <= 25; ++y) EXPECT_EQ(f.row(y), std::string(80, ' ')) << "cleared to quit";
}

TEST(EditorMainMenu, TheLastEntryQuitsLikeEsc) {
    EditorFixture f;
    // End moves to the last entry, so the test does not depend on how many there are.
    f.terminal.press({toolkit::KEY_END, toolkit::KEY_ENTER});
    RunEditor(f.ctx);
    EXPECT_TRUE(f.ctx.quit);
    EXPECT_EQ(MainMenuDescription().entries.back(), "   Quit to DOS");
    EXPECT_EQ(MainMenuDescription().entries.front(), "   Edit Configuration Files");
}

} // namespace
} // namespace trevanti::editor
