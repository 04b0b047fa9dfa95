// TREVNTI as the node's door batch starts it, on the sample BBS, with the caller's screen
// read through a terminal emulator.
#include "platform/master_environment.h"
#include "tests/e2e/sample_visit.h"
#include "tests/e2e/terminal_session.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <string>

namespace trevanti {
namespace {

using testing::TempDir;
using testing::TerminalSession;

std::string lines_of(const std::string& text) {
    std::string out;
    for (char c : text)
        if (c != '\r') out += c;
    return out;
}

class MenuVisit : public ::testing::Test {
  protected:
    MenuVisit() {
        const std::string cmd = std::string(SAMPLE_BBS) + " " + dir.path() + " local";
        if (std::system(cmd.c_str()) != 0) ADD_FAILURE() << "sample_bbs failed";
        // The test stands for the trshell whose master environment keeps the stacked commands.
        block = platform::MasterEnvironmentFile::create(platform::env_block_build({}, 1024));
        if (!block) ADD_FAILURE() << "no master environment";
    }
    // The node batch's start: in the product directory, "TREVNTI TR1.CNF C:\PCB".
    std::unique_ptr<TerminalSession> start(std::map<std::string, std::string> env = {},
                                           std::string config = "TR1.CNF",
                                           bool alternate_screen = false) {
        env["DOSDRIVES"] = "C=" + dir.path();
        env["TERM"] = "xterm";
        env["LC_ALL"] = "C.UTF-8";
        env.emplace("TREVNTI", "");
        if (block) env.emplace(platform::MASTER_ENVIRONMENT_VARIABLE, block->path());
        TerminalSession::Options o;
        o.argv = {TREVNTI_BIN, std::move(config), "C:\\PCB"};
        o.cwd = dir.path() + "/TREV";
        o.env = env;
        o.alternate_screen = alternate_screen;
        return std::make_unique<TerminalSession>(o);
    }
    std::string log() {
        return dir.exists("PCB/CALLER") ? lines_of(dir.read("PCB/CALLER")) : std::string();
    }
    void to_main_menu(TerminalSession& s) { testing::sample_to_main_menu(s); }
    TempDir dir;
    std::optional<platform::MasterEnvironmentFile> block;
};

TEST_F(MenuVisit, ChoosingADoorWritesTheHandOffFiles) {
    auto s = start();
    to_main_menu(*s);
    EXPECT_NE(s->screen_text().find(" [1]  Games\n [2]  Utilities\n [G]  GoodBye (Log Off)"),
              std::string::npos)
        << s->screen_text();
    EXPECT_EQ(s->screen_text().find("Sysop Corner"), std::string::npos);
    s->type("1\r");
    ASSERT_TRUE(s->wait_for(" [2]  Guess the Number            (10) Find the number from 1 to 100"))
        << s->screen_text();
    s->type("2\r");
    ASSERT_TRUE(s->wait_for("Loading Guess the Number. Please Wait ...")) << s->screen_text();
    EXPECT_EQ(s->wait_exit(), 0);
    EXPECT_EQ(dir.read("PCB/RUNDOOR.BAT"),
              "CTTY COM1\r\nCD\\DOORS\r\nGUESS.SH C:\\PCB\\\r\nCTTY CON\r\n");
    const std::string info = lines_of(dir.read("PCB/dorinfo1.def"));
    EXPECT_EQ(info.substr(0, info.rfind('\n', info.size() - 2) + 1),
              "THE TREVANTI SAMPLE BBS\nJOHN\nSYSOP\nCOM0\n38400 BAUD,N,8,1\n0\nMARY\nJONES\n"
              "SHELBYVILLE             \n1\n20\n");
    EXPECT_NE(log().find("      Opened Door (Guess the Number) at "), std::string::npos) << log();
    EXPECT_EQ(dir.read("PCB/PCBOARD.SYS").size(), 128u);
}

TEST_F(MenuVisit, ADoorAboveTheCallersLevelIsRefused) {
    auto s = start();
    to_main_menu(*s);
    s->type("1;3\r");
    ASSERT_TRUE(s->wait_for("Your Security Level Is Too Low To Open High Stakes!"))
        << s->screen_text();
    s->type("\r");
    ASSERT_TRUE(s->wait_for("Main Menu")) << s->screen_text(); // back to the categories
    EXPECT_FALSE(dir.exists("PCB/RUNDOOR.BAT"));
    EXPECT_FALSE(dir.exists("PCB/dorinfo1.def"));
    EXPECT_NE(log().find("      Invalid Security for Door (High Stakes)"), std::string::npos);
    s->type("X\r");
    EXPECT_EQ(s->wait_exit(), 0);
}

TEST_F(MenuVisit, ExitToTheBoardAndLogOff) {
    {
        auto s = start();
        to_main_menu(*s);
        s->type("x\r");
        ASSERT_TRUE(s->wait_for("Returning to: THE TREVANTI SAMPLE BBS")) << s->screen_text();
        EXPECT_EQ(s->wait_exit(), 0);
        EXPECT_FALSE(dir.exists("PCB/RUNDOOR.BAT"));
        EXPECT_EQ(log(), "");
    }
    {
        auto s = start({{"TREVNTI", "N"}}); // back from a door: no greeting screens
        ASSERT_TRUE(s->wait_for("Door Command [1-3] [G,O,X] [H]elp ?")) << s->screen_text();
        EXPECT_EQ(s->screen_text().find("Welcome"), std::string::npos);
        s->type("g\r");
        ASSERT_TRUE(s->wait_for("Thanks for calling THE TREVANTI SAMPLE BBS, MARY"))
            << s->screen_text();
        EXPECT_EQ(s->wait_exit(), 0);
    }
    const std::string entries = log();
    EXPECT_NE(entries.find("      User logged off through Trevanti 2.02"), std::string::npos);
    // Logged on when the sample was made: one minute, or two when a minute turned meanwhile.
    EXPECT_TRUE(entries.find("      Minutes Used: 1 ") != std::string::npos ||
                entries.find("      Minutes Used: 2 ") != std::string::npos)
        << entries;
    // Not a network: nothing stands for the node, so two blanks lead to the name.
    EXPECT_NE(entries.find(")  MARY JONES Off Automatically"), std::string::npos) << entries;
    EXPECT_NE(entries.find(std::string(62, '*')), std::string::npos);
    const std::string sys = dir.read("PCB/PCBOARD.SYS");
    ASSERT_EQ(sys.size(), 128u);
    EXPECT_EQ(sys.substr(9), std::string(119, ' ')); // logged off: the host gets a blank record
}

TEST_F(MenuVisit, HelpScreens) {
    auto s = start({{"TREVNTI", "N"}});
    ASSERT_TRUE(s->wait_for("[H]elp ?"));
    s->type("?\r");
    ASSERT_TRUE(s->wait_for("Trevanti Main Menu Help")) << s->screen_text();
    EXPECT_TRUE(s->wait_for("Example: 1;5;2;4;X"));
    s->type("\r1\rh\r");
    ASSERT_TRUE(s->wait_for("Trevanti SubMenu Help")) << s->screen_text();
    EXPECT_TRUE(s->wait_for("(Q) Quit to the Trevanti Main Menu (Category Menu)"));
    s->type("\rq\rx\r");
    EXPECT_EQ(s->wait_exit(), 0);
}

// An empty node directory line would send RUNDOOR.BAT where the batch never looks.
TEST_F(MenuVisit, AnEmptyNodeDirectoryIsFatalAtStart) {
    std::string cnf = dir.read("TREV/TR1.CNF");
    const std::size_t at = cnf.find("C:\\PCB\\\r\n");
    ASSERT_NE(at, std::string::npos) << cnf;
    cnf.erase(at, 7);
    dir.write("TREV/TR1.CNF", cnf);
    auto s = start();
    ASSERT_TRUE(s->wait_for("(15 second delay)")) << s->screen_text();
    s->type("\r");
    EXPECT_EQ(s->wait_exit(), 99);
    const std::string err = dir.read("TREV/$door.err");
    EXPECT_NE(err.find(" Error: Node directory missing in TR1.CNF\r\n"), std::string::npos) << err;
    EXPECT_NE(err.find("in [Trevanti v2.02]"), std::string::npos) << err;
    EXPECT_FALSE(dir.exists("TREV/RUNDOOR.BAT"));
}

// On a terminal with an alternate screen the full-screen console goes away at the end; the
// fatal error's text stays in view on the normal screen.
TEST_F(MenuVisit, AFatalErrorStaysOnTheTerminalAfterTheScreenIsGivenBack) {
    std::string cnf = dir.read("TREV/TR1.CNF");
    const std::size_t at = cnf.find("C:\\PCB\\\r\n");
    ASSERT_NE(at, std::string::npos) << cnf;
    cnf.erase(at, 7);
    dir.write("TREV/TR1.CNF", cnf);
    auto s = start({}, "TR1.CNF", true);
    ASSERT_TRUE(s->wait_for("(15 second delay)")) << s->screen_text();
    s->type("\r");
    EXPECT_TRUE(s->wait_for(" Error: Node directory missing in TR1.CNF")) << s->screen_text();
    EXPECT_EQ(s->wait_exit(), 99);
    const std::string shown = s->screen_text();
    EXPECT_NE(shown.find("Fatal error: "), std::string::npos) << shown;
    EXPECT_EQ(shown.find("(15 second delay)"), std::string::npos) << shown; // the console is gone
}

TEST_F(MenuVisit, MissingConfigurationEndsBeforeAnythingIsShown) {
    auto s = start({}, "TR7.CNF");
    EXPECT_EQ(s->wait_exit(), 2);
    EXPECT_EQ(s->screen_text().find("Trevanti"), std::string::npos);
    EXPECT_FALSE(dir.exists("PCB/RUNDOOR.BAT"));
}

// The sysop reads what failed in the DOS form of a run-time error, on the terminal.
TEST_F(MenuVisit, AMissingConfigurationIsNamedInTheRunTimeErrorsLine) {
    auto s = start({}, "TR7.CNF");
    EXPECT_TRUE(s->wait_for(": TR7.CNF: No such file or directory")) << s->screen_text();
    EXPECT_EQ(s->wait_exit(), 2);
    EXPECT_TRUE(std::regex_search(
        s->screen_text(),
        std::regex(
            "Runtime error 2 at [0-9A-F]{4}:[0-9A-F]{4}: TR7.CNF: No such file or directory")))
        << s->screen_text();
}

} // namespace
} // namespace trevanti
