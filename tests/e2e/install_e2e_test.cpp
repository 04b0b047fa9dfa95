// install on a pseudo-terminal, as a sysop runs it from the product directory, the screen
// read through a terminal emulator; the files it writes compared byte for byte.
#include "tests/e2e/sample_visit.h"
#include "tests/e2e/terminal_session.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace trevanti {
namespace {

using testing::TempDir;
using testing::TerminalSession;

std::string crlf(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& l : lines) text += l + "\r\n";
    return text;
}

std::string node_config(const std::string& board, int node, const std::string& node_dir) {
    return crlf({"INTERRUPT", board, "", "0", "CD\\PCB", "WATCHDG1 ON", "WATCHDG1 OFF", "CD\\PCB",
                 "PORTER HST /U", "PORTER HST /L", std::to_string(node), "Y", "Y", node_dir});
}

// The node door batch of a product directory split into d1 and dir1, for node n in the
// PCBoard directory P (with "\"), split into d2 and dir2, with board batch B.
std::string door_batch(const std::string& d1, const std::string& dir1, const std::string& p,
                       const std::string& d2, const std::string& dir2, int n,
                       const std::string& b) {
    return crlf({"@ECHO OFF", "SET TREVNTI=", ":BEGIN", d1, "CD" + dir1,
                 "IF EXIST " + p + "RUNDOOR.BAT DEL " + p + "RUNDOOR.BAT",
                 "TREVNTI TR" + std::to_string(n) + ".CNF " + d2 + dir2,
                 "IF NOT EXIST " + p + "RUNDOOR.BAT GOTO QUIT", d2, "CD" + dir2, "CALL RUNDOOR",
                 "SET TREVNTI=N", "GOTO BEGIN", ":QUIT", "SET TREVNTI=", d2, "CD" + dir2, b});
}

class InstallRun : public ::testing::Test {
  protected:
    // install started in the product directory (relative to drive C's root).
    std::unique_ptr<TerminalSession> start(const std::string& product) {
        TerminalSession::Options o;
        o.argv = {INSTALL_BIN};
        o.cwd = root.path() + (product.empty() ? "" : "/" + product);
        o.env = {{"DOSDRIVES", "C=" + root.path()}, {"TERM", "xterm"}, {"LC_ALL", "C.UTF-8"}};
        return std::make_unique<TerminalSession>(o);
    }
    // Waits for the prompt, then types the answer.
    static void answer(TerminalSession& s, const std::string& prompt, const std::string& keys) {
        ASSERT_TRUE(s.wait_for(prompt)) << prompt << "\n" << s.screen_text();
        s.type(keys);
    }
    TempDir root;
};

