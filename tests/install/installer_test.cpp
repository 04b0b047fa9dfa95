// The installer's screen on a scripted terminal, in a scratch system mapped as drive C:
// C:\TREV (the product directory, where it runs), C:\PCB and C:\PCB2 (two nodes).
#include "install/installer.h"
#include "platform/posix_file_system.h"
#include "tests/support/temp_dir.h"
#include "tests/toolkit/toolkit_fixture.h"
#include "toolkit/keys.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

namespace trevanti::installer {
namespace {

using testing::TempDir;
using toolkit::KEY_ESC;
using toolkit::ScriptEnded;

constexpr const char* ERASE_40 = "\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b"
                                 "\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b";

// A row of the screen without its trailing blanks.
std::string row_of(const toolkit::ScriptedTerminal& t, int y) {
    std::string text = t.shown().row_text(y);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

std::string dots(int n) {
    return std::string(static_cast<std::size_t>(n), '\xFA');
}

// The installer run as install runs it, its progress not looked at.
InstallOutcome run_installer(toolkit::Screen& screen, platform::FileSystem& fs) {
    InstallProgress progress;
    return RunInstaller(screen, fs, progress);
}

class Installer : public ::testing::Test {
  protected:
    Installer() : fs(platform::DriveMap::parse("C=" + dir.path())) {
        dir.write("TREV/CATEGORY.DAT", "");
        dir.write("PCB/PCBOARD.SYS", "");
        std::filesystem::create_directories(dir.path() + "/PCB2"); // empty, yet there
        EXPECT_EQ(::chdir((dir.path() + "/TREV").c_str()), 0);
        before = files();
    }
    // Every file and directory of the scratch system.
    std::set<std::string> files() const {
        std::set<std::string> names;
        for (const auto& e : std::filesystem::recursive_directory_iterator(dir.path()))
            names.insert(std::filesystem::relative(e.path(), dir.path()).string());
        return names;
    }
    InstallOutcome run() { return run_installer(f.screen, fs); }
    // Types name, product directory, node count, Goodbye, stacking and the confirmation.
    void answer_questions(const std::string& nodes = "\r") {
        f.terminal.type("My BBS\r").type("\r").type(nodes).type("\r").type("n").type("y");
    }
    std::string row(int y) const { return row_of(f.terminal, y); }

    TempDir dir;
    platform::PosixFileSystem fs;
    testing::ToolkitFixture f;
    std::set<std::string> before;
};

TEST_F(Installer, AcceptingTheDefaultsWithOneNodeWritesBothFilesAndSaysSo) {
    answer_questions();
    f.terminal.type("\\pcb\r").type("\r");
    EXPECT_EQ(run(), InstallOutcome::Created);
    EXPECT_EQ(f.terminal.keys_left(), 0u);
    EXPECT_EQ(dir.read("TREV/TR1.CNF"),
              "INTERRUPT\r\nMy BBS\r\n\r\n0\r\nCD\\PCB\r\nWATCHDG1 ON\r\nWATCHDG1 OFF\r\n"
              "CD\\PCB\r\nPORTER HST /U\r\nPORTER HST /L\r\n1\r\nY\r\nN\r\n\\PCB\\\r\n");
    const std::string batch = dir.read("PCB/TREVNTI");
    EXPECT_EQ(batch.substr(0, batch.find("IF EXIST")),
              "@ECHO OFF\r\nSET TREVNTI=\r\n:BEGIN\r\nC:\r\nCD\\TREV\r\n");
    EXPECT_EQ(batch.substr(batch.size() - 7), "BOARD\r\n");

    // The screen as it is left: title, the answers in their places, the closing lines.
    const std::string title =
        "\xCD\xCD Trevanti Config File Installation Utility (02-01-91) \xCD\xCD";
    EXPECT_EQ(row(2), std::string(11, ' ') + title);
    EXPECT_EQ(f.attr(12, 2), toolkit::attribute(14, 0));
    EXPECT_EQ(row(5), "    Enter your BBS name: My BBS" + dots(44));
    EXPECT_EQ(f.attr(5, 5), toolkit::attribute(15, 0));
    EXPECT_EQ(f.attr(26, 5), toolkit::attribute(0, 7));
    EXPECT_EQ(row(7), "");
    EXPECT_EQ(row(9), "");
    EXPECT_EQ(row(11), "    Path of your Trevanti directory: C:\\TREV" + dots(33));
    EXPECT_EQ(row(13), "    How many BBS nodes are you running? 1" + dots(1));
    EXPECT_EQ(row(15), "    Would you like to enable the Goodbye option from Trevanti? Y");
    EXPECT_EQ(row(16), "    Would you like to enable internal command stacking? N");
    EXPECT_EQ(row(18), std::string(18, ' ') + CREATED_LINE);
    EXPECT_EQ(row(19), std::string(20, ' ') + USE_TRCONFIG_LINE);
    EXPECT_EQ(f.attr(19, 18), toolkit::attribute(3, 0));
    EXPECT_EQ(f.terminal.shown().cursor_x, 1);
    EXPECT_EQ(f.terminal.shown().cursor_y, 21);
}

TEST_F(Installer, EscAtEachQuestionBeforeTheConfirmationAndNoThereWriteNothing) {
    const std::vector<std::string> answers = {"My BBS\r", "\r", "\r", "\r", "\r"};
    for (std::size_t esc_at = 0; esc_at <= answers.size(); ++esc_at) {
        testing::ToolkitFixture g;
        for (std::size_t i = 0; i < esc_at; ++i) g.terminal.type(answers[i]);
        g.terminal.press({KEY_ESC});
        EXPECT_EQ(run_installer(g.screen, fs), InstallOutcome::Left)
            << "Esc at question " << esc_at + 1;
        EXPECT_EQ(g.terminal.keys_left(), 0u);
        EXPECT_EQ(files(), before) << "Esc at question " << esc_at + 1;
    }
    for (const char* no : {"n", "N", "\r"}) { // the confirmation's default is No
        testing::ToolkitFixture g;
        for (const std::string& a : answers) g.terminal.type(a);
        g.terminal.type(no);
        EXPECT_EQ(run_installer(g.screen, fs), InstallOutcome::Left);
        EXPECT_EQ(files(), before);
        EXPECT_EQ(row_of(g.terminal, 18).substr(0, 58),
                  "All existing config files and batch files will be deleted!");
    }
}

TEST_F(Installer, ANodeCountOfZeroOrLettersGetsItsMessageAndIsAskedAgain) {
    const struct {
        const char* typed;
        const char* message;
    } cases[] = {
        {"0\r", "Error value must be in the range 1 to 1000 - press any key to resume"},
        {"abc\r", "Invalid number - press any key to resume"},
        {"-5\r", "Error value must be in the range 1 to 1000 - press any key to resume"},
    };
    for (const auto& c : cases) {
        testing::ToolkitFixture g;
        g.terminal.type("My BBS\r").type("\r").type(c.typed);
        EXPECT_THROW(run_installer(g.screen, fs), ScriptEnded); // waiting on the message
        const std::string below = row_of(g.terminal, 14);
        const std::size_t at = (80 - std::string(c.message).size()) / 2;
        EXPECT_EQ(below, std::string(at, ' ') + c.message) << c.typed;
    }
    // After the message the question comes again; three nodes get BOARD, BOARD2, BOARD3.
    dir.write("PCB3/USERS", "");
    answer_questions(std::string("0\r") + " " + "abc\r" + " " + "3\r");
    f.terminal.type("\\PCB\r\r").type("\\PCB2\r\r").type("\\PCB3\r\r");
    EXPECT_EQ(run(), InstallOutcome::Created);
    EXPECT_EQ(row(14), "");
    for (const char* name : {"PCB/TREVNTI", "PCB2/TREVNTI", "PCB3/TREVNTI"}) {
        const std::string batch = dir.read(name);
        EXPECT_EQ(batch.substr(batch.rfind("\r\n", batch.size() - 3) + 2),
                  std::string(name) == "PCB/TREVNTI"    ? "BOARD\r\n"
                  : std::string(name) == "PCB2/TREVNTI" ? "BOARD2\r\n"
                                                        : "BOARD3\r\n");
    }
    EXPECT_TRUE(dir.exists("TREV/TR3.CNF"));
}

// Row 24 as a refusal leaves it while it waits for its key: the text centred.
std::string centred(const std::string& text) {
    return std::string((80 - text.size()) / 2, ' ') + text;
}

TEST_F(Installer, AMissingPcboardDirectoryIsAskedAgainSayingWhy) {
    const struct {
        const char* typed;
        const char* told; // on row 24 until a key is pressed; "" for nothing
    } cases[] = {
        {"C:\\NOPE\r", "C:\\NOPE does not exist - press any key"},
        {"C:\\PCB\\PCBOARD.SYS\\X\r", "C:\\PCB\\PCBOARD.SYS\\X does not exist - press any key"},
        {"c:\\pcb\\pcboard.sys\r", "C:\\PCB\\PCBOARD.SYS does not exist - press any key"},
        {"C:\\MY DIR\r", "A directory for a DOS batch cannot hold blanks - press any key"},
        {"\r", ""}, // names no directory: simply asked again
    };
    std::filesystem::create_directories(dir.path() + "/MY DIR"); // there, yet unusable
    before = files();
    for (const auto& c : cases) {
        testing::ToolkitFixture g;
        g.terminal.type("My BBS\r\r\r\rny").type(c.typed);
        EXPECT_THROW(run_installer(g.screen, fs), ScriptEnded) << c.typed;
        EXPECT_EQ(row_of(g.terminal, 24), *c.told ? centred(c.told) : "") << c.typed;
        for (const int y : {19, 20, 21, 22, 23, 25})
            EXPECT_EQ(row_of(g.terminal, y), "") << c.typed;
        EXPECT_EQ(files(), before) << c.typed;
    }
    // Run from a directory so deep that a relative answer would not fit TR1.CNF's line 14.
    const std::string deep = "/" + std::string(70, 'D');
    dir.write("TREV" + deep + "/PCB/USERS", "");
    ASSERT_EQ(::chdir((dir.path() + "/TREV" + deep).c_str()), 0);
    testing::ToolkitFixture g;
    g.terminal.type("My BBS\r\r\r\rny").type("PCB\r");
    EXPECT_THROW(run_installer(g.screen, fs), ScriptEnded);
    EXPECT_EQ(row_of(g.terminal, 18), "    PCBoard Directory for Node 1: " + dots(40));
    ASSERT_EQ(::chdir((dir.path() + "/TREV").c_str()), 0);

    // Any key takes the refusal away, and the question comes back empty.
    answer_questions();
    f.terminal.type("C:\\NOPE\r").type("x").type("\r").type("C:\\MY DIR\r").type(" ");
    f.terminal.type("c:\\pcb2\r").type("\r");
    EXPECT_EQ(run(), InstallOutcome::Created);
    EXPECT_EQ(row(24), "");
    EXPECT_TRUE(dir.exists("PCB2/TREVNTI")); // an empty directory counts as there
    EXPECT_FALSE(dir.exists("NOPE"));
    EXPECT_NE(dir.read("TREV/TR1.CNF").find("\r\nC:\\PCB2\\\r\n"), std::string::npos);
}

// The node batch changes to the product directory before it starts the menu there, so one
// that is not there (a typo, or a drive the map does not have) is asked for again.
TEST_F(Installer, AProductDirectoryThatIsNotThereIsAskedAgainSayingWhy) {
    std::filesystem::create_directories(dir.path() + "/MY TREV");
    const struct {
        const char* typed;
        const char* told;
    } cases[] = {
        {"C:\\NOPE\r", "C:\\NOPE does not exist - press any key"},
        {"D:\\TREV\r", "D:\\TREV does not exist - press any key"},
        {"C:\\PCB\\PCBOARD.SYS\r", "C:\\PCB\\PCBOARD.SYS does not exist - press any key"},
        {"C:\\MY TREV\r", "A directory for a DOS batch cannot hold blanks - press any key"},
    };
    for (const auto& c : cases) {
        testing::ToolkitFixture g;
        g.terminal.type("My BBS\r").type(ERASE_40).type(c.typed);
        EXPECT_THROW(run_installer(g.screen, fs), ScriptEnded) << c.typed;
        EXPECT_EQ(row_of(g.terminal, 24), centred(c.told)) << c.typed;
        EXPECT_EQ(row_of(g.terminal, 13), "") << c.typed;
    }
    // After the refusal's key the current directory is offered again.
    f.terminal.type("My BBS\r").type(ERASE_40).type("C:\\NOPE\r").type("x");
    f.terminal.type(ERASE_40).type("\\pcb2\r\r\r\ry").type("\\PCB\r\r");
    EXPECT_EQ(run(), InstallOutcome::Created);
    EXPECT_NE(dir.read("PCB/TREVNTI").find("\r\nC:\r\nCD\\PCB2\r\n"), std::string::npos);
}

TEST_F(Installer, EscAtALaterNodeKeepsTheEarlierNodesFiles) {
    answer_questions("2\r");
    f.terminal.type("C:\\PCB\r\r");
    f.terminal.type("C:\\PCB2\r").press({KEY_ESC}); // at the board batch question of node 2
    EXPECT_EQ(run(), InstallOutcome::Stopped);
    EXPECT_TRUE(dir.exists("TREV/TR1.CNF"));
    EXPECT_TRUE(dir.exists("PCB/TREVNTI"));
    EXPECT_FALSE(dir.exists("TREV/TR2.CNF"));
    EXPECT_FALSE(dir.exists("PCB2/TREVNTI"));
    EXPECT_EQ(row(18).find(CREATED_LINE), std::string::npos);
}

TEST_F(Installer, AFileThatCannotBeWrittenStopsWithTheReportNamingIt) {
    std::filesystem::create_directories(dir.path() + "/PCB/TREVNTI"); // a directory of that name
    answer_questions();
    f.terminal.type("\\PCB\r\r");
    EXPECT_EXIT(run(), ::testing::ExitedWithCode(5),
                "Runtime error 5 at [0-9A-F]+:[0-9A-F]+: \\\\PCB\\\\TREVNTI: ");
}

TEST_F(Installer, ADefaultLongerThanTheFieldIsTakenWholeWhenKept) {
    const std::string deep = "TREV/" + std::string(45, 'D');
    dir.write(deep + "/CATEGORY.DAT", "");
    ASSERT_EQ(::chdir((dir.path() + "/" + deep).c_str()), 0);
    answer_questions();
    f.terminal.type("\\PCB\r\r");
    EXPECT_EQ(run(), InstallOutcome::Created);
    EXPECT_EQ(row(11), "    Path of your Trevanti directory: C:\\TREV\\" + std::string(32, 'D'))
        << "the field shows what fits";
    const std::string batch = dir.read("PCB/TREVNTI");
    EXPECT_NE(batch.find("\r\nCD\\TREV\\" + std::string(45, 'D') + "\r\n"), std::string::npos)
        << batch;
}

TEST_F(Installer, ARelativeProductDirectoryIsCompletedInTheBatchFile) {
    f.terminal.type("My BBS\r").type(ERASE_40).type("..\\doors\\trev\r").type("\r\r\ry");
    f.terminal.type("..\\pcb\r\r");
    dir.write("DOORS/TREV/.keep", "");
    EXPECT_EQ(run(), InstallOutcome::Created);
    EXPECT_EQ(row(11), "    Path of your Trevanti directory: ..\\DOORS\\TREV" + dots(27));
    const std::string batch = dir.read("PCB/TREVNTI");
    EXPECT_NE(batch.find("\r\nC:\r\nCD\\DOORS\\TREV\r\n"), std::string::npos) << batch;
    EXPECT_NE(batch.find("\r\nTREVNTI TR1.CNF C:\\PCB\r\n"), std::string::npos) << batch;
    EXPECT_NE(dir.read("TREV/TR1.CNF").find("\r\nC:\\PCB\\\r\n"), std::string::npos);
}

// What an unfinished run tells the sysop once the screen is gone.
// The check before the first question leaves nothing behind, not even a file of node 1's name.
TEST_F(Installer, TheWriteCheckLeavesTheDirectoryAsItWas) {
    EXPECT_EQ(CannotWriteHere(fs), "");
    EXPECT_EQ(files(), before);
    dir.write("TREV/TR1.CNF", "kept");
    EXPECT_EQ(CannotWriteHere(fs), "");
    EXPECT_EQ(dir.read("TREV/TR1.CNF"), "kept");
}

TEST(UnfinishedLine, NamesWhatWasSetUp) {
    const struct {
        int written, count;
        const char* line;
    } cases[] = {
        {0, 0, "Nothing was written."},
        {0, 3, "Nothing was written."},
        {1, 3, "Node 1 of 3 was set up."},
        {2, 3, "Nodes 1 to 2 of 3 were set up."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UnfinishedLine(InstallProgress{c.written, c.count}), c.line) << c.written;
}

// The progress the installer keeps, read by what ends it from outside.
TEST_F(Installer, ProgressCountsTheNodesWritten) {
    answer_questions("2\r");
    f.terminal.type("C:\\PCB\r\r").press({KEY_ESC});
    InstallProgress progress;
    EXPECT_EQ(RunInstaller(f.screen, fs, progress), InstallOutcome::Stopped);
    EXPECT_EQ(progress.nodes_written, 1);
    EXPECT_EQ(progress.node_count, 2);
}

} // namespace
} // namespace trevanti::installer
