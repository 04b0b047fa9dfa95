/*
 * Drives pick_list and pick_file with keys queued on a scripted terminal before the call, then
 * checks the result and the cells the terminal was last shown, which still hold the box after the
 * call has returned. A script without a closing key ends in ScriptEnded while the list is open.
 * The file picker test adds a temporary directory mapped to drive C.
 */
#include "platform/posix_file_system.h"
#include "tests/support/temp_dir.h"
#include "tests/toolkit/toolkit_fixture.h"
#include "toolkit/keys.h"
#include "toolkit/pick_list.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <unistd.h>

namespace trevanti::toolkit {
namespace {

std::vector<std::string> numbered(int n) {
    std::vector<std::string> names;
    for (int i = 1; i <= n; ++i) names.push_back("entry " + std::to_string(i));
    return names;
}

TEST(ToolkitPickList, KeysMoveJumpAndChoose) {
    // The jumps go by capitals: g finds the G of entries 4, 5 and 1 but passes 2 and 6, whose g is
    // small.
    const std::vector<std::string> names = {"adventure Games", "Board games",    "cards",
                                            "Games of chance", "the Great quiz", "Bingo"};
    struct Case {
        std::vector<int> keys;
        int key;
        int position;
    };
    // Up on the first entry and Down on the last stay put, while a letter's search goes round: b,
    // b, b visits 2, 6 and 2 again. Esc still reports the position reached.
    for (const Case& c :
         {Case{{KEY_ENTER}, KEY_ENTER, 1},
          Case{{KEY_DOWN, KEY_DOWN, KEY_UP, KEY_ENTER}, KEY_ENTER, 2},
          Case{{KEY_UP, KEY_ENTER}, KEY_ENTER, 1},
          Case{{KEY_END, KEY_DOWN, KEY_ENTER}, KEY_ENTER, 6},
          Case{{KEY_END, KEY_HOME, KEY_ENTER}, KEY_ENTER, 1}, Case{{'g', KEY_ENTER}, KEY_ENTER, 4},
          Case{{'g', 'g', KEY_ENTER}, KEY_ENTER, 5}, Case{{'g', 'g', 'G', KEY_ENTER}, KEY_ENTER, 1},
          Case{{'b', 'b', 'b', KEY_ENTER}, KEY_ENTER, 2}, Case{{'z', KEY_ENTER}, KEY_ENTER, 1},
          Case{{KEY_DOWN, KEY_ESC}, KEY_ESC, 2}}) {
        testing::ToolkitFixture f;
        f.terminal.press(c.keys);
        const PickResult r = pick_list(f.screen, names, PickOptions::at(5, 4));
        EXPECT_EQ(r.key, c.key);
        EXPECT_EQ(r.position, c.position);
    }
}

TEST(ToolkitPickList, ShowsTenAtATimeAndScrollsThroughAll) {
    testing::ToolkitFixture f;
    const std::vector<std::string> names = numbered(45);
    // From entry 1 the pages lead to 11 and 21 and Down to 22, which stands on the bottom row, so
    // the ten rows show 13 to 22.
    f.terminal.press({KEY_PGDN, KEY_PGDN, KEY_DOWN});
    EXPECT_THROW(pick_list(f.screen, names, PickOptions::at(8, 5)), ScriptEnded);
    // Box from (8, 5): a border row, ten entries, a border row; sized to "entry 45".
    EXPECT_EQ(f.terminal.shown().cell(8, 5).ch, 0xDA);
    // Column 8 is the left border, 9 a blank, 10 to 17 the text, 18 a blank and 19 the right
    // border.
    EXPECT_EQ(f.terminal.shown().cell(8 + 8 + 3, 16).ch, 0xD9);
    EXPECT_EQ(f.text(10, 6, 8), "entry 13");
    EXPECT_EQ(f.text(10, 15, 8), "entry 22");
    EXPECT_EQ(f.attr(10, 15), 0x4F) << "the current entry";
    EXPECT_EQ(f.terminal.shown().cell(19, 6).ch, 0x18) << "more above";
    EXPECT_EQ(f.terminal.shown().cell(19, 15).ch, 0x19) << "more below";

    testing::ToolkitFixture g;
    g.terminal.press({KEY_END, KEY_ENTER});
    EXPECT_EQ(pick_list(g.screen, names, PickOptions::at(8, 5)).position, 45);
    EXPECT_EQ(g.text(10, 15, 8), "entry 45");
    EXPECT_EQ(g.terminal.shown().cell(19, 15).ch, 0xB3) << "nothing below the last";
}

TEST(ToolkitPickList, SpaceMarksOnlyWhereMarkingIsOn) {
    for (bool marking : {true, false}) {
        testing::ToolkitFixture f;
        f.terminal.press({KEY_DOWN, KEY_SPACE, KEY_ENTER});
        PickOptions o = PickOptions::at(8, 5);
        o.marking = marking;
        const PickResult r = pick_list(f.screen, numbered(3), o);
        EXPECT_EQ(r.position, 2);
        // position counts from 1 and marked from 0, so marked[1] belongs to entry 2; it must exist
        // with marking off too.
        EXPECT_EQ(r.marked[1], marking);
    }
}

TEST(ToolkitPickList, TheBoxStaysOnTheScreen) {
    testing::ToolkitFixture f;
    f.terminal.press({KEY_END, KEY_ENTER});
    // Uncut, the box would need columns 30 to 93 and rows 20 to 27. Cut at row 25, it shows
    // entries 3 to 6 on rows 21 to 24.
    const std::vector<std::string> names = {std::string(60, 'n'), "short", "x", "y", "z", "w"};
    EXPECT_EQ(pick_list(f.screen, names, PickOptions::at(30, 20)).position, 6);
    EXPECT_EQ(f.terminal.shown().cell(80, 20).ch, 0xBF) << "cut to end at the right edge";
    EXPECT_EQ(f.terminal.shown().cell(80, 25).ch, 0xD9) << "four rows fit above the bottom";
    EXPECT_EQ(f.text(32, 24, 1), "w") << "scrolled to the last";
}

TEST(ToolkitPickList, AnEmptyListEndsAtOnceLikeEsc) {
    testing::ToolkitFixture f;
    // No key is queued, so the call has to return before it reads one, or ScriptEnded would come
    // out.
    const PickResult r = pick_list(f.screen, {}, PickOptions::at(8, 5));
    EXPECT_EQ(r.key, KEY_ESC);
    EXPECT_EQ(r.position, 0);
}

TEST(ToolkitFilePicker, ListsTheMatchingFilesAndGivesTheFullName) {
    testing::TempDir dir;
    for (const char* name : {"TR2.CNF", "TR1.CNF", "tr3.cnf", "CATEGORY.DAT"}) dir.write(name, "");
    platform::PosixFileSystem fs(platform::DriveMap::parse("C=" + dir.path()));
    char* old = ::getcwd(nullptr, 0);
    // The pattern names no directory, so the test makes the mapped one the process's current
    // directory and goes back at the end.
    ASSERT_EQ(::chdir(dir.path().c_str()), 0);
    testing::ToolkitFixture f;
    f.terminal.press({KEY_DOWN, KEY_ENTER});
    const FilePick picked = pick_file(f.screen, fs, "TR*.CNF");
    EXPECT_EQ(f.text(7, 5, 7), "TR1.CNF");
    EXPECT_EQ(f.text(7, 7, 7), "tr3.cnf");
    EXPECT_EQ(picked.code, PICK_CHOSEN);
    EXPECT_EQ(picked.full_name, "C:\\TR2.CNF");
    f.terminal.press({KEY_ESC});
    EXPECT_EQ(pick_file(f.screen, fs, "TR*.CNF").code, PICK_CANCELLED);
    EXPECT_EQ(pick_file(f.screen, fs, "TR*.XYZ").code, PICK_NO_FILES);

    // A directory named like a file is not offered: it could not be opened as one.
    std::filesystem::create_directories(dir.path() + "/TR0.CNF");
    std::filesystem::create_directories(dir.path() + "/TR9.DAT");
    // If TR0.CNF were offered, it would sort ahead of TR1.CNF and Enter would take it.
    f.terminal.press({KEY_ENTER});
    EXPECT_EQ(pick_file(f.screen, fs, "TR*.CNF").full_name, "C:\\TR1.CNF");
    EXPECT_EQ(pick_file(f.screen, fs, "TR*.DAT").code, PICK_NO_FILES);
    ASSERT_EQ(::chdir(old), 0);
    std::free(old);
}

} // namespace
} // namespace trevanti::toolkit
