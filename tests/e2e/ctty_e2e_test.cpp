// CTTY end to end: Debian's telnet client is the caller, on a socket trshell was handed
// (telnet:3), through a pseudo-terminal line, and on a drop-file board; trshell runs on the
// node's terminal and carries the caller's line to a line-reading script, to the sample
// board's doors and to a small curses program. Both terminals are read through libvterm.
#include "shared/record_builders.h"
#include "tests/e2e/terminal_session.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>

namespace trevanti {
namespace {

using testing::TempDir;
using testing::TerminalSession;

constexpr char TELNET[] = "/usr/bin/telnet";
constexpr char SOCAT[] = "/usr/bin/socat";

void script(const TempDir& dir, const char* path, const std::string& text) {
    dir.write(path, text);
    std::filesystem::permissions(dir.file(path), std::filesystem::perms::owner_exec,
                                 std::filesystem::perm_options::add);
}

std::size_t count_of(const std::string& text, std::string_view what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

bool process_alive(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string pid_text, name, state;
    if (!(in >> pid_text >> name >> state)) return false;
    return state != "Z";
}

// Debian's telnet client on a terminal of its own, connected to a listener of the test's;
// the accepted socket is what a host would hand to the node.
class TelnetCaller {
  public:
    explicit TelnetCaller(int rows = 25, bool utf8 = true) {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0)
            ADD_FAILURE() << "bind";
        listen(listener_, 1);
        socklen_t len = sizeof a;
        getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len);
        TerminalSession::Options o;
        o.argv = {TELNET, "127.0.0.1", std::to_string(ntohs(a.sin_port))};
        o.env = {{"TERM", "xterm"}, {"LC_ALL", utf8 ? "C.UTF-8" : "C"}};
        o.rows = rows;
        o.utf8 = utf8;
        terminal = std::make_unique<TerminalSession>(o);
        socket_ = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    }
    ~TelnetCaller() {
        if (socket_ >= 0) ::close(socket_);
        ::close(listener_);
    }
    int socket() const { return socket_; }
    // The host lets go of its copy once the node has the connection.
    void release() {
        ::close(socket_);
        socket_ = -1;
    }
    std::unique_ptr<TerminalSession> terminal;

