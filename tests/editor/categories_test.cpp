/*
 * Runs the category operations of the editor against a CATEGORY.DAT in a scratch directory and
 * checks what they leave on disk and on the screen. A test writes records through the fixture,
 * queues the keys the operation will ask for, calls it, then reads the records back. Keys must be
 * queued before the call, because the scripted terminal has no other source of input. Positions
 * passed to move, swap and delete count from 1, while the vectors read back count from 0.
 */
#include "editor/categories.h"
#include "tests/editor/editor_fixture.h"
#include "toolkit/keys.h"

#include <gtest/gtest.h>

namespace trevanti::editor {
namespace {

using testing::EditorFixture;
using testing::make_category;

// One category for each letter, with numbered door files: "ABC" gives A with TR1, B with TR2 and C
// with TR3. A record that moves can thus be told by its door file as well as its name.
std::vector<CategoryRecord> lettered(std::string_view letters) {
    std::vector<CategoryRecord> records;
    int n = 0;
    for (char c : letters)
        records.push_back(make_category(std::string(1, c), "TR" + std::to_string(++n)));
    return records;
}

// Reads the file again, so it shows what was stored and not what the operation held in memory. The
// names are joined without a separator, which stays unambiguous only while they are single letters
// or there is one record.
std::string order(EditorFixture& f) {
    std::string order;
    for (const CategoryRecord& c : ReadRecords<CategoryRecord>(f.ctx, CATEGORY_FILE))
        order += c.Name.str();
    return order;
}

platform::LocalTime at(int h, int m, int s) {
    platform::LocalTime t;
    t.hour = h, t.minute = m, t.second = s;
    return t;
}

TEST(EditorCategories, DoorFileNamesComeFromTheTimeOfDay) {
    struct Case {
        platform::LocalTime t;
        const char* name;
    };
    // The parts are joined without leading zeros: 9:05:07 becomes 9, 5, 7 and so TR957. Two digits
    // for each part give TR235959, which just fills the eight characters of a DOS base name.
    for (const Case& c : {Case{at(9, 5, 7), "TR957"}, Case{at(14, 30, 0), "TR14300"},
                          Case{at(23, 59, 59), "TR235959"}, Case{at(0, 0, 0), "TR000"}}) {
        EditorFixture f;
        f.clock.set(c.t);
        EXPECT_EQ(NewDoorFileName(f.ctx, {}), c.name);
    }
}

TEST(EditorCategories, ANewDoorFileNameIsNeverOneInUse) {
    EditorFixture f;
    // 12:03:04 gives TR1234, which is taken, so the name for 12:03:05 is expected. The existing
    // category spells it in lower case: names are compared without regard to case, as DOS file
    // names are.
    f.clock.set(at(12, 3, 4));
    // 1:23:4 gave the same name; so would the same second again.
    EXPECT_EQ(NewDoorFileName(f.ctx, {make_category("Old", "tr1234")}), "TR1235");
    EXPECT_EQ(
        NewDoorFileName(f.ctx, {make_category("Old", "TR1234"), make_category("Y", "TR1235")}),
        "TR1236");
    // No category names this file, yet its name counts as used. A new category would otherwise
    // take over the doors already in it.
    f.dir.write("TR1234.DAT", "");
    EXPECT_EQ(NewDoorFileName(f.ctx, {}), "TR1235") << "a door file left on disk";
    // The search steps through times of day, not plain numbers: after 23:59:59 comes 0:00:00,
    // hence TR000.
    f.clock.set(at(23, 59, 59));
    EXPECT_EQ(NewDoorFileName(f.ctx, {make_category("Late", "TR235959")}), "TR000")
        << "round midnight";
}

TEST(EditorCategories, MovesShiftTheRecordsBetween) {
    struct Case {
        int from, to;
        const char* order;
    };
    // Moving 2 to 4 takes B out, shifts C and D up by one and puts B in the fourth place: ACDBE.
    // The pairs cover both directions, between inner places and from end to end.
    for (const Case& c :
         {Case{2, 4, "ACDBE"}, Case{4, 2, "ADBCE"}, Case{1, 5, "BCDEA"}, Case{5, 1, "EABCD"}}) {
        EditorFixture f;
        f.categories(lettered("ABCDE"));
        MoveCategory(f.ctx, c.from, c.to);
        EXPECT_EQ(order(f), c.order);
        // The backup holds the whole file as it was before the move.
        EXPECT_EQ(f.dir.read(CATEGORY_BACKUP), testing::bytes(lettered("ABCDE")));
    }
}

TEST(EditorCategories, SwapExchangesTwoRecordsWholly) {
    EditorFixture f;
    std::vector<CategoryRecord> records = lettered("ABCD");
    // make_category gives every record level 10, so a different level on D shows whether the swap
    // carries more than the name.
    records[3].AccessLevel = 99;
    f.categories(records);
    SwapCategories(f.ctx, 2, 4);
    const std::vector<CategoryRecord> now = ReadRecords<CategoryRecord>(f.ctx, CATEGORY_FILE);
    EXPECT_EQ(order(f), "ADCB");
    EXPECT_EQ(now[1].AccessLevel, 99);
    EXPECT_EQ(now[1].DoorFile.view(), "TR4");
}

TEST(EditorCategories, DeleteErasesTheDoorFileOnlyWhenNoOtherCategoryNamesIt) {
    EditorFixture f;
    // B and C share one door file but spell it differently. The check for other users of a file
    // has to ignore case, or deleting B would take C's doors with it.
    f.categories({make_category("A", "TR1"), make_category("B", "TR2"), make_category("C", "tr2"),
                  make_category("D", "TR4")});
    f.dir.write("TR1.DAT", "doors");
    f.dir.write("TR2.DAT", "shared doors");
    DeleteCategory(f.ctx, 1);
    EXPECT_EQ(order(f), "BCD");
    EXPECT_FALSE(f.dir.exists("TR1.DAT"));
    // The positions have closed up after the first deletion, so 1 now means B.
    DeleteCategory(f.ctx, 1);
    EXPECT_EQ(order(f), "CD");
    EXPECT_TRUE(f.dir.exists("TR2.DAT")) << "C still names it";
    // TR4.DAT was never written; deleting a category has to succeed without a door file to erase.
    DeleteCategory(f.ctx, 2); // D never got a door file
    EXPECT_EQ(order(f), "C");
    // C was the last to name TR2.DAT, so now the file goes too, and CATEGORY.DAT is left with no
    // bytes.
    DeleteCategory(f.ctx, 1);
    EXPECT_EQ(f.dir.read(CATEGORY_FILE), "");
    EXPECT_FALSE(f.dir.exists("TR2.DAT"));
    // Each deletion renews the backup, so it holds only the state before the last one, the single
    // record C.
    EXPECT_EQ(f.dir.read(CATEGORY_BACKUP), testing::bytes(std::vector{make_category("C", "tr2")}));
}

TEST(EditorCategories, SortIsByByteOrderAndShowsItsProgress) {
    EditorFixture f;
    std::vector<CategoryRecord> records;
    // Capitals have lower byte values than small letters, so Beta comes before alpha. B comes
    // before Beta because it is a prefix of it, and the repeated Alpha must survive twice.
    for (const char* name : {"beta", "Alpha", "alpha", "Beta", "B", "Alpha"})
        records.push_back(make_category(name, "TR1"));
    f.categories(records);
    // Answers the "Press any key" at the end of the sort; without it the script would run out
    // there.
    f.terminal.type(" ");
    SortCategoryFile(f.ctx);
    std::vector<std::string> names;
    for (const CategoryRecord& c : ReadRecords<CategoryRecord>(f.ctx, CATEGORY_FILE))
        names.push_back(c.Name.str());
    EXPECT_EQ(names, (std::vector<std::string>{"Alpha", "Alpha", "B", "Beta", "alpha", "beta"}));
    EXPECT_EQ(f.shown(3).substr(4, 24), "Sorting Category File...");
    EXPECT_EQ(f.shown(6).substr(6, 15), "Record Number: ");
    EXPECT_EQ(f.shown(9).substr(4, 41), "Sort Complete. Press any key to continue.");
    EXPECT_FALSE(f.dir.exists(CATEGORY_BACKUP)) << "the sort makes no backup";

    // With a single record there is nothing to exchange, but the closing message and its key are
    // still expected.
    EditorFixture one;
    one.categories({make_category("Only", "TR1")});
    one.terminal.type(" ");
    SortCategoryFile(one.ctx);
    EXPECT_EQ(one.dir.read(CATEGORY_FILE),
              testing::bytes(std::vector{make_category("Only", "TR1")}));
    EXPECT_TRUE(one.shows("Sort Complete."));
}

// The main menu follows the pack at once; the pack screen is drawn all the same, and no
// cursor stands on it.
TEST(EditorCategories, EditingEndsOnTheDrawnPackScreen) {
    EditorFixture f;
    f.categories({make_category("Games", "TR1", "N"), make_category("Old", "TR2", "Y")});
    // Enter opens the first category, F10 accepts the form unchanged, and "n" ends the editing,
    // which sets off the pack.
    f.terminal.press({toolkit::KEY_ENTER, toolkit::KEY_F10}).type("n");
    EditCategories(f.ctx);
    EXPECT_EQ(order(f), "Games");
    EXPECT_EQ(f.shown(6).substr(4, 26), "Packing Category Data File");
    EXPECT_EQ(f.shown(11).substr(6, 24), "Total Deleted Records: 1");
    EXPECT_EQ(f.shown(13).substr(4, 14), "Pack Complete.");
    EXPECT_FALSE(f.terminal.shown().cursor_visible);
}

TEST(EditorCategories, PackDropsOnlyAnUpperCaseYAndCountsThem) {
    EditorFixture f;
    // Four records, two of them marked with a capital Y. B carries a small y, which does not count
    // as a mark, so B and D stay.
    f.categories({make_category("A", "TR1", "Y"), make_category("B", "TR2", "y"),
                  make_category("C", "TR3", "Y"), make_category("D", "TR4", "N")});
    PackCategoryFile(f.ctx);
    EXPECT_EQ(order(f), "BD");
    // Packing is called directly here, so the rows are read from the framebuffer and not from what
    // the terminal last showed.
    EXPECT_EQ(f.row(11).substr(6, 24), "Total Deleted Records: 2");
    EXPECT_EQ(f.row(13).substr(4, 14), "Pack Complete.");
    EXPECT_EQ(ReadRecords<CategoryRecord>(f.ctx, CATEGORY_BACKUP).size(), 4u);
}

TEST(EditorCategories, AddingTheTwoHundredFiftySixthCategoryIsRefused) {
    EditorFixture f;
    std::vector<CategoryRecord> full;
    full.reserve(255);
    // Fills the file exactly to the limit of 255, so the very next category is the one refused.
    for (int i = 0; i < 255; ++i)
        full.push_back(make_category("C" + std::to_string(i), "TR" + std::to_string(i)));
    f.categories(full);
    // Dismisses the message. No form is filled in, and the file must still hold 255 records
    // afterwards.
    f.terminal.type(" ");
    AddCategories(f.ctx);
    EXPECT_TRUE(f.shows("CATEGORY.DAT is full: the menu lists at most 255 entries."));
    EXPECT_EQ(f.terminal.signals(), 1);
    EXPECT_EQ(ReadRecords<CategoryRecord>(f.ctx, CATEGORY_FILE).size(), 255u);
}

TEST(EditorCategories, EditingReachesEveryCategoryOfALongFileAndThenPacks) {
    EditorFixture f;
    std::vector<CategoryRecord> many;
    for (int i = 1; i <= 45; ++i)
        many.push_back(make_category("C" + std::to_string(i), "TR" + std::to_string(i)));
    // A deleted first record proves that the pack ran: 45 records become 44, and the edited last
    // one moves from index 44 to 43.
    many[0].Deleted = "Y";
    f.categories(many);
    // End jumps to the last category, beyond what one screen of 25 rows can list, and Enter opens
    // it.
    f.terminal.press({toolkit::KEY_END, toolkit::KEY_ENTER});
    // End puts the cursor behind "C45" so that x is appended. Two tabs then lead to the access
    // level, where the typed 200 replaces the 10.
    f.terminal.press({toolkit::KEY_END}).type("x").press({toolkit::KEY_TAB, toolkit::KEY_TAB});
    f.terminal.type("200").press({toolkit::KEY_F10}).type("n");
    EditCategories(f.ctx);
    const std::vector<CategoryRecord> now = ReadRecords<CategoryRecord>(f.ctx, CATEGORY_FILE);
    ASSERT_EQ(now.size(), 44u) << "packed";
    EXPECT_EQ(now.back().Name.view(), "C45x");
    EXPECT_EQ(now.back().AccessLevel, 200);
}

TEST(EditorCategories, EditingTheNameKeepsALevelBeyondTheFormsRange) {
    EditorFixture f;
    // The level of 300 is never touched in the form. Saving a change to the name must write it
    // back as it was, not limited or reset.
    f.categories({make_category("Sysop", "TR1", "N", 300)});
    f.terminal.press({toolkit::KEY_ENTER, toolkit::KEY_END}).type("s");
    f.terminal.press({toolkit::KEY_F10}).type("n");
    EditCategories(f.ctx);
    const std::vector<CategoryRecord> now = ReadRecords<CategoryRecord>(f.ctx, CATEGORY_FILE);
    EXPECT_EQ(now[0].Name.view(), "Sysops");
    EXPECT_EQ(now[0].AccessLevel, 300) << "not opened to every caller";
}

TEST(EditorCategories, EscInTheEditFormLeavesWithoutAPack) {
    EditorFixture f;
    // A is marked deleted, so a pack would drop it. Unchanged bytes therefore prove both that the
    // typed name was discarded and that no pack took place.
    const std::vector<CategoryRecord> records = {make_category("A", "TR1", "Y"),
                                                 make_category("B", "TR2")};
    f.categories(records);
    f.terminal.press({toolkit::KEY_ENTER}).type("changed").press({toolkit::KEY_ESC});
    EditCategories(f.ctx);
    EXPECT_EQ(f.dir.read(CATEGORY_FILE), testing::bytes(records));
    EXPECT_FALSE(f.dir.exists(CATEGORY_BACKUP));
}

TEST(EditorCategoriesDeathTest, AFullDiskLeavesTheOldFileAndReportsItsName) {
    EditorFixture f;
    f.categories(lettered("ABCDE"));
    // Writes to this file now fail past the limit, as on a full disk, while the five records are
    // being written back.
    f.fs.limit_writes(CATEGORY_FILE, 100);
    EXPECT_EXIT(MoveCategory(f.ctx, 1, 5), ::testing::ExitedWithCode(101),
                "Runtime error 101 at [0-9A-F:]+: CATEGORY.DAT: Disk write error");
    // The death test runs the move in a child process but on the same directory, so the parent
    // sees what the child left on disk.
    EXPECT_EQ(f.dir.read(CATEGORY_FILE), testing::bytes(lettered("ABCDE")));
}

} // namespace
} // namespace trevanti::editor
