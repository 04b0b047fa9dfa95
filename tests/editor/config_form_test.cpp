/*
 * Drives the form that edits the TR*.CNF files, one setting to a line, and compares the file
 * written back byte for byte. The scripted keys pick a file from the list, fill in the form, save
 * with F10 and leave the list with Esc. Where a test wants to look at the form itself, it lets the
 * script run out and reads the screen as it stood then.
 */
#include "tests/editor/editor_fixture.h"
#include "toolkit/keys.h"

#include <gtest/gtest.h>

namespace trevanti::editor {
namespace {

using testing::EditorFixture;

// The first thirteen lines of a node's file. The fourteenth, the node directory, is left off so
// that each test can append its own.
constexpr const char* NODE_TWO = "INTERRUPT\r\nThe Lighthouse BBS\r\n\r\n0\r\nCD\\PCB\r\n"
                                 "WATCHDG1 ON\r\nWATCHDG1 OFF\r\nCD\\PCB\r\nPORTER HST /U\r\n"
                                 "PORTER HST /L\r\n2\r\nY\r\nN\r\n";

TEST(EditorConfigForm, WithoutConfigFilesItSignalsAndSaysSo) {
    EditorFixture f;
    f.terminal.type(" ");
    EditConfigFiles(f.ctx);
    EXPECT_EQ(f.terminal.signals(), 1);
    EXPECT_EQ(f.shown(2).substr(4, 59),
              "NO CONFIG FILES FOUND!! RUN INSTALL TO CREATE CONFIG FILES.");
    EXPECT_EQ(f.terminal.shown().cell(5, 2).attr, 0x0C);
    EXPECT_EQ(f.shown(4).substr(4, 27), "Press any key to continue: ");
    EXPECT_EQ(f.terminal.shown().cell(5, 4).attr, 0x01);
}

TEST(EditorConfigForm, AnEmptyNodeDirectoryIsAskedForAgain) {
    EditorFixture f;
    f.dir.write("TR2.CNF", std::string(NODE_TWO) + "\r\n");
    // F10 is refused while the directory is blank. The space answers the message, and the second
    // F10 saves c:\pcb2 in capitals with a closing backslash.
    f.terminal.press({toolkit::KEY_ENTER, toolkit::KEY_F10});
    f.terminal.type(" ").type("c:\\pcb2").press({toolkit::KEY_F10, toolkit::KEY_ESC});
    EditConfigFiles(f.ctx);
    EXPECT_EQ(f.dir.read("TR2.CNF"), std::string(NODE_TWO) + "C:\\PCB2\\\r\n");
}

TEST(EditorConfigForm, TheFormShowsTheFileAndLongLinesLoseTheirTails) {
    EditorFixture f;
    // Five characters longer than the field: 45 go in and 40 come back, in capitals.
    const std::string long_command(45, 'w');
    f.dir.write("TR1.CNF", "INTERRUPT\r\nBBS\r\n\r\n99999\r\n" + long_command +
                               "\r\n\r\n\r\n\r\n\r\n\r\n1\r\ny\r\nn\r\nc:\\pcb\\\r\n");
    f.terminal.press({toolkit::KEY_ENTER});
    f.terminal.press({toolkit::KEY_F10, toolkit::KEY_ESC});
    EditConfigFiles(f.ctx);
    EXPECT_EQ(f.dir.read("TR1.CNF"), "INTERRUPT\r\nBBS\r\n\r\n0\r\n" + std::string(40, 'W') +
                                         "\r\n\r\n\r\n\r\n\r\n\r\n1\r\nY\r\nN\r\nC:\\PCB\\\r\n")
        << "line 4 beyond a 16-bit number reads as 0";
}

TEST(EditorConfigForm, TitleAndLabelsStandWhereTheFormSays) {
    EditorFixture f;
    f.dir.write("TR2.CNF", std::string(NODE_TWO) + "C:\\PCB2\\\r\n");
    f.terminal.press({toolkit::KEY_ENTER});
    // The script ends while the form waits for a key, and the exception leaves the drawn form on
    // the terminal to be examined.
    EXPECT_THROW(EditConfigFiles(f.ctx), toolkit::ScriptEnded);
    const std::string title = "Edit Config File - C:\\TR2.CNF";
    // The expression gives 20 + 5 - 1 = 24, the index of column 25, since string positions start
    // at 0 and columns at 1.
    EXPECT_EQ(f.shown(1).substr((51 - 10) / 2 + 5 - 1, title.size()), title);
    // The unused part of a field is filled with the character 0xFA, a centred dot in the DOS
    // character set.
    EXPECT_EQ(f.shown(4).substr(7, 30), "BBS Name: The Lighthouse BBS\xFA\xFA");
    EXPECT_EQ(f.shown(20).substr(7, 32), "PCBoard Node Directory: C:\\PCB2\\");
    EXPECT_EQ(f.shown(23).substr(17, 42), "Enter data and press F10 to complete input");
    // The double-line corners at the top left and bottom right fix the frame at columns 5 to 75
    // and rows 2 to 22.
    EXPECT_EQ(f.terminal.shown().cell(5, 2).ch, 0xC9);
    EXPECT_EQ(f.terminal.shown().cell(75, 22).ch, 0xBC);
}

TEST(EditorConfigFormDeathTest, AFileThatCannotBeReadIsReportedAndNeverEmptied) {
    EditorFixture f;
    const std::string node = std::string(NODE_TWO) + "C:\\PCB2\\\r\n";
    f.dir.write("TR2.CNF", node);
    // The file is listed but cannot be read. Treating that as an empty file and saving it would
    // lose the node's settings, so the editor has to stop with the DOS error instead.
    f.fs.fail_reads("C:\\TR2.CNF", platform::DOS_ACCESS_DENIED);
    f.terminal.press({toolkit::KEY_ENTER, toolkit::KEY_ESC, toolkit::KEY_ESC});
    EXPECT_EXIT(EditConfigFiles(f.ctx), ::testing::ExitedWithCode(5),
                "Runtime error 5 at [0-9A-F:]+: C:.TR2.CNF: ");
    EXPECT_EQ(f.dir.read("TR2.CNF"), node);
}

} // namespace
} // namespace trevanti::editor
