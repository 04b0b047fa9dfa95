// The sysop's console end to end: TREVNTI on the sample BBS with the node's screen and
// keyboard on a pseudo-terminal, read through a terminal emulator; the sysop's keys go in as a
// terminal sends them.
#include "tests/e2e/terminal_session.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace trevanti {
namespace {

using testing::TempDir;
using testing::TerminalSession;

// The keys as an xterm sends them.
constexpr char F2[] = "\x1bOQ", F5[] = "\x1b[15~", F10[] = "\x1b[21~", UP[] = "\x1bOA",
               PG_UP[] = "\x1b[5~", PG_DN[] = "\x1b[6~", HOME[] = "\x1bOH", F1[] = "\x1bOP",
               ALT_M[] = "\x1bm";
// The screen checks look for ordinary output only in the rows above this one, so text in the
// status area can't be taken for it.
constexpr int FIRST_STATUS_ROW = 23; // rows counted from 0 on a 25-row terminal
constexpr int SECOND_STATUS_ROW = 24;
constexpr char PROMPT[] = "Door Command [1-3] [G,O,X] [H]elp ?";

// The offset is added before the conversion to local time, so hours and midnight wrap by
// themselves: at 00:00 an offset of -1 gives 23:59.
std::string hh_mm(int minutes_from_now) {
    const std::time_t t = std::time(nullptr) + std::time_t{60} * minutes_from_now;
    std::tm tm{};
    localtime_r(&t, &tm);
    // Room for five characters, as in 09:05, and the terminating zero.
    char text[6];
    std::snprintf(text, sizeof text, "%02d:%02d", tm.tm_hour, tm.tm_min);
    return text;
}

// Brings the text to exactly width characters: a shorter one gets blanks at its end, a longer one
// is cut. For example, "A" at width 2 becomes "A" and one blank.
std::string padded(std::string text, std::size_t width) {
    text.resize(width, ' ');
    return text;
}

// A node status record: status, node number, caller, city.
std::string node_record(std::string_view status, std::string_view number, std::string_view name,
                        std::string_view city) {
    // The four fields make 2 + 2 + 25 + 24 = 53 bytes with no separator, so records can simply be
    // joined. The name starts at byte 4 and the city at byte 29; a field of the wrong width would
    // shift all that follows.
    return padded(std::string(status), 2) + padded(std::string(number), 2) +
           padded(std::string(name), 25) + padded(std::string(city), 24);
}

// The fixture for the console tests. A test first builds the board with make_bbs, then edits its
// files if it needs to, and only then calls start, which runs the program on that directory. What
// the program left behind is read back through log, users_level and dir.
class ConsoleVisit : public ::testing::Test {
  protected:
    // The sample BBS with the caller at the node ("local") or on a line ("remote").
    void make_bbs(const char* where) {
        const std::string cmd = std::string(SAMPLE_BBS) + " " + dir.path() + " " + where;
        // ADD_FAILURE marks the test as failed but does not leave it, so the lines after make_bbs
        // still run.
        if (std::system(cmd.c_str()) != 0) ADD_FAILURE() << "sample_bbs failed";
    }
    // Changes lines of the host configuration (numbered from 1).
    void set_board_lines(const std::vector<std::pair<int, std::string>>& changes) {
        // The file is split at CR LF, the chosen lines are replaced and the whole is written back
        // with the same line ends, so the other lines keep their numbers and contents.
        std::vector<std::string> lines;
        const std::string text = dir.read("PCB/PCBOARD.DAT");
        // The loop counts on each line ending in CR LF, the last one too: the next line starts two
        // bytes after the place where the pair was found.
        for (std::size_t from = 0; from < text.size();) {
            const std::size_t end = text.find("\r\n", from);
            lines.push_back(text.substr(from, end - from));
            from = end + 2;
        }
        // Line n is at index n - 1, so {90, "-1"} sets lines[89]. The number must be one the file
        // has, as the vector is not extended here.
        for (const auto& [n, value] : changes) lines[static_cast<std::size_t>(n - 1)] = value;
        std::string out;
        for (const std::string& l : lines) out += l + "\r\n";
        dir.write("PCB/PCBOARD.DAT", out);
    }
    // The node batch's start after a door: in the product directory, no greeting screens.
    std::unique_ptr<TerminalSession> start(std::map<std::string, std::string> env = {},
                                           bool alternate_screen = false) {
        // These three are assigned and so replace whatever the test passed under the same names.
        env["DOSDRIVES"] = "C=" + dir.path();
        env["TERM"] = "xterm";
        env["LC_ALL"] = "C.UTF-8";
        // emplace adds an entry only when the name is not there yet, so a test can pass its own
        // TREVNTI or LOCALTTY and keep it.
        env.emplace("TREVNTI", "N");
        env.emplace("LOCALTTY", "");
        TerminalSession::Options o;
        o.argv = {TREVNTI_BIN, "TR1.CNF", "C:\\PCB"};
        o.cwd = dir.path() + "/TREV";
        o.env = env;
        o.alternate_screen = alternate_screen;
        auto s = std::make_unique<TerminalSession>(o);
        // EXPECT and not ASSERT, as ASSERT can only return from a void function. The session is
        // therefore returned even when the prompt never came, and the test goes on with a failure
        // noted.
        EXPECT_TRUE(s->wait_for(PROMPT)) << s->screen_text();
        return s;
    }
    // Waits until row r shows the text.
    bool wait_row(TerminalSession& s, int r, std::string_view text, int ms = 5000) {
        // The deadline is on the steady clock, so a change of the system time can neither shorten
        // nor stretch the wait.
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < end) {
            if (s.row(r).find(text) != std::string::npos) return true;
            s.pump(20);
        }
        // One more look after the deadline, for text that came in with the last pump.
        return s.row(r).find(text) != std::string::npos;
    }
    // Without a caller log the result is an empty string, so a test that searches it fails with
    // its own message.
    std::string log() { return dir.exists("PCB/CALLER") ? dir.read("PCB/CALLER") : ""; }
    // User records are 400 bytes long and the level is the byte at offset 107, so record 1 has it
    // at byte 507. The cast keeps levels above 127 from turning negative where char is signed.
    std::uint8_t users_level(int record) {
        return static_cast<std::uint8_t>(dir.read("PCB/USERS")[400 * record + 107]);
    }
    // The minutes left the last prompt on the screen shows.
    static int minutes_left(const std::string& screen) {
        static const std::regex LEFT("(\\d+) left\\)");
        // Stays -1 when no prompt with a time is found. Older prompts may still be on the screen,
        // so each match overwrites the one before and the lowest one counts.
        int n = -1;
        for (auto it = std::sregex_iterator(screen.begin(), screen.end(), LEFT);
             it != std::sregex_iterator(); ++it)
            n = std::stoi((*it)[1]);
        return n;
    }