TEST_F(InstallRun, TwoNodesGetTheirConfigurationFilesAndDoorBatchFiles) {
    root.write("DOORS/TREV/CATEGORY.DAT", "");
    root.write("PCB/PCBOARD.SYS", "");
    root.write("PCB2/PCBOARD.SYS", "");
    auto s = start("DOORS/TREV");
    ASSERT_TRUE(s->wait_for("Trevanti Config File Installation Utility (02-01-91)"))
        << s->screen_text();
    EXPECT_EQ(s->row(1).find(" Trevanti Config File"), 13u);
    answer(*s, "Enter your BBS name: ", "Trevanti Test BBS\r");
    ASSERT_TRUE(s->wait_for("Path of your Trevanti directory: C:\\DOORS\\TREV"))
        << s->screen_text();
    s->type("\r"); // the current directory, kept
    answer(*s, "How many BBS nodes are you running? 1", "2\r");
    answer(*s, "Would you like to enable the Goodbye option from Trevanti? Y", "\r");
    answer(*s, "Would you like to enable internal command stacking? Y", "\r");
    answer(*s, "All existing config files and batch files will be deleted! Continue (Y/N)? N", "y");
    answer(*s, "PCBoard Directory for Node 1: ", "c:\\pcb");
    ASSERT_TRUE(s->wait_for("PCBoard Directory for Node 1: C:\\PCB")) << s->screen_text();
    s->type("\r");
    answer(*s, "PCBoard Batch File for Node 1: BOARD", "\r");
    answer(*s, "PCBoard Directory for Node 2: ", "C:\\PCB2\r");
    answer(*s, "PCBoard Batch File for Node 2: BOARD2", "\r");
    ASSERT_TRUE(s->wait_for("Configuration Files and Batch Files Created!")) << s->screen_text();
    EXPECT_EQ(s->wait_exit(), 0);
    EXPECT_NE(s->screen_text().find("Use TRConfig to Modify the Config Files."), std::string::npos);

    EXPECT_EQ(root.read("DOORS/TREV/TR1.CNF"), node_config("Trevanti Test BBS", 1, "C:\\PCB\\"));
    EXPECT_EQ(root.read("DOORS/TREV/TR2.CNF"), node_config("Trevanti Test BBS", 2, "C:\\PCB2\\"));
    EXPECT_EQ(root.read("PCB/TREVNTI"),
              door_batch("C:", "\\DOORS\\TREV", "C:\\PCB\\", "C:", "\\PCB", 1, "BOARD"));
    // Node 2 as the installer's own example gives it: line 5 CD\DOORS\TREV, line 7
    // TREVNTI TR2.CNF C:\PCB2, the last line BOARD2.
    const std::string node2 = root.read("PCB2/TREVNTI");
    EXPECT_EQ(node2, door_batch("C:", "\\DOORS\\TREV", "C:\\PCB2\\", "C:", "\\PCB2", 2, "BOARD2"));
    EXPECT_NE(node2.find("\r\nCD\\DOORS\\TREV\r\nIF EXIST"), std::string::npos);
    EXPECT_NE(node2.find("\r\nTREVNTI TR2.CNF C:\\PCB2\r\n"), std::string::npos);
    EXPECT_EQ(node2.substr(node2.size() - 8), "BOARD2\r\n");
}

TEST_F(InstallRun, TheRootAsProductDirectoryGivesCAndCdBackslash) {
    root.write("PCB/PCBOARD.SYS", "");
    auto s = start("");
    answer(*s, "Enter your BBS name: ", "Root BBS\r");
    ASSERT_TRUE(s->wait_for("Path of your Trevanti directory: C:\\")) << s->screen_text();
    s->type("\r");
    answer(*s, "How many BBS nodes are you running? 1", "\r");
    answer(*s, "Would you like to enable the Goodbye option from Trevanti? Y", "\r");
    answer(*s, "Would you like to enable internal command stacking? Y", "\r");
    answer(*s, "Continue (Y/N)? N", "Y");
    answer(*s, "PCBoard Directory for Node 1: ", "PCB\r"); // relative: C:\PCB
    answer(*s, "PCBoard Batch File for Node 1: BOARD", "\r");
    ASSERT_TRUE(s->wait_for("Configuration Files and Batch Files Created!")) << s->screen_text();
    EXPECT_EQ(s->wait_exit(), 0);
    EXPECT_EQ(root.read("TR1.CNF"), node_config("Root BBS", 1, "C:\\PCB\\"));
    const std::string batch = root.read("PCB/TREVNTI");
    EXPECT_EQ(batch, door_batch("C:", "\\", "C:\\PCB\\", "C:", "\\PCB", 1, "BOARD"));
    EXPECT_EQ(batch.substr(0, batch.find("IF EXIST")),
              "@ECHO OFF\r\nSET TREVNTI=\r\n:BEGIN\r\nC:\r\nCD\\\r\n");
}

