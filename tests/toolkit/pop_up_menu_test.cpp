/*
 * Runs show_menu on a scripted terminal and checks its return code, the choice it leaves in the
 * caller's variable and the cells it drew. The choice goes in as the starting entry and comes out
 * as the final one. Positions are taken relative to menu_box, which gives the box for the same
 * description.
 */
#include "tests/toolkit/toolkit_fixture.h"
#include "toolkit/keys.h"
#include "toolkit/pop_up_menu.h"

#include <gtest/gtest.h>

namespace trevanti::toolkit {
namespace {

MenuDescription three_entries() {
    MenuDescription m;
    m.heading1 = "A Heading";
    m.heading2 = "(sub)";
    m.entries = {"   First", "   Second", "   Third"};
    return m;
}

TEST(ToolkitMenu, KeysMoveWrapAndChoose) {
    struct Case {
        std::vector<int> keys;
        int start;
        int code;
        int choice;
    };
    // Down from 3 wraps to 1 and Up from 1 to 3. A digit chooses without Enter, but only if such
    // an entry exists: '4' is passed over like 'x' and F10. After Esc the choice is still 1,
    // although Down had moved the pointer.
    for (const Case& c :
         {Case{{KEY_ENTER}, 2, MENU_CHOSEN, 2}, Case{{KEY_DOWN, KEY_ENTER}, 3, MENU_CHOSEN, 1},
          Case{{KEY_UP, KEY_ENTER}, 1, MENU_CHOSEN, 3},
          Case{{KEY_END, KEY_UP, KEY_ENTER}, 1, MENU_CHOSEN, 2},
          Case{{KEY_END, KEY_HOME, KEY_ENTER}, 2, MENU_CHOSEN, 1}, Case{{'3'}, 1, MENU_CHOSEN, 3},
          Case{{'4', 'x', KEY_F10, '2'}, 1, MENU_CHOSEN, 2},
          Case{{KEY_DOWN, KEY_ESC}, 1, MENU_ESC, 1}}) {
        testing::ToolkitFixture f;
        int choice = c.start;
        f.terminal.press(c.keys);
        EXPECT_EQ(show_menu(f.screen, three_entries(), choice), c.code);
        EXPECT_EQ(choice, c.choice);
        // Shows that the ignored keys were read too, and that the menu did not end before the last
        // key.
        EXPECT_EQ(f.terminal.keys_left(), 0u);
    }
}

TEST(ToolkitMenu, CentredBoxWithHeadingsPointerAndColours) {
    testing::ToolkitFixture f;
    f.screen.write(1, 1, "background", 7, 0);
    // Each row is filled so that a cell the menu failed to put back would show in the comparison
    // at the end.
    for (int y = 2; y <= 25; ++y) f.screen.write(1, y, std::string(80, '.'), 7, 0);
    const screen::Framebuffer before = f.screen.save();
    int choice = 2;
    f.terminal.press({KEY_ENTER});
    show_menu(f.screen, three_entries(), choice);
    const MenuBox box = menu_box(three_entries());
    // "1 " plus the longest entry plus two gives the content width, 4 more the box.
    EXPECT_EQ(box.x2 - box.x1 + 1, 17);
    EXPECT_EQ(box.y2 - box.y1 + 1, 9);
    // 17 columns of 80 leave 31 on the left and 32 on the right; 9 rows of 25 leave 8 above and 8
    // below.
    EXPECT_EQ(box.x1, 32);
    EXPECT_EQ(box.y1, 9);
    EXPECT_EQ(f.terminal.shown().cell(box.x1, box.y1).ch, 0xC9);
    EXPECT_EQ(f.attr(box.x1, box.y1), 0x1C) << "border 12 on 1";
    EXPECT_NE(f.text(box.x1 + 1, box.y1 + 1, 15).find("A Heading"), std::string::npos);
    EXPECT_EQ(f.attr(box.x1 + 4, box.y1 + 1), 0x1F) << "headings 15 on 1";
    EXPECT_EQ(f.text(box.x1 + 2, box.y1 + 4, 11), " 1    First");
    EXPECT_EQ(f.attr(box.x1 + 3, box.y1 + 4), 0x17) << "entries 7 on 1";
    // The literal is split because a hex escape takes in all the hex digits after it: unsplit, the
    // 2 would become part of the pointer character's code.
    EXPECT_EQ(f.text(box.x1 + 2, box.y1 + 5, 12), "\x10"
                                                  "2    Second");
    EXPECT_EQ(f.attr(box.x1 + 3, box.y1 + 5), 0x4F) << "the choice 15 on 4";
    EXPECT_EQ(f.attr(box.x1 - 1, box.y1 + 3), 0x00) << "shadow";
    EXPECT_TRUE(f.screen.framebuffer() == before) << "the background comes back";
}

TEST(ToolkitMenu, MonochromeColours) {
    testing::ToolkitFixture f(false);
    int choice = 1;
    f.terminal.press({KEY_ENTER});
    show_menu(f.screen, three_entries(), choice);
    const MenuBox box = menu_box(three_entries());
    // Without colour the choice differs from the other entries by brightness alone, 15 against 7
    // on the same black.
    EXPECT_EQ(f.attr(box.x1, box.y1), 0x0F);
    EXPECT_EQ(f.attr(box.x1 + 3, box.y1 + 5), 0x07);
    EXPECT_EQ(f.attr(box.x1 + 3, box.y1 + 4), 0x0F);
}

} // namespace
} // namespace trevanti::toolkit