  private:
    int listener_ = -1;
    int socket_ = -1;
};

// trshell on the node's terminal with drive C on root, the caller's connection as descriptor
// 3, and the test's variables over the node's usual ones.
std::unique_ptr<TerminalSession> start_trshell(const TempDir& dir, std::vector<std::string> argv,
                                               const std::string& root, const std::string& path,
                                               int line_fd,
                                               const std::map<std::string, std::string>& env) {
    TerminalSession::Options o;
    o.argv = std::move(argv);
    o.cwd = root;
    o.line_fd = line_fd;
    o.env = {{"DOSDRIVES", "C=" + root},     {"PATH", path},  {"TERM", "xterm"},
             {"LC_ALL", "C.UTF-8"},          {"TREVNTI", ""}, {"TRSHELL_ENV", ""},
             {"XDG_RUNTIME_DIR", dir.path()}};
    for (const auto& [k, v] : env) o.env[k] = v;
    return std::make_unique<TerminalSession>(o);
}

// trshell running the batch T of drive C.
std::unique_ptr<TerminalSession> start_node(const TempDir& dir, int line_fd,
                                            const std::map<std::string, std::string>& env) {
    std::filesystem::create_directories(dir.path() + "/c");
    return start_trshell(dir, {TRSHELL_BIN, "T"}, dir.path() + "/c", "/usr/bin:/bin", line_fd, env);
}

const std::map<std::string, std::string> TELNET_LINE = {
    {"TRCTTY", "telnet:3"}, {"TRCTTYTELNET", "Y"}, {"TRCTTYCHARSET", "UTF8"}};

constexpr char ASKING_BATCH[] = "@ECHO OFF\r\nCTTY COM1\r\nECHO Hello, caller\r\nASK.SH\r\n"
                                "CTTY CON\r\nIF ERRORLEVEL 7 ECHO level seven\r\n"
                                "ECHO On the node again\r\nPAUSE\r\n";
// A line-reading script without #!, as a sysop writes one. It also tells when the caller's
// socket (trshell's descriptor 3) reached it.
constexpr char ASK[] = "[ -e /proc/$$/fd/3 ] && echo 'The line is open here'\n"
                       "printf 'Your name? '\nread name\nprintf 'Hi, %s! ' \"$name\"\nread x\n"
                       "exit 7\n";

TEST(Ctty, TheCallerTalksToAScriptOverTelnetAndTheNodeSeesTheSame) {
    if (access(TELNET, X_OK) != 0) GTEST_SKIP() << "no telnet client";
    TempDir dir;
    std::filesystem::create_directories(dir.path() + "/c");
    dir.write("c/T.BAT", ASKING_BATCH);
    script(dir, "c/ASK.SH", ASK);
    TelnetCaller caller;
    auto node = start_node(dir, caller.socket(), TELNET_LINE);
    caller.release();
    TerminalSession& remote = *caller.terminal;
    ASSERT_TRUE(remote.wait_for("Hello, caller")) << remote.screen_text();
    ASSERT_TRUE(remote.wait_for("Your name?")) << remote.screen_text();
    remote.type("Ann\r");
    ASSERT_TRUE(remote.wait_for("Hi, Ann!")) << remote.screen_text();
    // The program talks through trshell only: the connection is not handed on.
    EXPECT_EQ(remote.screen_text().find("The line is open here"), std::string::npos);
    // The node's console showed it all, drawn through its screen model.
    ASSERT_TRUE(node->wait_for("Hi, Ann!")) << node->screen_text();
    EXPECT_TRUE(node->wait_for("Your name? Ann")) << node->screen_text();
    remote.type("\r");
    // CTTY CON: the node's terminal again, ERRORLEVEL the script's.
    ASSERT_TRUE(node->wait_for("level seven")) << node->screen_text();
    EXPECT_TRUE(node->wait_for("On the node again")) << node->screen_text();
    EXPECT_TRUE(node->wait_for("Press any key")) << node->screen_text();
    remote.pump(200);
    EXPECT_EQ(remote.screen_text().find("On the node again"), std::string::npos);
    node->type(" ");
    EXPECT_EQ(node->wait_exit(), 7); // trshell ends with the last ERRORLEVEL
}

// Keys at the node's keyboard reach the program too.
TEST(Ctty, TheNodesKeysReachTheProgram) {
    if (access(TELNET, X_OK) != 0) GTEST_SKIP() << "no telnet client";
    TempDir dir;
    dir.write("c/T.BAT", "@ECHO OFF\r\nCTTY COM1\r\nASK.SH\r\n");
    script(dir, "c/ASK.SH", ASK);
    TelnetCaller caller;
    auto node = start_node(dir, caller.socket(), TELNET_LINE);
    caller.release();
    ASSERT_TRUE(node->wait_for("Your name?")) << node->screen_text();
    node->type("Sysop\r");
    ASSERT_TRUE(caller.terminal->wait_for("Hi, Sysop!")) << caller.terminal->screen_text();
    node->type("\r");
    EXPECT_EQ(node->wait_exit(), 7);
}

// Without a caller's line recorded (a caller at the node), CTTY changes nothing and says
// nothing: the script talks on the node's terminal.
TEST(Ctty, ACallerAtTheNodeKeepsTheConsole) {
    TempDir dir;
    dir.write("c/T.BAT", ASKING_BATCH);
    script(dir, "c/ASK.SH", ASK);
    auto node = start_node(dir, -1, {});
    ASSERT_TRUE(node->wait_for("Your name?")) << node->screen_text();
    node->type("Local\r");
    ASSERT_TRUE(node->wait_for("Hi, Local!")) << node->screen_text();
    node->type("\r");
    ASSERT_TRUE(node->wait_for("level seven")) << node->screen_text();
    EXPECT_NE(node->screen_text().find("Hello, caller"), std::string::npos);
    node->type(" ");
    EXPECT_EQ(node->wait_exit(), 7); // trshell ends with the last ERRORLEVEL
}

// The caller hangs up while the script waits for a line; it ignores SIGHUP and sleeps on, so
// SIGTERM after three seconds ends it and what it started, and the batch goes on with
// ERRORLEVEL set.
TEST(Ctty, ACallerWhoHangsUpEndsTheProgramAndTheBatchGoesOn) {
    if (access(TELNET, X_OK) != 0) GTEST_SKIP() << "no telnet client";
    TempDir dir;
    dir.write("c/T.BAT",
              "@ECHO OFF\r\nCTTY COM1\r\nWAIT.SH\r\nIF ERRORLEVEL 143 ECHO term>LEVEL\r\n"
              "CTTY CON\r\nECHO after>AFTER\r\n");
    script(dir, "c/WAIT.SH",
           "#!/bin/sh\ntrap '' HUP\nsleep 60 &\necho $! > child.tmp\nmv child.tmp child\n"
           "echo $$ > pid.tmp\nmv pid.tmp pid\nprintf 'Waiting: '\nread x\nsleep 60\n");
    TelnetCaller caller;
    auto node = start_node(dir, caller.socket(), TELNET_LINE);
    caller.release();
    ASSERT_TRUE(caller.terminal->wait_for("Waiting:")) << caller.terminal->screen_text();
    const auto hung_up = std::chrono::steady_clock::now();
    caller.terminal.reset();                // the telnet client is gone, and the connection with it
    EXPECT_EQ(node->wait_exit(20000), 143); // trshell ends with the last ERRORLEVEL
    const auto took = std::chrono::steady_clock::now() - hung_up;
    EXPECT_GE(took, std::chrono::seconds(3));
    EXPECT_LT(took, std::chrono::seconds(15));
    EXPECT_TRUE(dir.exists("c/AFTER"));
    EXPECT_EQ(dir.read("c/LEVEL"), "term\r\n");
    for (const char* file : {"c/pid", "c/child"}) {
        const pid_t pid = std::stoi(dir.read(file));
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (process_alive(pid) && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_FALSE(process_alive(pid)) << file;
        if (process_alive(pid)) kill(pid, SIGKILL);
    }
}

struct FullScreenCase {
    const char* name;
    const char* charset;
    bool utf8_terminal;
};

class CttyFullScreen : public ::testing::TestWithParam<FullScreenCase> {};

// A curses program draws its frame at the size the caller's terminal reported (NAWS), and
// each kind of caller gets the box-drawing characters in its own character set.
TEST_P(CttyFullScreen, ACursesProgramFillsTheCallersWindow) {
    if (access(TELNET, X_OK) != 0) GTEST_SKIP() << "no telnet client";
    TempDir dir;
    dir.write("c/T.BAT", std::string("@ECHO OFF\r\nCTTY COM1\r\n") + CURSES_PROBE + "\r\n");
    TelnetCaller caller(30, GetParam().utf8_terminal);
    auto node = start_node(
        dir, caller.socket(),
        {{"TRCTTY", "telnet:3"}, {"TRCTTYTELNET", "Y"}, {"TRCTTYCHARSET", GetParam().charset}});
    caller.release();
    TerminalSession& remote = *caller.terminal;
    ASSERT_TRUE(remote.wait_for("size 80x30")) << remote.screen_text();
    // The frame's last row comes with the same drawing; give it its time on a loaded machine.
    for (int i = 0; i < 100 && remote.raw().find("\xC0\xC4") == std::string::npos &&
                    remote.glyph(29, 0) != 0x2514u;
         ++i)
        remote.pump(50);
    if (GetParam().utf8_terminal) {
        EXPECT_EQ(remote.glyph(0, 0), 0x250Cu);
        EXPECT_EQ(remote.glyph(29, 0), 0x2514u);
        EXPECT_EQ(remote.glyph(29, 79), 0x2518u);
        EXPECT_EQ(remote.glyph(15, 79), 0x2502u);
    } else {
        // CP437 on the wire: the corners and lines as the PC has them, no UTF-8.
        EXPECT_NE(remote.raw().find("\xDA\xC4\xC4"), std::string::npos);
        EXPECT_NE(remote.raw().find("\xC0\xC4"), std::string::npos);
        EXPECT_EQ(remote.raw().find("\xE2\x94"), std::string::npos);
    }
    // The node's console shows the same in its own screen (of the node terminal's rows).
    EXPECT_TRUE(node->wait_for("size 80x30")) << node->screen_text();
    EXPECT_EQ(node->glyph(node->screen_text().find("size") / 81, 0), 0x2502u)
        << node->screen_text();
    remote.type("q");
    EXPECT_EQ(node->wait_exit(), 0);
}

INSTANTIATE_TEST_SUITE_P(Callers, CttyFullScreen,
                         ::testing::Values(FullScreenCase{"Utf8", "UTF8", true},
                                           FullScreenCase{"Cp437", "CP437", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The caller's line a pseudo-terminal (a modem server's): socat gives the telnet client's
// connection a terminal line, which COM1 names.
TEST(Ctty, ThePseudoTerminalLineOfAModemServer) {
    if (access(TELNET, X_OK) != 0 || access(SOCAT, X_OK) != 0) GTEST_SKIP() << "no telnet/socat";
    TempDir dir;
    dir.write("c/T.BAT", ASKING_BATCH);
    script(dir, "c/ASK.SH", ASK);
    TelnetCaller caller;
    const std::string link = dir.path() + "/line";
    const pid_t socat = fork();
    if (socat == 0) {
        const std::string fd = "FD:" + std::to_string(caller.socket());
        const std::string pty = "PTY,raw,echo=0,link=" + link;
        fcntl(caller.socket(), F_SETFD, 0);
        execl(SOCAT, SOCAT, fd.c_str(), pty.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    caller.release();
    for (int i = 0; i < 500 && !std::filesystem::exists(link); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    auto node =
        start_node(dir, -1, {{"TRCTTY", link}, {"TRCTTYTELNET", "N"}, {"TRCTTYCHARSET", "UTF8"}});
    TerminalSession& remote = *caller.terminal;
    ASSERT_TRUE(remote.wait_for("Your name?")) << remote.screen_text();
    remote.type("Bob\r");
    ASSERT_TRUE(remote.wait_for("Hi, Bob!")) << remote.screen_text();
    remote.type("\r");
    ASSERT_TRUE(node->wait_for("level seven")) << node->screen_text();
    node->type(" ");
    EXPECT_EQ(node->wait_exit(), 7); // trshell ends with the last ERRORLEVEL
    kill(socat, SIGTERM);
    waitpid(socat, nullptr, 0);
}

std::string directory_of(const std::string& path) {
    return path.substr(0, path.rfind('/'));
}

// The node's loop on the node's terminal: trshell runs the node's door batch with the
// caller's socket as descriptor 3.
std::unique_ptr<TerminalSession> start_loop(const TempDir& dir, int line_fd,
                                            const std::vector<std::string>& args,
                                            const std::map<std::string, std::string>& env) {
    std::vector<std::string> argv = {TRSHELL_BIN};
    argv.insert(argv.end(), args.begin(), args.end());
    return start_trshell(dir, std::move(argv), dir.path(),
                         directory_of(TREVNTI_BIN) + ":/usr/bin:/bin", line_fd, env);
}

// The caller answers the welcome and news screens, each with Enter, up to the menu's prompt.
void past_the_greeting(TerminalSession& remote) {
    for (int i = 0; i < 200 && remote.raw().find("Door Command") == std::string::npos; ++i) {
        if (remote.screen_text().find("Press (Enter) to continue") != std::string::npos) {
            const std::size_t seen = remote.raw().size();
            remote.type("\r");
            while (remote.raw().size() == seen && i++ < 200) remote.pump(50);
        }
        remote.pump(50);
    }
}

// Waits until the text has come after the first skip bytes the terminal received.
bool wait_raw(TerminalSession& t, std::string_view text, std::size_t skip, int ms = 10000) {
    for (int waited = 0; waited < ms; waited += 50) {
        if (t.raw().find(text, skip) != std::string::npos) return true;
        t.pump(50);
    }
    return t.raw().find(text, skip) != std::string::npos;
}

// The sample board's door through CTTY on a PCBoard node whose caller came in over telnet
// (COM1=telnet:3): the caller talks to the door, the node's console shows it, and the menu
// comes back on both.
TEST(CttyNodeLoop, ATelnetCallerRunsTheSampleDoorAndTheMenuComesBack) {
    if (access(TELNET, X_OK) != 0) GTEST_SKIP() << "no telnet client";
    TempDir dir;
    ASSERT_EQ(std::system((std::string(SAMPLE_BBS) + " " + dir.path() + " remote").c_str()), 0);
    TelnetCaller caller;
    auto node = start_loop(dir, caller.socket(), {"C:\\PCB\\TREVNTI"}, {{"COM1", "telnet:3"}});
    caller.release();
    TerminalSession& remote = *caller.terminal;
    past_the_greeting(remote);
    ASSERT_TRUE(wait_raw(remote, "Door Command", 0)) << remote.screen_text();
    remote.type("1\r");
    ASSERT_TRUE(remote.wait_for("Fortune Cookie")) << remote.screen_text();
    remote.type("1\r");
    ASSERT_TRUE(remote.wait_for("Press Enter to return to the menu.", 10000))
        << remote.screen_text();
    EXPECT_TRUE(node->wait_for("Press Enter to return to the menu.")) << node->screen_text();
    const std::size_t door_end = remote.raw().size();
    const std::size_t node_door_end = node->raw().size();
    remote.type("\r");
    // TREVNTI again: on the caller's terminal, and its console on the node's own.
    ASSERT_TRUE(wait_raw(remote, "Door Command", door_end)) << remote.screen_text();
    EXPECT_TRUE(wait_raw(*node, "Door Command", node_door_end)) << node->screen_text();
    EXPECT_EQ(count_of(dir.read("PCB/CALLER"), "Opened Door (Fortune Cookie)"), 1u);
    remote.type("G\r");
    EXPECT_EQ(node->wait_exit(15000), 0) << node->screen_text();
}

// A drop-file board hands the caller's telnet socket over (door32.sys, handle 3): the sample's
// DOOR.SYS door, a line-reading script, reaches the caller through CTTY.
TEST(CttyNodeLoop, ADropFileBoardsTelnetCallerPlaysTheDoorSysDoor) {
    if (access(TELNET, X_OK) != 0) GTEST_SKIP() << "no telnet client";
    TempDir dir;
    ASSERT_EQ(std::system((std::string(SAMPLE_BBS) + " " + dir.path() + " dropfile").c_str()), 0);
    dir.write("TREV/TREVANTI.INI", "[node 1]\nTelnet = yes\nCharset = utf8\n");
    dir.write("BBS/node1/door32.sys", "2\r\n3\r\n115200\r\nMystic BBS 1.12\r\n7\r\nAnn Smith\r\n"
                                      "Lighthouse\r\n30\r\n37\r\n1\r\n1\r\n");
    TelnetCaller caller;
    auto node = start_loop(dir, caller.socket(),
                           {"C:\\NODE1\\TREVNTI", dir.file("BBS/node1/door32.sys")}, {});
    caller.release();
    TerminalSession& remote = *caller.terminal;
    ASSERT_TRUE(wait_raw(remote, "Door Command", 0)) << remote.screen_text();
    remote.type("1\r");
    ASSERT_TRUE(remote.wait_for("Guess (DOOR.SYS)")) << remote.screen_text();
    remote.type("3\r");
    ASSERT_TRUE(remote.wait_for("Your guess (Q quits)?", 10000)) << remote.screen_text();
    EXPECT_TRUE(remote.wait_for("hello, ")) << remote.screen_text();
    EXPECT_TRUE(node->wait_for("Your guess (Q quits)?")) << node->screen_text();
    const std::size_t door_end = remote.raw().size();
    remote.type("q\r");
    ASSERT_TRUE(wait_raw(remote, "Bye!", door_end)) << remote.screen_text();
    ASSERT_TRUE(wait_raw(remote, "Door Command", door_end)) << remote.screen_text();
    remote.type("G\r");
    EXPECT_EQ(node->wait_exit(15000), 0) << node->screen_text();
}

// The guide's CTTY door as docs/doors.md gives it: its command lines and its script, run for
// a telnet caller.
std::string fenced_block_after(const std::string& text, std::string_view heading,
                               std::string_view fence, int nth) {
    std::size_t at = text.find(heading);
    for (int i = 0; i <= nth && at != std::string::npos; ++i) {
        at = text.find(fence, at);
        if (at != std::string::npos && i < nth) at += fence.size();
    }
    if (at == std::string::npos) return {};
    const std::size_t start = text.find('\n', at) + 1;
    return text.substr(start, text.find("```", start) - start);
}

std::string guide_text() {
    std::ifstream in(std::string(SOURCE_DIR) + "/docs/doors.md");
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A block's lines with CR LF ends, as a door's command lines reach RUNDOOR.BAT.
std::string batch_lines(const std::string& lines) {
    std::string batch;
    for (std::size_t at = 0; at < lines.size();) {
        const std::size_t end = lines.find('\n', at);
        batch += lines.substr(at, end - at) + "\r\n";
        at = end + 1;
    }
    return batch;
}

TEST(CttyGuide, TheShellScriptDoorOfTheGuideTalksToATelnetCaller) {
    if (access(TELNET, X_OK) != 0) GTEST_SKIP() << "no telnet client";
    const std::string guide = guide_text();
    const std::string lines =
        fenced_block_after(guide, "## Any Linux program through CTTY", "```bat", 0);
    const std::string hello =
        fenced_block_after(guide, "## Any Linux program through CTTY", "```sh", 0);
    ASSERT_NE(lines.find("CTTY COM1"), std::string::npos) << lines;
    ASSERT_NE(hello.find("read name"), std::string::npos) << hello;
    TempDir dir;
    std::filesystem::create_directories(dir.path() + "/c/DOORS");
    dir.write("c/T.BAT", "@ECHO OFF\r\n" + batch_lines(lines));
    dir.write("c/DOORS/HELLO.SH", hello); // as the guide gives it: no #!
    std::filesystem::permissions(dir.file("c/DOORS/HELLO.SH"), std::filesystem::perms::owner_exec,
                                 std::filesystem::perm_options::add);
    TelnetCaller caller;
    auto node = start_node(dir, caller.socket(), TELNET_LINE);
    caller.release();
    TerminalSession& remote = *caller.terminal;
    ASSERT_TRUE(remote.wait_for("What is your name?")) << remote.screen_text();
    remote.type("Ann\r");
    ASSERT_TRUE(remote.wait_for("Hello, Ann! Press Enter.")) << remote.screen_text();
    remote.type("\r");
    EXPECT_EQ(node->wait_exit(), 0);
}

// The guide's door of a program from the distribution: bc, the calculator.
TEST(CttyGuide, TheDistributionsCalculatorIsADoor) {
    if (access(TELNET, X_OK) != 0 || access("/usr/bin/bc", X_OK) != 0)
        GTEST_SKIP() << "no telnet client or bc";
    const std::string lines =
        fenced_block_after(guide_text(), "## Any Linux program through CTTY", "```bat", 1);
    ASSERT_NE(lines.find("bc -q"), std::string::npos) << lines;
    TempDir dir;
    std::filesystem::create_directories(dir.path() + "/c");
    dir.write("c/T.BAT", "@ECHO OFF\r\n" + batch_lines(lines));
    TelnetCaller caller;
    auto node = start_node(dir, caller.socket(), TELNET_LINE);
    caller.release();
    TerminalSession& remote = *caller.terminal;
    remote.type("6*7\r");
    ASSERT_TRUE(remote.wait_for("42")) << remote.screen_text();
    remote.type("quit\r");
    EXPECT_EQ(node->wait_exit(), 0);
}

// A DOS door on a PCBoard node whose caller came in over telnet, or through a modem server's
// pseudo-terminal line: the menu launches it, trdos runs it under DOSBox with COM1 carried to
// the caller, its ERRORLEVEL reaches RUNDOOR.BAT, and the menu comes back; then a second door
// with another level.
class DosNodeLoop : public ::testing::TestWithParam<bool> {};

TEST_P(DosNodeLoop, ACallerPlaysTwoDosDoorsAndTheirLevelsReachTheBatch) {
    const bool pty_line = GetParam();
    if (access(TELNET, X_OK) != 0) GTEST_SKIP() << "no telnet client";
    if (access("/usr/bin/dosbox", X_OK) != 0) GTEST_SKIP() << "dosbox is not installed";
    if (pty_line && access(SOCAT, X_OK) != 0) GTEST_SKIP() << "no socat";
    TempDir dir;
    ASSERT_EQ(std::system((std::string(SAMPLE_BBS) + " " + dir.path() + " remote").c_str()), 0);
    for (const char* door : {"FOSSDOOR.COM", "BIOSDOOR.COM"})
        std::filesystem::copy_file(std::string(TEST_DOORS) + "/" + door,
                                   dir.path() + "/DOORS/" + door);
    const auto dos_door = [](const char* name, const char* program, int level) {
        const std::string l = std::to_string(level);
        return RecordBytes(
            MakeDoorRecord(name, "A DOS door", 0,
                           {"CD\\DOORS", std::string(program) + " " + l,
                            "IF ERRORLEVEL " + l + " ECHO level " + l + ">>C:\\PCB\\LEVELS.TXT"},
                           "D", "C:\\DOORS\\"));
    };
    dir.write("TREV/TR2.dat", dos_door("Fossil Door", "FOSSDOOR.COM", 5) +
                                  dos_door("Bios Door", "BIOSDOOR.COM", 9));
    TelnetCaller caller;
    // A modem server's line: socat joins the caller's socket to a pseudo-terminal.
    const std::string link = dir.path() + "/line";
    pid_t socat = -1;
    if (pty_line) {
        socat = fork();
        if (socat == 0) {
            const std::string fd = "FD:" + std::to_string(caller.socket());
            const std::string pty = "PTY,raw,echo=0,link=" + link;
            fcntl(caller.socket(), F_SETFD, 0);
            execl(SOCAT, SOCAT, fd.c_str(), pty.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        for (int i = 0; i < 500 && !std::filesystem::exists(link); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    auto node = start_loop(dir, pty_line ? -1 : caller.socket(), {"C:\\PCB\\TREVNTI"},
                           {{"COM1", pty_line ? link : "telnet:3"}});
    caller.release();
    TerminalSession& remote = *caller.terminal;
    past_the_greeting(remote);
    ASSERT_TRUE(wait_raw(remote, "Door Command", 0)) << remote.screen_text();
    struct Visit {
        const char* pick;
        const char* greeting;
    };
    for (const Visit v : {Visit{"2;1\r", "FOSSIL door: hello, MARY JONES!"},
                          Visit{"2;2\r", "BIOS door: hello, MARY JONES!"}}) {
        SCOPED_TRACE(v.greeting);
        const std::size_t before = remote.raw().size();
        remote.type(v.pick);
        ASSERT_TRUE(wait_raw(remote, v.greeting, before, 30000)) << remote.screen_text();
        ASSERT_TRUE(wait_raw(remote, "Press a key: ", before)) << remote.screen_text();
        // The node's console shows what the caller sees.
        EXPECT_TRUE(node->wait_for(v.greeting)) << node->screen_text();
        // Without a telnet server on the line, the client sends what is typed at Enter.
        remote.type(pty_line ? "k\r" : "k");
        ASSERT_TRUE(wait_raw(remote, "You pressed k. Goodbye.", before)) << remote.screen_text();
        const std::size_t door_end = remote.raw().size();
        ASSERT_TRUE(wait_raw(remote, "Door Command", door_end, 30000)) << remote.screen_text();
    }
    EXPECT_EQ(dir.read("PCB/LEVELS.TXT"), "level 5\r\nlevel 9\r\n");
    remote.type("G\r");
    EXPECT_EQ(node->wait_exit(15000), 0) << node->screen_text();
    if (socat > 0) {
        kill(socat, SIGTERM);
        waitpid(socat, nullptr, 0);
    }
}
INSTANTIATE_TEST_SUITE_P(Lines, DosNodeLoop, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "PseudoTerminal" : "Telnet";
                         });

} // namespace
} // namespace trevanti
