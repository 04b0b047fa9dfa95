// A drop-file board's node loop: the board starts trshell on the node's batch with its
// DOOR32.SYS, the batch passes it on to TREVNTI, runs the chosen door on the handed-over
// socket and starts TREVNTI again; leaving the menu ends the batch.
#include "tests/e2e/terminal_session.h"
#include "tests/support/drop_fixtures.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <string>

namespace trevanti {
namespace {

using testing::door32_lines;
using testing::joined_lines;
using testing::TempDir;
using testing::TerminalSession;

constexpr char PROMPT[] = "Door Command [1-2] [G,O,X] [H]elp ?";

std::string directory_of(const std::string& path) {
    return path.substr(0, path.rfind('/'));
}

// The time of day some minutes ago, as HH:MM.
std::string minutes_ago(int minutes) {
    const std::time_t then = std::time(nullptr) - 60L * minutes;
    std::tm t{};
    localtime_r(&then, &t);
    char hhmm[6];
    std::snprintf(hhmm, sizeof hhmm, "%02d:%02d", t.tm_hour, t.tm_min);
    return hhmm;
}

TEST(DropFileBoard, TheNodeBatchRunsTheDoorOnTheSocketAndKeepsTheVisitsStart) {
    TempDir dir;
    const std::string cmd = std::string(SAMPLE_BBS) + " " + dir.path() + " dropfile";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    dir.write("BBS/node1/door32.sys", joined_lines(door32_lines(2, 3, 37)));
    TerminalSession::Options o;
    o.argv = {TRSHELL_BIN, "C:\\NODE1\\TREVNTI", dir.file("BBS/node1/door32.sys")};
    o.cwd = dir.path();
    o.socket = true;
    o.answer_queries = true;
    o.env = {{"DOSDRIVES", "C=" + dir.path()},
             {"PATH", directory_of(TREVNTI_BIN) + ":/usr/bin:/bin"},
             {"LOCALTTY", "none"},
             {"TERM", "xterm"},
             {"LC_ALL", "C.UTF-8"},
             {"TREVNTI", ""},
             {"TRSHELL_ENV", ""},
             {"XDG_RUNTIME_DIR", dir.path()},
             // As if the visit had come into the menu ten minutes ago: the master
             // environment starts with the board's environment.
             {"TRLOGON", minutes_ago(10)}};
    TerminalSession caller(o);
    ASSERT_TRUE(caller.wait_for(PROMPT, 10000)) << caller.screen_text();
    EXPECT_TRUE(caller.wait_for("27 left") || caller.wait_for("26 left")) << caller.screen_text();
    caller.type("1\r");
    ASSERT_TRUE(caller.wait_for("Guess the Number")) << caller.screen_text();
    caller.type("2\r");
    // The door, a shell script, talks on the descriptor door32.sys names.
    ASSERT_TRUE(caller.wait_for("hello, Ann Smith!", 10000)) << caller.screen_text();
    ASSERT_TRUE(caller.wait_for("Your guess (Q quits)?")) << caller.screen_text();
    const std::size_t door_start = caller.raw().size();
    caller.type("q\r\n"); // Enter as a telnet client sends it
    // TREVNTI again, the limit still counted from the visit's start.
    for (int i = 0; i < 200 && caller.raw().find("Door Command", door_start) == std::string::npos;
         ++i)
        caller.pump(50);
    ASSERT_TRUE(caller.wait_for(PROMPT)) << caller.screen_text();
    EXPECT_NE(caller.raw().find("Bye!", door_start), std::string::npos);
    // The terminal was asked for UTF-8 once, at the visit's first start.
    EXPECT_NE(caller.raw().find("\x1b[6n"), std::string::npos);
    EXPECT_EQ(caller.raw().find("\x1b[6n", door_start), std::string::npos);
    EXPECT_NE(caller.raw().find(" \u2219 Main Menu", door_start), std::string::npos)
        << "UTF-8 still";
    EXPECT_TRUE(caller.wait_for("27 left") || caller.wait_for("26 left")) << caller.screen_text();
    caller.type("X\r");
    EXPECT_EQ(caller.wait_exit(15000), 0);
    const std::string log = dir.read("TREV/CALLERS.LOG");
    EXPECT_NE(log.find("      Opened Door (Guess the Number) at "), std::string::npos) << log;
    EXPECT_EQ(dir.read("BBS/node1/door32.sys"), joined_lines(door32_lines(2, 3, 37)));
}

} // namespace
} // namespace trevanti