    TempDir dir;
};

TEST_F(ConsoleVisit, CallModeShowsTheCallerTheProgramAndTheTime) {
    make_bbs("local");
    auto s = start();
    s->type(F1); // any key draws the status area again
    ASSERT_TRUE(wait_row(*s, FIRST_STATUS_ROW, "[Trevanti v2.02]")) << s->screen_text();
    const std::string first = s->row(FIRST_STATUS_ROW);
    // The row is checked by column: the caller from 0, the title from 50, the clock from 73.
    // Padding to 47 also proves that nothing follows the city up to there.
    EXPECT_EQ(first.substr(0, 47), padded(" (LocalE) MARY JONES - SHELBYVILLE", 47));
    EXPECT_EQ(first.substr(50, 17), "[Trevanti v2.02] ");
    const std::string clock = first.substr(73, 5); // after the logon time and the sysop flag
    // The minute may turn between the drawing of the row and this check, so the minute before is
    // accepted as well.
    EXPECT_TRUE(clock == hh_mm(0) || clock == hh_mm(-1)) << first;
    const std::string second = s->row(SECOND_STATUS_ROW);
    EXPECT_EQ(second.substr(0, 52), " (12-21-26)  #On=42  Sec0=20  Up=0/0k  Dn=0/0k  (BA)");
    EXPECT_EQ(second.substr(65), "0 (Home)=Help");
    s->type("X\r");
    EXPECT_EQ(s->wait_exit(), 0);
}

