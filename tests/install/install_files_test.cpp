/*
 * Checks how the installer turns typed directories into full DOS paths, and the files it writes
 * for a node. The path tests pass the current directory in as text and need no disk. The node
 * tests map a temporary directory as drive C and make its DOORS/TREV the process's current
 * directory, because the configuration file is written there while the batch file goes to the
 * node's PCBoard directory.
 */
#include "install/install_files.h"
#include "platform/posix_file_system.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>
#include <vector>

namespace trevanti::installer {
namespace {

using testing::TempDir;

// Every line gets its ending, the last one too: "A" and "B" become "A\r\nB\r\n".
std::string crlf(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& l : lines) text += l + "\r\n";
    return text;
}

TEST(InstallDirectories, RelativeAnswersAreCompletedAgainstTheCurrentDirectory) {
    // Besides completing the path, the expected values are in capitals, have slashes turned into
    // backslashes and lose a final backslash, except at a root, where "C:\" without it would no
    // longer name the root.
    const struct {
        const char* answer;
        const char* current;
        const char* full;
    } cases[] = {
        {"C:\\DOORS\\TREV", "C:\\BBS", "C:\\DOORS\\TREV"}, // from the root: as given
        {"c:\\pcb", "C:\\BBS", "C:\\PCB"},
        {"\\PCB", "D:\\BBS", "\\PCB"}, // the drive stays the current one, later
        {"C:\\", "C:\\BBS", "C:\\"},
        {"TREV", "C:\\BBS", "C:\\BBS\\TREV"},
        {"trev\\menu\\", "C:\\BBS", "C:\\BBS\\TREV\\MENU"},
        {"PCB", "C:\\", "C:\\PCB"},
        {".", "C:\\BBS", "C:\\BBS"},
        {"..\\PCB2", "C:\\BBS\\TREV", "C:\\BBS\\PCB2"},
        {"..\\..\\..\\PCB", "C:\\BBS", "C:\\PCB"}, // never above the root
        {".\\A\\.\\B\\..\\C", "C:\\BBS", "C:\\BBS\\A\\C"},
        {"C:TREV", "C:\\BBS", "C:\\BBS\\TREV"}, // the current drive's current directory
        {"C:", "C:\\BBS", "C:\\BBS"},
        {"d:trev", "C:\\BBS", "D:\\TREV"}, // another drive: from its root
        {"D:", "C:\\BBS", "D:\\"},
        {"/opt/trevanti", "C:\\", "\\OPT\\TREVANTI"},
        {"c:/pcb/node2", "C:\\", "C:\\PCB\\NODE2"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CompleteDirectory(c.answer, c.current), c.full)
            << c.answer << " in " << c.current;
}

// The two functions differ on an empty answer: the product directory becomes the root "\", while
// the PCBoard directory stays empty and so can still be told from a real one. A backslash already
// there is not doubled.
TEST(InstallDirectories, TheFinalBackslashAndTheEmptyAnswers) {
    EXPECT_EQ(ProductDirectoryWithBackslash("", "C:\\BBS"), "\\");
    EXPECT_EQ(ProductDirectoryWithBackslash("C:\\", "C:\\BBS"), "C:\\");
    EXPECT_EQ(ProductDirectoryWithBackslash("C:\\DOORS\\TREV", "C:\\BBS"), "C:\\DOORS\\TREV\\");
    EXPECT_EQ(ProductDirectoryWithBackslash("TREV", "C:\\BBS"), "C:\\BBS\\TREV\\");
    EXPECT_EQ(PcboardDirectoryWithBackslash("", "C:\\BBS"), "");
    EXPECT_EQ(PcboardDirectoryWithBackslash("c:\\pcb", "C:\\BBS"), "C:\\PCB\\");
    EXPECT_EQ(PcboardDirectoryWithBackslash("C:\\PCB\\", "C:\\BBS"), "C:\\PCB\\");
    EXPECT_EQ(PcboardDirectoryWithBackslash("PCB2", "C:\\BBS"), "C:\\BBS\\PCB2\\");
}

class NodeFiles : public ::testing::Test {
  protected:
    NodeFiles() : fs(platform::DriveMap::parse("C=" + dir.path())) {
        // The files are written to bring their directories into being. PCB3 is left out, which the
        // failing test relies on.
        dir.write("DOORS/TREV/.keep", "");
        dir.write("PCB2/PCBOARD.SYS", "");
        // The current directory belongs to the whole process, so each test of this fixture sets it
        // anew.
        EXPECT_EQ(::chdir((dir.path() + "/DOORS/TREV").c_str()), 0); // where install runs
    }
    // Must be declared before fs: members are initialised in the order of declaration, and fs
    // takes its drive map from dir.path().
    TempDir dir;
    platform::PosixFileSystem fs;
};

// The node 2 example: PCBoard directory C:\PCB2, product directory C:\DOORS\TREV.
TEST_F(NodeFiles, NodeTwoGetsItsConfigurationHereAndItsDoorBatchInItsDirectory) {
    InstallAnswers answers;
    answers.board_name = "The Test BBS";
    answers.product_directory = "C:\\DOORS\\TREV\\";
    answers.node_count = 2;
    answers.goodbye = true;
    answers.stacking = false;
    NodeAnswers node{2, "C:\\PCB2\\", "BOARD2"};
    // The name is in small letters to show that the DOS name TREVNTI finds it on a host that tells
    // cases apart.
    dir.write("PCB2/trevnti", "an old batch file\r\n");
    dir.write("DOORS/TREV/TR2.CNF", "an old configuration that was much longer than the new\r\n");
    std::string failed;
    ASSERT_EQ(WriteNodeFiles(fs, answers, node, failed), 0) << failed;
    // Goodbye and stacking appear as Y and N, and the PCBoard directory closes the file with its
    // backslash kept.
    EXPECT_EQ(dir.read("DOORS/TREV/TR2.CNF"),
              crlf({"INTERRUPT", "The Test BBS", "", "0", "CD\\PCB", "WATCHDG1 ON", "WATCHDG1 OFF",
                    "CD\\PCB", "PORTER HST /U", "PORTER HST /L", "2", "Y", "N", "C:\\PCB2\\"}));
    // RUNDOOR.BAT is deleted before the menu starts, so finding it afterwards means this pass made
    // it: it is called and the loop begins again. Otherwise the batch goes to QUIT and ends with
    // BOARD2. The drive has a line of its own because CD does not change the current drive.
    EXPECT_EQ(dir.read("PCB2/trevnti"), // the file there is replaced, in its own case
              crlf({"@ECHO OFF", "SET TREVNTI=", ":BEGIN", "C:", "CD\\DOORS\\TREV",
                    "IF EXIST C:\\PCB2\\RUNDOOR.BAT DEL C:\\PCB2\\RUNDOOR.BAT",
                    "TREVNTI TR2.CNF C:\\PCB2", "IF NOT EXIST C:\\PCB2\\RUNDOOR.BAT GOTO QUIT",
                    "C:", "CD\\PCB2", "CALL RUNDOOR", "SET TREVNTI=N", "GOTO BEGIN", ":QUIT",
                    "SET TREVNTI=", "C:", "CD\\PCB2", "BOARD2"}));
    EXPECT_FALSE(dir.exists("PCB2/TREVNTI"));
}

TEST_F(NodeFiles, AFileThatCannotBeWrittenIsNamedWithItsError) {
    InstallAnswers answers;
    answers.product_directory = "C:\\DOORS\\TREV\\";
    std::string failed;
    // The result is a DOS error code, 0 for success, and failed receives the full DOS name of the
    // file that could not be written.
    EXPECT_EQ(WriteNodeFiles(fs, answers, NodeAnswers{3, "C:\\PCB3\\", "BOARD3"}, failed),
              platform::DOS_PATH_NOT_FOUND);
    EXPECT_EQ(failed, "C:\\PCB3\\TREVNTI");
    EXPECT_TRUE(dir.exists("DOORS/TREV/TR3.CNF")); // written first, as the installer goes
}

} // namespace
} // namespace trevanti::installer
