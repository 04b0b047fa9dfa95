/*
 * Exercises adding, editing, packing and sorting the doors of a category. The keys first pick a
 * category from CATEGORY.DAT, whose door file name plus .DAT is the file worked on; editing then
 * picks a door as well. Doors are stored as their forms are accepted, and answering "n" to the
 * question about another one starts the pack and sort. Leaving by Esc skips that last step, so the
 * order in the file tells which way the operation ended.
 */
#include "tests/editor/editor_fixture.h"
#include "toolkit/keys.h"

#include <gtest/gtest.h>

namespace trevanti::editor {
namespace {

using testing::EditorFixture;
using testing::make_category;
using testing::make_door;

// The names in stored order, read afresh from the file, so that both sorting and dropped records
// show in one comparison.
std::vector<std::string> door_names(EditorFixture& f, std::string_view file) {
    std::vector<std::string> names;
    for (const DoorRecord& d : ReadRecords<DoorRecord>(f.ctx, file)) names.push_back(d.Name.str());
    return names;
}

TEST(EditorDoors, PackAndSortDropsTheMarkedAndSortsByName) {
    EditorFixture f;
    // Old is the only one with a capital Y and the only one dropped. The door named kept has a
    // small y and stays, and sorts last because small letters follow capitals in byte order.
    const std::vector<DoorRecord> doors = {make_door("Trivia"), make_door("Old", "Y"),
                                           make_door("Adventure"), make_door("kept", "y")};
    f.dir.write("TR957.DAT", testing::bytes(doors));
    PackAndSortDoorFile(f.ctx, "TR957");
    EXPECT_EQ(door_names(f, "TR957.DAT"),
              (std::vector<std::string>{"Adventure", "Trivia", "kept"}));
    // The backup is taken before packing and sorting, so it has all four doors in their first
    // order.
    EXPECT_EQ(f.dir.read("TR957.bak"), testing::bytes(doors));
    EXPECT_EQ(f.row(11).substr(6, 24), "Total Deleted Records: 1");
    EXPECT_EQ(f.row(17).substr(4, 23), "Sort and Pack Complete.");
}

TEST(EditorDoors, AddedDoorsStartAtTheCategoryLevelAndEndSorted) {
    EditorFixture f;
    f.categories({make_category("Games", "TR1", "N", 30)});
    // Enter picks the category, F10 stores Trivia and "y" opens a second form. Adventure is
    // entered later but has to come first in the sorted file.
    f.terminal.press({toolkit::KEY_ENTER}).type("Trivia").press({toolkit::KEY_F10}).type("y");
    f.terminal.type("Adventure").press({toolkit::KEY_F10}).type("n");
    AddDoors(f.ctx);
    const std::vector<DoorRecord> doors = ReadRecords<DoorRecord>(f.ctx, "TR1.DAT");
    ASSERT_EQ(doors.size(), 2u);
    EXPECT_EQ(doors[0].Name.view(), "Adventure");
    // Index 1 is Trivia after the sort. Its level of 30 was never typed; it comes from the
    // category.
    EXPECT_EQ(doors[1].DoorSecurity, 30);
    EXPECT_EQ(doors[1].LockPort.view(), "N");
    EXPECT_EQ(doors[1].InfoFileKind.view(), "");
    // The main menu follows at once, yet the pack screen was drawn, without a cursor.
    EXPECT_TRUE(f.shows("Packing and Sorting Door Data File"));
    EXPECT_TRUE(f.shows("Sort and Pack Complete."));
    EXPECT_FALSE(f.terminal.shown().cursor_visible);
}

TEST(EditorDoors, EscInTheAddFormLeavesEarlierDoorsUnsorted) {
    EditorFixture f;
    f.categories({make_category("Games", "TR1")});
    f.terminal.press({toolkit::KEY_ENTER}).type("Trivia").press({toolkit::KEY_F10}).type("y");
    // Esc falls in a third form, after two doors are already stored. They stay in the order of
    // entry, and the missing backup confirms that no pack ran.
    f.terminal.type("Adventure").press({toolkit::KEY_F10}).type("y").press({toolkit::KEY_ESC});
    AddDoors(f.ctx);
    EXPECT_EQ(door_names(f, "TR1.DAT"), (std::vector<std::string>{"Trivia", "Adventure"}));
    EXPECT_FALSE(f.dir.exists("TR1.bak"));
}

TEST(EditorDoors, TheAddAnotherQuestionEndsWholeAfterALongCategoryName) {
    EditorFixture f;
    // A name of 40 letters is too long for the question, which has to keep its end and the default
    // answer visible.
    f.categories({make_category(std::string(40, 'G'), "TR1")});
    f.terminal.press({toolkit::KEY_ENTER}).type("Trivia").press({toolkit::KEY_F10});
    EXPECT_THROW(AddDoors(f.ctx), toolkit::ScriptEnded);
    // The words before the name take 38 columns and "? N" takes 3, so 36 letters of the name fit
    // in the 77 columns.
    EXPECT_EQ(f.shown(2).substr(1, 77),
              "Would you like to add another door to " + std::string(36, 'G') + "? N");
}

TEST(EditorDoors, EditingUpperCasesThePathAndAddsTheBackslash) {
    EditorFixture f;
    f.categories({make_category("Games", "TR1")});
    f.dir.write("TR1.DAT", testing::bytes(std::vector{make_door("Trivia")}));
    // The first Enter picks the category, the second the door.
    f.terminal.press({toolkit::KEY_ENTER, toolkit::KEY_ENTER});
    // Fourteen tabs lead from the first field to the fifteenth, the path of the information file.
    // A field added before it in the form would change this count.
    for (int i = 1; i < 15; ++i) f.terminal.press({toolkit::KEY_TAB});
    f.terminal.type("c:\\doors\\trivia").press({toolkit::KEY_F10}).type("n");
    EditDoors(f.ctx);
    EXPECT_EQ(ReadRecords<DoorRecord>(f.ctx, "TR1.DAT")[0].InfoFilePath.view(),
              "C:\\DOORS\\TRIVIA\\");
    EXPECT_TRUE(f.shows("Would you like to edit another door? "));
    EXPECT_TRUE(f.shows("Sort and Pack Complete.")) << "the question stands on the pack screen";
}

// The Add form keeps the path as typed, macros included; "$ND$" ends in the node
// directory's own backslash, so none is added after it.
TEST(EditorDoors, TheAddFormKeepsTheCaseAndNeedsNoBackslashAfterTheNodeDirectory) {
    // The exception holds only when the macro ends the path: "$ND$Games" gets its backslash, and
    // so does a path ending in another macro such as $N$.
    for (const auto& [typed, stored] :
         {std::pair{"C:\\Node$N$", "C:\\Node$N$\\"}, std::pair{"$ND$", "$ND$"},
          std::pair{"$ND$Games", "$ND$Games\\"}}) {
        EditorFixture f;
        f.categories({make_category("Games", "TR1")});
        f.terminal.press({toolkit::KEY_ENTER}).type("Trivia");
        for (int i = 1; i < 15; ++i) f.terminal.press({toolkit::KEY_TAB});
        f.terminal.type(typed).press({toolkit::KEY_F10}).type("n");
        AddDoors(f.ctx);
        EXPECT_EQ(ReadRecords<DoorRecord>(f.ctx, "TR1.DAT")[0].InfoFilePath.view(), stored);
    }
}

TEST(EditorDoors, AMissingDoorFileSignalsAndAnEmptyOneSaysSo) {
    EditorFixture f;
    // Games has no door file at all, while Empty has one of no length. The two cases are answered
    // differently: a signal and the category list again, or a message that waits for a key.
    f.categories({make_category("Games", "TR1"), make_category("Empty", "TR2")});
    f.dir.write("TR2.DAT", "");
    f.terminal.press({toolkit::KEY_ENTER});
    // The script ends at the category list, which shows that the editor came back to it after the
    // signal.
    EXPECT_THROW(EditDoors(f.ctx), toolkit::ScriptEnded);
    EXPECT_EQ(f.terminal.signals(), 1);
    EXPECT_TRUE(f.shows("Select a category:"));
    // A second fixture gives a fresh script and screen, so that nothing shown for Games can
    // satisfy the checks for Empty.
    EditorFixture g;
    g.categories({make_category("Games", "TR1"), make_category("Empty", "TR2")});
    g.dir.write("TR2.DAT", "");
    g.terminal.press({toolkit::KEY_DOWN, toolkit::KEY_ENTER});
    EXPECT_THROW(EditDoors(g.ctx), toolkit::ScriptEnded);
    EXPECT_TRUE(g.shows("There are no doors in Empty yet."));
    EXPECT_TRUE(g.shows("Press any key to continue: "));
}

TEST(EditorDoors, AddingTheTwoHundredFiftySixthDoorIsRefused) {
    EditorFixture f;
    f.categories({make_category("Games", "TR1")});
    std::vector<DoorRecord> full;
    full.reserve(255);
    // 255 doors fill the file to its limit, so even one more has to be refused.
    for (int i = 0; i < 255; ++i) full.push_back(make_door("D" + std::to_string(i)));
    f.dir.write("TR1.DAT", testing::bytes(full));
    // Enter picks the category and the space dismisses the message; no form opens in between.
    f.terminal.press({toolkit::KEY_ENTER}).type(" ");
    AddDoors(f.ctx);
    EXPECT_TRUE(f.shows("TR1.DAT is full: the menu lists at most 255 entries."));
    EXPECT_EQ(ReadRecords<DoorRecord>(f.ctx, "TR1.DAT").size(), 255u);
}

} // namespace
} // namespace trevanti::editor