TEST_F(ConsoleVisit, PageKeysSwitchTheStatusMode) {
    make_bbs("local");
    auto s = start();
    struct Step {
        const char* key;
        std::string first, second;
    };
    // The steps run in this order within one call, each from the mode the step before has left.
    // The last one expects the caller's row again, so the way back from the key list is covered
    // too.
    const Step steps[] = {
        {PG_UP, "       M", " Areas:"},
        {PG_DN, "  555-0100      /  555-0199       E/D: 000000  P/W: ************", "  C1:"},
        {HOME, "  Alt-  N=Next  X=Exit  F=File-Out  I=File-In  P=Prt-On", "  F2=Lkout F3=Print"},
        {F1, " (LocalE) MARY JONES", "(Home)=Help"},
    };
    for (const Step& step : steps) {
        s->type(step.key);
        EXPECT_TRUE(wait_row(*s, FIRST_STATUS_ROW, step.first)) << s->screen_text();
        EXPECT_TRUE(wait_row(*s, SECOND_STATUS_ROW, step.second)) << s->screen_text();
    }
    s->type("X\r");
    EXPECT_EQ(s->wait_exit(), 0);
}

TEST_F(ConsoleVisit, UpGivesFiveMinutes) {
    make_bbs("local");
    auto s = start();
    const int before = minutes_left(s->screen_text());
    // This also stops the test when no time was found, as minutes_left then gives -1.
    ASSERT_GT(before, 0) << s->screen_text();
    s->type(UP);
    s->type("\r"); // an empty line: the prompt again, with the time
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // The old prompt can still be the last one on the screen for a while, so the loop pumps until
    // a time at least four minutes higher shows or five seconds have passed.
    while (minutes_left(s->screen_text()) < before + 4 && std::chrono::steady_clock::now() < end)
        s->pump(20);
    const int after = minutes_left(s->screen_text());
    // A minute of the call may run out in between: from 40 minutes the new prompt shows 45, or 44
    // if it did.
    EXPECT_TRUE(after == before + 5 || after == before + 4) << before << " " << after;
    s->type("X\r");
    // The file is read only after the program has ended, so the credit it writes on the way out is
    // in it.
    ASSERT_EQ(s->wait_exit(), 0);
    const std::string sys = dir.read("PCB/PCBOARD.SYS");
    // A 16-bit number with its low byte first: five minutes are the bytes 5 and 0.
    EXPECT_EQ(sys[78] | (sys[79] << 8), 5); // the credit goes back to the host
}