// What install writes runs the node: on the sample BBS without its node files, install
// sets up node 1, and trshell runs the door batch it wrote through a door and back to the
// board.
TEST_F(InstallRun, TheNodeFilesItWritesRunTheNodeUnderTrshell) {
    const std::string built = std::string(SAMPLE_BBS) + " " + root.path() + " local";
    ASSERT_EQ(std::system(built.c_str()), 0);
    std::filesystem::remove(root.path() + "/TREV/TR1.CNF");
    std::filesystem::remove(root.path() + "/PCB/TREVNTI");
    {
        auto s = start("TREV");
        answer(*s, "Enter your BBS name: ", "THE TREVANTI SAMPLE BBS\r");
        answer(*s, "Path of your Trevanti directory: C:\\TREV", "\r");
        answer(*s, "How many BBS nodes are you running? 1", "\r");
        answer(*s, "Would you like to enable the Goodbye option from Trevanti? Y", "\r");
        answer(*s, "Would you like to enable internal command stacking? Y", "\r");
        answer(*s, "Continue (Y/N)? N", "y");
        answer(*s, "PCBoard Directory for Node 1: ", "C:\\PCB\r");
        answer(*s, "PCBoard Batch File for Node 1: BOARD", "\r");
        ASSERT_TRUE(s->wait_for("Configuration Files and Batch Files Created!"));
        ASSERT_EQ(s->wait_exit(), 0);
    }
    const std::string bin = std::filesystem::path(TREVNTI_BIN).parent_path().string();
    TerminalSession::Options o;
    o.argv = {TRSHELL_BIN, "C:\\PCB\\TREVNTI"};
    o.cwd = root.path();
    o.env = {{"DOSDRIVES", "C=" + root.path()},
             {"PATH", bin + ":/usr/bin:/bin"},
             {"TERM", "xterm"},
             {"LC_ALL", "C.UTF-8"},
             {"TREVNTI", ""},
             {"TRSHELL_ENV", ""},
             {"XDG_RUNTIME_DIR", root.path()}};
    TerminalSession node(o);
    testing::sample_to_main_menu(node);
    if (HasFatalFailure()) return;
    node.type("1;1;X\r"); // the Fortune Cookie, then back to the board
    ASSERT_TRUE(node.wait_for("Press Enter to return to the menu.", 10000)) << node.screen_text();
    node.type("\r");
    ASSERT_TRUE(node.wait_for("Commands still stacked: []", 10000)) << node.screen_text();
    EXPECT_EQ(node.wait_exit(), 0);
    EXPECT_NE(root.read("PCB/CALLER").find("Opened Door (Fortune Cookie)"), std::string::npos);
    EXPECT_FALSE(root.exists("PCB/RUNDOOR.BAT"));
}

// A directory the sysop may not write is named before the first question, not after the last
// answer. Root may write anywhere, so then install runs as nobody.
TEST_F(InstallRun, ADirectoryItMayNotWriteIsNamedBeforeAnyQuestion) {
    std::filesystem::create_directories(root.path() + "/TREV");
    for (const std::string& d : {root.path(), root.path() + "/TREV"})
        ASSERT_EQ(::chmod(d.c_str(), 0555), 0);
    TerminalSession::Options o;
    o.argv = {INSTALL_BIN};
    if (::geteuid() == 0)
        o.argv.insert(o.argv.begin(), {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534",
                                       "--clear-groups", "--"});
    o.cwd = root.path() + "/TREV";
    o.env = {{"DOSDRIVES", "C=" + root.path()}, {"TERM", "xterm"}, {"LC_ALL", "C.UTF-8"}};
    TerminalSession s(o);
    EXPECT_EQ(s.wait_exit(), 5);
    EXPECT_NE(
        s.screen_text().find("install cannot write in " + root.path() + "/TREV: Permission denied"),
        std::string::npos)
        << s.screen_text();
    EXPECT_EQ(s.screen_text().find("Enter your BBS name"), std::string::npos);
    EXPECT_TRUE(std::filesystem::is_empty(root.path() + "/TREV"));
    ASSERT_EQ(::chmod(root.path().c_str(), 0755), 0); // so the scratch system can go
    ASSERT_EQ(::chmod((root.path() + "/TREV").c_str(), 0755), 0);
}

TEST_F(InstallRun, EscLeavesWithoutWritingAnything) {
    auto s = start("");
    answer(*s, "Enter your BBS name: ", "x\r");
    answer(*s, "Path of your Trevanti directory: ", "\x1b");
    EXPECT_EQ(s->wait_exit(), 0);
    EXPECT_FALSE(root.exists("TR1.CNF"));
}

} // namespace
} // namespace trevanti
