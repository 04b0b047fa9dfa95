// The whole node loop on a pseudo-terminal: trshell runs the node's door batch of the sample
// BBS, which starts TREVNTI, runs the chosen door and starts TREVNTI again, and ends in the
// board batch. The caller sits at the node's console.
#include "tests/e2e/sample_visit.h"
#include "tests/e2e/terminal_session.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace trevanti {
namespace {

using testing::TempDir;
using testing::TerminalSession;

std::size_t count(const std::string& text, std::string_view what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

std::string directory_of(const std::string& path) {
    return path.substr(0, path.rfind('/'));
}

struct Layout {
    const char* name;
    const char* product; // the product directory as the node batch names it
    bool drive_d;        // drive D is mapped onto the product directory
};

class NodeLoop : public ::testing::TestWithParam<Layout> {
  protected:
    NodeLoop() {
        const std::string cmd =
            std::string(SAMPLE_BBS) + " " + dir.path() + " local '" + GetParam().product + "'";
        if (std::system(cmd.c_str()) != 0) ADD_FAILURE() << "sample_bbs failed";
    }
    // The host starts the node: trshell C:\PCB\TREVNTI, from anywhere.
    std::unique_ptr<TerminalSession> start(std::vector<std::string> switches = {}) {
        std::string drives = "C=" + dir.path();
        if (GetParam().drive_d) drives += ";D=" + dir.path() + "/TREV";
        TerminalSession::Options o;
        o.argv = {TRSHELL_BIN};
        o.argv.insert(o.argv.end(), switches.begin(), switches.end());
        o.argv.push_back("C:\\PCB\\TREVNTI");
        o.cwd = dir.path();
        o.env = {{"DOSDRIVES", drives},
                 {"PATH", directory_of(TREVNTI_BIN) + ":/usr/bin:/bin"},
                 {"TERM", "xterm"},
                 {"LC_ALL", "C.UTF-8"},
                 {"TREVNTI", ""},
                 {"TRSHELL_ENV", ""},
                 {"XDG_RUNTIME_DIR", dir.path()},
                 // Everything each menu run sends to the caller, appended run after run.
                 {"PRODEBUG", "on"},
                 {"CAPFILE", "C:\\PCB\\CAPTURE.TXT"}};
        return std::make_unique<TerminalSession>(o);
    }
    void to_main_menu(TerminalSession& s) { testing::sample_to_main_menu(s); }
    std::string log() { return dir.exists("PCB/CALLER") ? dir.read("PCB/CALLER") : ""; }
    std::string sent() { return dir.exists("PCB/CAPTURE.TXT") ? dir.read("PCB/CAPTURE.TXT") : ""; }
    bool block_left() {
        for (const auto& e : std::filesystem::directory_iterator(dir.path()))
            if (e.path().filename().string().starts_with("trshell-")) return true;
        return false;
    }
    TempDir dir;
};

TEST_P(NodeLoop, StackedCommandsGoOnAfterTheDoor) {
    auto s = start();
    to_main_menu(*s);
    s->type("1;1;X\r");
    // Fortune Cookie runs as RUNDOOR.BAT's program, on the node's terminal.
    ASSERT_TRUE(s->wait_for("Press Enter to return to the menu.", 10000)) << s->screen_text();
    EXPECT_TRUE(dir.exists("PCB/RUNDOOR.BAT"));
    s->type("\r");
    // The menu starts again, skips its greeting, takes X off the stack and returns to the
    // board, whose batch finds nothing stacked.
    ASSERT_TRUE(s->wait_for("Commands still stacked: []", 10000)) << s->screen_text();
    EXPECT_EQ(s->wait_exit(), 0);
    // Two menu runs: the greeting only in the first; three prompts, the caller typed at one.
    const std::string menu = sent();
    EXPECT_EQ(count(menu, "Welcome to the "), 1u) << menu;
    EXPECT_EQ(count(menu, "Door Command "), 3u) << menu;
    EXPECT_EQ(count(menu, "Returning to: THE TREVANTI SAMPLE BBS"), 1u) << menu;
    EXPECT_EQ(count(s->raw(), "Press Enter to return to the menu."), 1u); // the door, once
    EXPECT_EQ(count(log(), "Opened Door (Fortune Cookie)"), 1u) << log();
    EXPECT_FALSE(dir.exists("PCB/RUNDOOR.BAT"));
    EXPECT_FALSE(block_left());
}

TEST_P(NodeLoop, WhatIsStackedAfterAnExitIsDropped) {
    auto s = start();
    to_main_menu(*s);
    s->type("X;1\r");
    ASSERT_TRUE(s->wait_for("Commands still stacked: []", 10000)) << s->screen_text();
    EXPECT_EQ(s->wait_exit(), 0);
    EXPECT_EQ(count(sent(), "Returning to: THE TREVANTI SAMPLE BBS"), 1u);
}

TEST_P(NodeLoop, ASmallEnvironmentShowsBadEnvAndTheVisitGoesOn) {
    auto s = start({"/E:160"});
    to_main_menu(*s);
    s->type("1;1;X\r");
    // The first command: the Games category, whose prompt waits for the caller.
    ASSERT_TRUE(s->wait_for("Door Command [1-3] [G,O,Q,X] [H]elp ?")) << s->screen_text();
    EXPECT_NE(s->screen_text().find("Guess the Number"), std::string::npos);
    s->type("X\r");
    ASSERT_TRUE(s->wait_for("Commands still stacked: []", 10000)) << s->screen_text();
    EXPECT_EQ(s->wait_exit(), 0);
    EXPECT_EQ(log().find("Opened Door"), std::string::npos);
    // Neither typed line could be stored; each went on with its first command.
    EXPECT_EQ(count(sent(), "\r\nBad Env\r\n"), 2u) << sent();
}

// make demo as the README has a new sysop try it: a visit that goes straight back to the
// board ends with the script's report, its scratch folder gone.
TEST(Demo, AVisitStraightBackToTheBoardEndsCleanly) {
    TempDir scratch;
    TerminalSession::Options o;
    o.argv = {"/bin/sh", std::string(SOURCE_DIR) + "/scripts/demo.sh"};
    o.cwd = scratch.path();
    o.env = {{"TREVANTI_BIN", directory_of(TRSHELL_BIN)},
             {"TMPDIR", scratch.path()},
             {"TERM", "xterm"},
             {"LC_ALL", "C.UTF-8"},
             {"XDG_RUNTIME_DIR", scratch.path()}};
    TerminalSession s(o);
    testing::sample_to_main_menu(s);
    s.type("X\r");
    ASSERT_TRUE(s.wait_for("The caller log of this visit:", 10000)) << s.screen_text();
    EXPECT_EQ(s.wait_exit(), 0);
    // Nothing was logged: no complaint about the missing log.
    EXPECT_EQ(s.screen_text().find("cannot open"), std::string::npos) << s.screen_text();
    EXPECT_NE(s.screen_text().find("(nothing logged)"), std::string::npos) << s.screen_text();
    EXPECT_TRUE(std::filesystem::is_empty(scratch.path()));
}

INSTANTIATE_TEST_SUITE_P(Layouts, NodeLoop,
                         ::testing::Values(Layout{"OneDrive", "C:\\TREV", false},
                                           Layout{"ProductOnDriveD", "D:\\", true}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace trevanti