TEST_F(ConsoleVisit, ShellRunsComspecAndComesBack) {
    make_bbs("local");
    const std::string script = dir.file("shell.sh");
    // The script leaves its working directory on the first line of the mark file and the
    // terminal's settings after it, so both can be checked once the shell is gone.
    testing::write_native_file(script, "#!/bin/sh\n"
                                       "echo SHELL-RAN\n"
                                       "pwd -P > \"$SHELL_MARK\"\n"
                                       "stty -a >> \"$SHELL_MARK\"\n");
    // Without the execute permission the script could not be run as a program.
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    auto s = start({{"COMSPEC", script}, {"SHELL_MARK", dir.file("mark.txt")}});
    s->type(F5);
    ASSERT_TRUE(s->wait_for("Sysop back from DOS at")) << s->screen_text();
    // Both texts were shown while the shell had the terminal and need not be on the screen any
    // more, so they are looked for in the raw output.
    EXPECT_NE(s->raw().find("Type EXIT to return to [Trevanti v2.02]"), std::string::npos);
    EXPECT_NE(s->raw().find("SHELL-RAN"), std::string::npos);
    const std::string mark = dir.read("mark.txt");
    // pwd -P prints the path with symbolic links resolved, so the expected path is resolved as
    // well; a temporary directory behind a link would otherwise not match.
    EXPECT_EQ(mark.substr(0, mark.find('\n')),
              std::filesystem::canonical(dir.path() + "/TREV").string());
    // The shell had the terminal in its normal mode: lines and echo.
    EXPECT_NE(mark.find(" icanon"), std::string::npos) << mark;
    // stty puts a minus before a setting that is off, so the blank in front rules out "-echo", and
    // the one behind rules out longer names such as "echoe".
    EXPECT_NE(mark.find(" echo "), std::string::npos) << mark;
    EXPECT_NE(log().find("      Sysop exited to DOS at "), std::string::npos) << log();
    EXPECT_NE(log().find("      Sysop back from DOS at "), std::string::npos) << log();
    ASSERT_TRUE(s->wait_for(PROMPT)) << s->screen_text();
    s->type("X\r");
    EXPECT_EQ(s->wait_exit(), 0);
}

// On a terminal with an alternate screen (xterm, tmux, ssh clients) the full-screen console
// goes away with it while the shell runs; the sysop still reads where he is and how to return.
TEST_F(ConsoleVisit, WhileTheShellRunsTheSysopSeesHowToReturn) {
    make_bbs("local");
    const std::string script = dir.file("shell.sh");
    // The script waits until the file named by SHELL_GO exists. That holds the shell open for as
    // long as the test needs to look at the screen.
    testing::write_native_file(script, "#!/bin/sh\n"
                                       "echo SHELL-RAN\n"
                                       "while [ ! -f \"$SHELL_GO\" ]; do sleep 0.05; done\n");
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    auto s = start({{"COMSPEC", script}, {"SHELL_GO", dir.file("go")}}, true);
    s->type(F5);
    ASSERT_TRUE(s->wait_for("SHELL-RAN")) << s->screen_text();
    EXPECT_TRUE(s->wait_for("Sysop exited to DOS at ")) << s->screen_text();
    EXPECT_TRUE(s->wait_for("Type EXIT to return to [Trevanti v2.02]")) << s->screen_text();
    // Creating the file ends the script's loop, and with it the shell.
    testing::write_native_file(dir.file("go"), "");
    ASSERT_TRUE(s->wait_for("Sysop back from DOS at")) << s->screen_text();
    ASSERT_TRUE(s->wait_for(PROMPT)) << s->screen_text();
    s->type("X\r");
    EXPECT_EQ(s->wait_exit(), 0);
}

TEST_F(ConsoleVisit, AltMListsTheNodes) {
    make_bbs("local");
    // The second record has no node number and must be missing from the list. The fourth has a
    // number but a blank status and must be listed as having no caller.
    dir.write("PCB/PCBSTAT.DAT", node_record("A", "1 ", "MARY JONES", "SHELBYVILLE") +
                                     node_record(" ", "  ", "", "") +
                                     node_record("T", "3 ", "JOHN SYSOP", "SPRINGFIELD") +
                                     node_record(" ", "4 ", "", ""));
    auto s = start();
    s->type(ALT_M);
    // This is the last row of the list, so once it shows, the rows above it are on the screen too
    // and the copy taken next is complete.
    ASSERT_TRUE(s->wait_for(" 4     No Caller this Node")) << s->screen_text();
    const std::string screen = s->screen_text();
    EXPECT_NE(screen.find("Node          Status                     Caller\n"
                          "----   ---------------------   -------------------------\n"
                          " 1     Available for Chat      MARY JONES - SHELBYVILLE\n"
                          " 3     Transferring a File     JOHN SYSOP - SPRINGFIELD\n"
                          " 4     No Caller this Node\n"),
              std::string::npos)
        << screen;
    s->type("X\r");
    EXPECT_EQ(s->wait_exit(), 0);
}

