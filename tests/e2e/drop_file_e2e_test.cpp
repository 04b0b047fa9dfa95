// Trevanti as one door of a board that hands the caller over with a drop file: a socket as
// descriptor 3 (DOOR32.SYS comm type 2) or a pseudo-terminal as standard I/O (comm type 0,
// or DOOR.SYS), the door it launches on the same connection, and the UTF-8 probe.
#include "tests/e2e/terminal_session.h"
#include "tests/support/drop_fixtures.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>

namespace trevanti {
namespace {

using testing::door32_lines;
using testing::door_sys_lines;
using testing::joined_lines;
using testing::TempDir;
using testing::TerminalSession;

constexpr char PROMPT[] = "Door Command [1-2] [G,O,X] [H]elp ?";

class DropFileHost : public ::testing::Test {
  protected:
    DropFileHost() {
        const std::string cmd = std::string(SAMPLE_BBS) + " " + dir.path() + " dropfile";
        if (std::system(cmd.c_str()) != 0) ADD_FAILURE() << "sample_bbs failed";
    }
    // TREVNTI started by the board's node batch: TR1.CNF and the board's drop file.
    TerminalSession::Options menu(const std::string& drop_file, bool socket) {
        TerminalSession::Options o;
        o.argv = {TREVNTI_BIN, "TR1.CNF", dir.file("BBS/node1/" + drop_file)};
        o.cwd = dir.path() + "/TREV";
        o.env = {{"DOSDRIVES", "C=" + dir.path()},
                 {"LOCALTTY", "none"},
                 {"TERM", "xterm"},
                 {"LC_ALL", "C.UTF-8"}};
        o.socket = socket;
        o.keep_line = true;
        o.answer_queries = true;
        return o;
    }
    // The door, started as the node's batch would after the menu, on the same connection.
    TerminalSession::Options door(TerminalSession::Options o, const std::string& drop_file) {
        o.argv = {DOOR_PROBE, dir.file("NODE1/" + drop_file)};
        o.cwd = dir.path() + "/DOORS";
        return o;
    }
    TempDir dir;
};

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

bool minutes_near(const std::string& shown, int minutes) {
    // A minute may turn during the visit.
    return shown == std::to_string(minutes) || shown == std::to_string(minutes - 1);
}

TEST_F(DropFileHost, SocketVisitLaunchesADoorThatTalksOnTheHandedOverSocket) {
    dir.write("BBS/node1/door32.sys", joined_lines(door32_lines(2, 3, 37, 3)));
    const std::string board_file = dir.read("BBS/node1/door32.sys");
    TerminalSession::Options o = menu("door32.sys", true);
    TerminalSession caller(o);
    ASSERT_TRUE(caller.wait_for(PROMPT)) << caller.screen_text();
    // The time limit runs from line 9.
    EXPECT_TRUE(caller.wait_for("37 left") || caller.wait_for("36 left")) << caller.screen_text();
    EXPECT_TRUE(caller.wait_for(" [1]  Games"));
    caller.type("1\r");
    ASSERT_TRUE(caller.wait_for("Fortune Cookie")) << caller.screen_text();
    caller.type("1\r");
    ASSERT_TRUE(caller.wait_for("Loading Fortune Cookie. Please Wait ...")) << caller.screen_text();
    EXPECT_EQ(caller.wait_exit(), 0);
    EXPECT_EQ(dir.read("NODE1/RUNDOOR.BAT"), "CD\\DOORS\r\nFORTUNE.SH C:\\NODE1\\door32.sys\r\n");

    const std::vector<std::string> l = lines_of(dir.read("NODE1/door32.sys"));
    ASSERT_EQ(l.size(), 11u) << dir.read("NODE1/door32.sys");
    const std::vector<std::string> head = {"2", "3",         "115200",     "Trevanti 2.02",
                                           "7", "Ann Smith", "Lighthouse", "30"};
    EXPECT_EQ(std::vector<std::string>(l.begin(), l.begin() + 8), head);
    EXPECT_TRUE(minutes_near(l[8], 37)) << l[8];
    EXPECT_EQ(l[9], "1");
    EXPECT_EQ(l[10], "1"); // TR1.CNF's node, not the board's 3

    caller.start(door(o, "door32.sys"));
    ASSERT_TRUE(caller.wait_for("DOOR PROBE: hello Ann Smith")) << caller.screen_text();
    EXPECT_TRUE(caller.wait_for("line 2:3"));
    caller.type("xyz\r");
    EXPECT_TRUE(caller.wait_for("You typed: xyz")) << caller.screen_text();
    EXPECT_EQ(caller.wait_exit(), 0);

    // Nothing went back to the board; the caller log is Trevanti's own.
    EXPECT_EQ(dir.read("BBS/node1/door32.sys"), board_file);
    const std::string log = dir.read("TREV/CALLERS.LOG");
    EXPECT_NE(log.find("      Drop file names node 3, this is node 1"), std::string::npos) << log;
    EXPECT_NE(log.find("      Opened Door (Fortune Cookie) at "), std::string::npos) << log;
}

TEST_F(DropFileHost, StandardIoVisitTakesUtf8BothWays) {
    dir.write("BBS/node1/door32.sys", joined_lines(door32_lines(0, 0, 25), "\n"));
    TerminalSession::Options o = menu("door32.sys", false);
    o.env["TREVNTI"] = "N";
    o.env["PRODEBUG"] = "on"; // the capture keeps what the menu sent, before the translation
    TerminalSession caller(o);
    ASSERT_TRUE(caller.wait_for(PROMPT)) << caller.screen_text();
    EXPECT_TRUE(caller.wait_for("25 left") || caller.wait_for("24 left")) << caller.screen_text();
    // libvterm drew nothing for the probe's three bytes: the caller gets UTF-8.
    EXPECT_EQ(caller.raw().substr(0, 8), "\r\xEF\xBB\xBF\x1b[6n");
    caller.type("H\r");
    ASSERT_TRUE(caller.wait_for("Trevanti Main Menu Help")) << caller.screen_text();
    EXPECT_NE(caller.raw().find("\u2550\u2550\u2550\u2550"), std::string::npos);
    EXPECT_EQ(caller.raw().find("\xCD\xCD"), std::string::npos);
    caller.type("\r");
    ASSERT_TRUE(caller.wait_for(PROMPT));
    // A typed e with acute accent is CP437 130 to the menu, which echoes it back.
    const std::size_t before = caller.raw().size();
    caller.type("\u00E9");
    caller.pump(300);
    for (int i = 0; i < 40 && caller.raw().find("\u00E9", before) == std::string::npos; ++i)
        caller.pump(100);
    EXPECT_NE(caller.raw().find("\u00E9", before), std::string::npos);
    caller.type("\r1\r");
    ASSERT_TRUE(caller.wait_for("Fortune Cookie")) << caller.screen_text();
    caller.type("1\r");
    EXPECT_EQ(caller.wait_exit(), 0);
    const std::string capture = dir.read("TREV/DEBUG1.OUT");
    EXPECT_NE(capture.find('\x82'), std::string::npos);
    EXPECT_EQ(capture.find("\xC3\xA9"), std::string::npos);
    const std::vector<std::string> l = lines_of(dir.read("NODE1/door32.sys"));
    ASSERT_EQ(l.size(), 11u);
    EXPECT_EQ(l[0], "0");
    EXPECT_EQ(l[1], "0");

    caller.start(door(o, "door32.sys"));
    ASSERT_TRUE(caller.wait_for("DOOR PROBE: hello Ann Smith")) << caller.screen_text();
    EXPECT_TRUE(caller.wait_for("line 0:0"));
    caller.type("abc\r");
    EXPECT_TRUE(caller.wait_for("You typed: abc")) << caller.screen_text();
    EXPECT_EQ(caller.wait_exit(), 0);
}

TEST_F(DropFileHost, ACp437TerminalKeepsCp437Bytes) {
    dir.write("BBS/node1/door32.sys", joined_lines(door32_lines(2, 3)));
    TerminalSession::Options o = menu("door32.sys", true);
    o.answer_queries = false; // the stand-in answers by hand
    o.utf8 = false;
    o.env["TREVNTI"] = "N";
    TerminalSession caller(o);
    for (int i = 0; i < 100 && caller.raw().find("\x1b[6n") == std::string::npos; ++i)
        caller.pump(50);
    ASSERT_EQ(caller.raw().substr(0, 8), "\r\xEF\xBB\xBF\x1b[6n");
    caller.type("\x1b[1;4R"); // the three bytes took three columns
    ASSERT_TRUE(caller.wait_for(PROMPT)) << caller.screen_text();
    caller.type("H\r");
    ASSERT_TRUE(caller.wait_for("Trevanti Main Menu Help")) << caller.screen_text();
    EXPECT_NE(caller.raw().find("\xCD\xCD\xCD\xCD"), std::string::npos);
    EXPECT_EQ(caller.raw().find("\u2550"), std::string::npos);
}

// Without TREVANTI.INI a drop-file board's caller is asked for UTF-8: a UTF-8 terminal gets
// its boxes in UTF-8, and on a CP437 terminal the three characters the question drew are
// wiped before the menu starts.
TEST_F(DropFileHost, WithoutTrevantiIniTheTerminalIsAsked) {
    std::remove(dir.file("TREV/TREVANTI.INI").c_str());
    dir.write("BBS/node1/door32.sys", joined_lines(door32_lines(2, 3)));
    {
        TerminalSession::Options o = menu("door32.sys", true);
        o.env["TREVNTI"] = "N";
        TerminalSession caller(o);
        ASSERT_TRUE(caller.wait_for(PROMPT)) << caller.screen_text();
        EXPECT_EQ(caller.raw().substr(0, 8), "\r\xEF\xBB\xBF\x1b[6n");
        caller.type("H\r");
        ASSERT_TRUE(caller.wait_for("Trevanti Main Menu Help")) << caller.screen_text();
        EXPECT_NE(caller.raw().find("\u2550\u2550\u2550\u2550"), std::string::npos);
        EXPECT_EQ(caller.raw().find("\xCD\xCD"), std::string::npos);
    }
    TerminalSession::Options o = menu("door32.sys", true);
    o.answer_queries = false;
    o.utf8 = false;
    o.env["TREVNTI"] = "N";
    TerminalSession caller(o);
    for (int i = 0; i < 100 && caller.raw().find("\x1b[6n") == std::string::npos; ++i)
        caller.pump(50);
    // What this terminal drew for the three bytes.
    const std::string drawn = caller.row(0).substr(0, 3);
    ASSERT_EQ(drawn.size(), 3u) << caller.screen_text();
    ASSERT_EQ(drawn.find(' '), std::string::npos) << drawn;
    caller.type("\x1b[1;4R");
    for (int i = 0; i < 100 && caller.raw().find("\r       \r") == std::string::npos; ++i)
        caller.pump(50);
    EXPECT_NE(caller.row(0).substr(0, 3), drawn) << caller.screen_text();
    ASSERT_TRUE(caller.wait_for(PROMPT)) << caller.screen_text();
    EXPECT_EQ(caller.screen_text().find(drawn), std::string::npos) << caller.screen_text();
}

// A board that passes telnet through on the socket: the node says so, and the caller's
// telnet commands never reach the menu as keys.
TEST_F(DropFileHost, ASocketThatSpeaksTelnet) {
    dir.write("TREV/TREVANTI.INI", "[node 1]\nTelnet = yes\nCharset = cp437\n");
    dir.write("BBS/node1/door32.sys", joined_lines(door32_lines(2, 3)));
    TerminalSession::Options o = menu("door32.sys", true);
    o.env["TREVNTI"] = "N";
    TerminalSession caller(o);
    ASSERT_TRUE(caller.wait_for(PROMPT)) << caller.screen_text();
    EXPECT_EQ(caller.raw().find("\x1b[6n"), std::string::npos);      // cp437: no probe
    EXPECT_NE(caller.raw().find("\xFF\xFB\x01"), std::string::npos); // WILL ECHO
    // DO ECHO and DO SGA answer the offers, then the caller types 1.
    caller.type("\xFF\xFD\x01\xFF\xFD\x03"
                "1\r\n");
    ASSERT_TRUE(caller.wait_for("Guess (DOOR.SYS)")) << caller.screen_text();
}

TEST_F(DropFileHost, DoorSysVisitOn52Lines) {
    dir.write("BBS/node1/DOOR.SYS", joined_lines(door_sys_lines("COM1:", 42)));
    TerminalSession::Options o = menu("DOOR.SYS", false);
    o.env["TREVNTI"] = "N";
    TerminalSession caller(o);
    ASSERT_TRUE(caller.wait_for(PROMPT)) << caller.screen_text();
    EXPECT_TRUE(caller.wait_for("42 left") || caller.wait_for("41 left")) << caller.screen_text();
    caller.type("1\r");
    ASSERT_TRUE(caller.wait_for("Guess (DOOR.SYS)")) << caller.screen_text();
    caller.type("3\r");
    ASSERT_TRUE(caller.wait_for("Loading Guess (DOOR.SYS)")) << caller.screen_text();
    EXPECT_EQ(caller.wait_exit(), 0);
    EXPECT_EQ(dir.read("NODE1/RUNDOOR.BAT"),
              "CTTY COM1\r\nCD\\DOORS\r\nGUESS.SH C:\\NODE1\\DOOR.SYS\r\nCTTY CON\r\n");
    const std::vector<std::string> l = lines_of(dir.read("NODE1/DOOR.SYS"));
    ASSERT_EQ(l.size(), 52u);
    EXPECT_EQ(l[0], "COM1:");
    EXPECT_EQ(l[1], "38400");
    EXPECT_EQ(l[3], "1");
    EXPECT_EQ(l[9], "BOB BROWN");
    EXPECT_EQ(l[10], "SPRINGFIELD");
    EXPECT_EQ(l[14], "25");
    EXPECT_TRUE(minutes_near(l[18], 42)) << l[18];
    EXPECT_EQ(std::atoi(l[17].c_str()), 60 * std::atoi(l[18].c_str()));
    EXPECT_EQ(l[19], "GR");
    EXPECT_EQ(l[20], "23");
    EXPECT_EQ(l[25], "3");
    EXPECT_EQ(l[32], dir.path() + "/BBS/node1/");
    EXPECT_EQ(l[34], "John Sysop");
}

TEST_F(DropFileHost, UnusableDropFilesEndWithAClearMessage) {
    std::vector<std::string> truncated = door_sys_lines();
    truncated.resize(15);
    const struct {
        const char* file;
        std::string text;
        std::vector<std::string> extra;
        const char* message;
    } cases[] = {
        {"door32.sys", "", {}, "Bad drop file: door32.sys is empty"},
        {"door32.sys",
         "\x89PNG\r\n\x1a\n\x01\x02IHDR",
         {},
         "Bad drop file: door32.sys is cut short: 1 of 11 lines"},
        {"door32.sys",
         std::string(500, '\xff') + "\n\n\n\n\n\n\n\n\n\n\n",
         {},
         "Bad drop file: door32.sys line 1 (comm type) is not a number from 0 to 2"},
        {"DOOR.SYS",
         joined_lines(truncated),
         {},
         "Bad drop file: DOOR.SYS is cut short: 15 of 26 lines"},
        {"DOOR.SYS",
         joined_lines(door_sys_lines()),
         {"LOCAL"},
         "LOCAL is refused: the drop file names the caller"},
        {"Door32.Sys", "", {}, "Can't read drop file"},
        {"door32.sys",
         joined_lines(door32_lines(2, 9)),
         {},
         "Bad drop file: door32.sys line 2 (comm handle) is not a socket or terminal"},
    };
    for (const auto& c : cases) {
        if (std::string_view(c.message).starts_with("Can't read"))
            std::remove(dir.file("BBS/node1/Door32.Sys").c_str());
        else
            dir.write(std::string("BBS/node1/") + c.file, c.text);
        std::remove(dir.file("TREV/$door.err").c_str());
        TerminalSession::Options o = menu(c.file, false);
        o.argv.insert(o.argv.end(), c.extra.begin(), c.extra.end());
        TerminalSession caller(o);
        EXPECT_EQ(caller.wait_exit(), 99) << c.message;
        const std::string report = dir.read("TREV/$door.err");
        EXPECT_NE(report.find(c.message), std::string::npos) << c.message << "\n" << report;
        EXPECT_FALSE(dir.exists("NODE1/RUNDOOR.BAT"));
    }
}

// DOOR32.SYS comm type 2 takes only a socket or a terminal as the caller's line, looked at
// before the program has descriptors of its own: standard input or error, a pipe, a file or
// a closed number (which the program's own descriptors would take) is the fatal drop-file
// error, never a visit on the wrong descriptor.
TEST_F(DropFileHost, TheCommHandleMustBeASocketOrATerminal) {
    constexpr char REFUSED[] =
        "Bad drop file: door32.sys line 2 (comm handle) is not a socket or terminal";
    const struct {
        const char* name;
        int handle;
        const char* start; // the shell's command that starts the program: $0 it, $1 the file
        bool socket;
        bool refused;
    } cases[] = {
        {"handle 0, standard input on /dev/null", 0, "exec \"$0\" TR1.CNF \"$1\"", false, true},
        {"handle 2, standard error in a file", 2, "exec \"$0\" TR1.CNF \"$1\" 2>>err.txt", false,
         true},
        {"a pipe", 5, "true | exec \"$0\" TR1.CNF \"$1\" 5<&0", false, true},
        {"a regular file", 5, "exec \"$0\" TR1.CNF \"$1\" 5<\"$1\"", false, true},
        {"a closed handle, the program's own next", 3, "exec \"$0\" TR1.CNF \"$1\"", false, true},
        {"a socket", 3, "exec \"$0\" TR1.CNF \"$1\"", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dir.write("BBS/node1/door32.sys", joined_lines(door32_lines(2, c.handle)));
        std::remove(dir.file("TREV/$door.err").c_str());
        TerminalSession::Options o = menu("door32.sys", c.socket);
        o.pty_is_stdio = false;
        o.argv = {"/bin/sh", "-c", c.start, TREVNTI_BIN, o.argv[2]};
        TerminalSession caller(o);
        if (!c.refused) {
            EXPECT_TRUE(caller.wait_for(PROMPT)) << caller.screen_text();
            caller.type("X\r");
        }
        EXPECT_EQ(caller.wait_exit(), c.refused ? 99 : 0);
        EXPECT_EQ(dir.exists("TREV/$door.err"), c.refused);
        if (c.refused) {
            EXPECT_NE(dir.read("TREV/$door.err").find(REFUSED), std::string::npos);
        }
    }
}

// DOOR.SYS says the caller sits at the node, but the node has no console to take the keys.
TEST_F(DropFileHost, ALocalCallerWithoutALocalConsoleIsRefused) {
    std::vector<std::string> lines = door_sys_lines();
    lines[0] = "COM0:";
    dir.write("BBS/node1/DOOR.SYS", joined_lines(lines));
    TerminalSession::Options o = menu("DOOR.SYS", false);
    o.pty_is_stdio = false;
    TerminalSession caller(o);
    EXPECT_EQ(caller.wait_exit(), 99);
    EXPECT_NE(dir.read("TREV/$door.err")
                  .find("DOOR.SYS names a local caller (COM0:), but this node has no local "
                        "console"),
              std::string::npos)
        << dir.read("TREV/$door.err");
}

TEST_F(DropFileHost, NoMinutesLeftEndsTheVisitAtOnce) {
    dir.write("BBS/node1/door32.sys", joined_lines(door32_lines(2, 3, 0)));
    TerminalSession caller(menu("door32.sys", true));
    EXPECT_EQ(caller.wait_exit(), 0);
    EXPECT_FALSE(dir.exists("NODE1/RUNDOOR.BAT"));
    EXPECT_NE(dir.read("TREV/CALLERS.LOG").find("Time Limit Exceeded!"), std::string::npos);
}

} // namespace
} // namespace trevanti