TEST_F(ConsoleVisit, AChatRequestIsAnnouncedOnce) {
    make_bbs("local");
    set_board_lines({{90, "-1"}, {91, "1"}, {93, "0"}}); // a network; check at every prompt
    // The second record's status holds 1, the number of the node under test: that is node 2 asking
    // for a chat with this one.
    dir.write("PCB/PCBSTAT.DAT", node_record("A", "1 ", "MARY JONES", "SHELBYVILLE") +
                                     node_record("1 ", "2 ", "JOHN SYSOP", "SPRINGFIELD"));
    auto s = start();
    ASSERT_TRUE(s->wait_for("(JOHN SYSOP) on node (2) wants to CHAT with you!"))
        << s->screen_text();
    s->type("Z\r"); // nothing: the menu is drawn anew and asks again
    ASSERT_TRUE(s->wait_for("Main Menu")) << s->screen_text();
    ASSERT_TRUE(s->wait_for(PROMPT)) << s->screen_text();
    // A second announcement could come a little after the prompt; the pause gives it time to show
    // before its absence is checked.
    s->pump(300);
    EXPECT_EQ(s->screen_text().find("wants to CHAT"), std::string::npos) << s->screen_text();
    EXPECT_TRUE(wait_row(*s, FIRST_STATUS_ROW, "1 (LocalE)")); // the node number first
    s->type("X\r");
    EXPECT_EQ(s->wait_exit(), 0);
}

TEST_F(ConsoleVisit, ChatAtTheNode) {
    make_bbs("local");
    auto s = start();
    s->type(F10);
    ASSERT_TRUE(s->wait_for("Press (ESC) to exit chat mode.  Sysop CHAT active at"))
        << s->screen_text();
    s->type("hello there");
    ASSERT_TRUE(s->wait_for("hello there")) << s->screen_text();
    int rows_seen = 0;
    // Each row above the status area is searched, so the count also proves that the typed text is
    // echoed once and not twice.
    for (int r = 0; r < FIRST_STATUS_ROW; ++r) {
        const std::size_t at = s->row(r).find("hello there");
        if (at == std::string::npos) continue;
        ++rows_seen;
        EXPECT_EQ(s->foreground(r, static_cast<int>(at)), 10); // the sysop's green
    }
    EXPECT_EQ(rows_seen, 1);
    EXPECT_TRUE(wait_row(*s, SECOND_STATUS_ROW, "7 (Home)=Help")) << s->screen_text();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    s->type("\x1b");
    ASSERT_TRUE(s->wait_for("Sysop CHAT ended at")) << s->screen_text();
    ASSERT_TRUE(s->wait_for(PROMPT)) << s->screen_text();
    s->type("X\r");
    EXPECT_EQ(s->wait_exit(), 0);
}

// A caller on a line whose port is not configured: the sysop's keys still act on the call.
TEST_F(ConsoleVisit, LockOutSavesLevelZeroAndLogsTheCallerOff) {
    make_bbs("remote");
    set_board_lines({{52, "NONE"}});
    // The level is checked beforehand so that the 0 found later is known to be the program's
    // doing.
    ASSERT_EQ(users_level(1), 20);
    auto s = start();
    s->type(F2);
    EXPECT_EQ(s->wait_exit(), 0);
    std::string shown = s->screen_text(); // the message may wrap at the screen's edge
    // Without the line breaks, a message split over two rows is in one piece again and can be
    // found.
    std::erase(shown, '\n');
    EXPECT_NE(shown.find("Automatic Lock-Out completed!"), std::string::npos) << shown;
    EXPECT_EQ(users_level(1), 0);
    EXPECT_EQ(users_level(0), 110); // nobody else's record changes
    EXPECT_NE(log().find("      Automatic Lock-Out completed!"), std::string::npos) << log();
    EXPECT_NE(log().find("MARY JONES Off Automatically"), std::string::npos) << log();
    // The file keeps its first 9 bytes and is blank after them: 9 + 119 makes 128 bytes, and the
    // comparison fails if it is longer or shorter.
    EXPECT_EQ(dir.read("PCB/PCBOARD.SYS").substr(9), std::string(119, ' '));
}

// The caller on a serial line (a pseudo-terminal as COM1), the node's console on a second
// pseudo-terminal named by LOCALTTY; a terminal emulator reads each.
class TwoTerminals : public ConsoleVisit {
  protected:
    void SetUp() override {
        make_bbs("remote");
        // The port runs at the connect speed, so the hang-up waits only its shorter time.
        std::string sys = dir.read("PCB/PCBOARD.SYS");
        // Five characters replace five, so the fields behind them stay at their offsets.
        sys.replace(13, 5, "14400");
        dir.write("PCB/PCBOARD.SYS", sys);
        // The node's terminal: held open by a program that leaves it alone.
        TerminalSession::Options c;
        c.argv = {"/bin/sleep", "600"};
        console = std::make_unique<TerminalSession>(c);
        TerminalSession::Options o;
        o.argv = {TREVNTI_BIN, "TR1.CNF", "C:\\PCB"};
        o.cwd = dir.path() + "/TREV";
        o.env = {{"DOSDRIVES", "C=" + dir.path()},
                 {"LOCALTTY", console->slave_name()},
                 {"COM1", "@PTY@"},
                 {"TREVNTI", "N"},
                 {"TERM", "xterm"},
                 {"LC_ALL", "C.UTF-8"}};
        o.pty_is_stdio = false;
        // This session runs the program itself, while the console's session runs only sleep. The
        // tests therefore ask the caller for the exit code, even when the key that ends the call
        // was typed at the console.
        caller = std::make_unique<TerminalSession>(o);
        // A fatal failure in SetUp keeps the test body from running, so each test starts with the
        // prompt on both screens.
        ASSERT_TRUE(caller->wait_for(PROMPT)) << caller->screen_text();
        ASSERT_TRUE(console->wait_for(PROMPT)) << console->screen_text();
    }
    // Where the text shows on the screen: row and column, or -1.
    static std::pair<int, int> find(TerminalSession& s, std::string_view text) {
        // The text must fit on one row to be found, and the status rows are left out.
        for (int r = 0; r < FIRST_STATUS_ROW; ++r)
            if (std::size_t at = s.row(r).find(text); at != std::string::npos)
                return {r, static_cast<int>(at)};
        return {-1, -1};
    }

    // Members go in reverse order: the caller's session is destroyed first, then the console whose
    // terminal its program uses, and the base class's directory after both.
    std::unique_ptr<TerminalSession> console;
    std::unique_ptr<TerminalSession> caller;
};

TEST_F(TwoTerminals, TheStatusLineShowsTheRemoteCaller) {
    console->type(F1);
    EXPECT_TRUE(wait_row(*console, FIRST_STATUS_ROW,
                         padded(" (14400E) MARY JONES - SHELBYVILLE", 50) + "[Trevanti v2.02]"))
        << console->screen_text();
    // The console has shown the status row by now, so this checks that the sysop's row is not sent
    // down the caller's line.
    EXPECT_EQ(caller->screen_text().find("Trevanti v2.02]"), std::string::npos);
    caller->type("X\r");
    EXPECT_EQ(caller->wait_exit(), 0);
}

TEST_F(TwoTerminals, ChatCarriesTextBothWays) {
    console->type(F10);
    ASSERT_TRUE(caller->wait_for("Sysop CHAT active at")) << caller->screen_text();
    caller->type("hello sysop");
    ASSERT_TRUE(console->wait_for("hello sysop")) << console->screen_text();
    ASSERT_TRUE(caller->wait_for("hello sysop")) << caller->screen_text();
    caller->type("\x1b"); // the caller cannot end the chat
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    console->type(" hi mary");
    // The sysop's words join the caller's on the same row, which shows that the chat was still on
    // after the caller's Esc.
    ASSERT_TRUE(caller->wait_for("hello sysop hi mary")) << caller->screen_text();
    ASSERT_TRUE(console->wait_for("hello sysop hi mary")) << console->screen_text();
    // The caller types in white, the sysop in green, on both screens.
    for (TerminalSession* s : {caller.get(), console.get()}) {
        const auto [r, c] = find(*s, "hello sysop hi mary");
        ASSERT_GE(r, 0);
        EXPECT_EQ(s->foreground(r, c), 15);
        // "hello sysop" and the blank take columns 0 to 11 of the match, so column 12 is the "h"
        // of the sysop's "hi".
        EXPECT_EQ(s->foreground(r, c + 12), 10);
    }
    EXPECT_EQ(caller->screen_text().find("Sysop CHAT ended"), std::string::npos);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    console->type("\x1b");
    ASSERT_TRUE(caller->wait_for("Sysop CHAT ended at")) << caller->screen_text();
    ASSERT_TRUE(caller->wait_for(PROMPT)) << caller->screen_text();
    caller->type("X\r");
    EXPECT_EQ(caller->wait_exit(), 0);
}

TEST_F(TwoTerminals, TheMenusPageIsAnsweredWithSpace) {
    caller->type("O\r");
    ASSERT_TRUE(caller->wait_for("Do you want to page the SysOp (Enter)=No?"))
        << caller->screen_text();
    caller->type("Y\r");
    ASSERT_TRUE(caller->wait_for("Reason for Paging the SysOp?")) << caller->screen_text();
    caller->type("my door hangs\r");
    ASSERT_TRUE(caller->wait_for("Page ends in 30 seconds.  (Ctrl-K) Aborts.."))
        << caller->screen_text();
    ASSERT_TRUE(console->wait_for("Press (Space) to answer page, anything else to ignore."))
        << console->screen_text();
    // Checked after the console has shown the question, so it had been asked by then and went to
    // the sysop alone.
    EXPECT_EQ(caller->screen_text().find("Press (Space)"), std::string::npos);
    EXPECT_TRUE(wait_row(*console, SECOND_STATUS_ROW, "O (Home)=Help"));
    console->type(" ");
    ASSERT_TRUE(caller->wait_for("Sysop CHAT active at")) << caller->screen_text();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    console->type("\x1b");
    ASSERT_TRUE(caller->wait_for("Press (Enter) to continue:")) << caller->screen_text();
    EXPECT_NE(log().find("      Operator Paged at "), std::string::npos) << log();
    // The first Enter answers the question to continue; X and Enter then leave the program from
    // the menu.
    caller->type("\rX\r");
    EXPECT_EQ(caller->wait_exit(), 0);
}

TEST_F(TwoTerminals, LockOutReachesTheCallerAndTheUsersFile) {
    console->type(F2);
    EXPECT_EQ(caller->wait_exit(), 0);
    // Read after the exit, so everything the caller was sent before the line went can be on the
    // screen.
    std::string shown = caller->screen_text();
    std::erase(shown, '\n');
    EXPECT_NE(shown.find("Automatic Lock-Out completed!"), std::string::npos) << shown;
    // Unlike the lock-out test without a configured port, this one has a working line: the caller
    // must get the message and the level must still be saved.
    EXPECT_EQ(users_level(1), 0);
    EXPECT_NE(log().find("MARY JONES Off Automatically"), std::string::npos) << log();
}

} // namespace
} // namespace trevanti
