// The node's terminal after every way a call ends, on every kind of connection: its mode
// compared with the one it had before. Where the call ends by letting the caller's line go,
// the terminal must be back already at that moment: a host such as socat ends as soon as the
// line does, and the sysop's shell then keeps whatever mode the terminal has.
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace trevanti {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

bool same_mode(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::equal(std::begin(a.c_cc), std::end(a.c_cc), b.c_cc);
}

std::string describe(const termios& t) {
    std::ostringstream out;
    out << std::hex << "iflag " << t.c_iflag << " oflag " << t.c_oflag << " lflag " << t.c_lflag;
    return out.str();
}

// What the program wrote to one end, read by the test's drain thread and asked by the test.
class Transcript {
  public:
    // Reads what fd has; 0 at the end of it, else -1 once nothing more waits.
    int drain(int fd) {
        char buf[4096];
        for (;;) {
            const ssize_t n = ::read(fd, buf, sizeof buf);
            if (n <= 0) return n == 0 ? 0 : -1;
            const std::lock_guard lock(m_);
            seen_.append(buf, static_cast<std::size_t>(n));
        }
    }
    bool seen(std::string_view text) {
        const std::lock_guard lock(m_);
        return seen_.find(text) != std::string::npos;
    }
    std::string tail() {
        const std::lock_guard lock(m_);
        return seen_.substr(seen_.size() > 300 ? seen_.size() - 300 : 0);
    }
    static void type(int fd, std::string_view keys) {
        [[maybe_unused]] const ssize_t n = ::write(fd, keys.data(), keys.size());
    }

  private:
    std::mutex m_;
    std::string seen_;
};

// A pseudo-terminal held by the test: the master end, the slave's name, and the slave open
// so its mode can be read and set. Everything the program writes is drained and kept.
class Pty {
  public:
    Pty() {
        winsize ws{};
        ws.ws_row = 25;
        ws.ws_col = 80;
        char name[128] = {};
        if (openpty(&master_, &slave_, name, nullptr, &ws) != 0) ADD_FAILURE() << "openpty";
        name_ = name;
        fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
        fcntl(master_, F_SETFD, FD_CLOEXEC);
        fcntl(slave_, F_SETFD, FD_CLOEXEC);
        // A mode of the sysop's own, neither the default nor what a full-screen program sets.
        termios t{};
        tcgetattr(slave_, &t);
        t.c_lflag &= ~static_cast<tcflag_t>(ECHOCTL);
        t.c_iflag |= IXANY;
        t.c_cc[VERASE] = 0x08;
        tcsetattr(slave_, TCSANOW, &t);
        found_ = mode();
    }
    ~Pty() {
        ::close(master_);
        ::close(slave_);
    }
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;

    termios mode() const {
        termios t{};
        tcgetattr(slave_, &t);
        return t;
    }
    bool as_found() const { return same_mode(mode(), found_); }
    bool is_found(const termios& t) const { return same_mode(t, found_); }
    std::string why() const { return describe(mode()) + " instead of " + describe(found_); }
    void drain() { out_.drain(master_); }
    bool seen(std::string_view text) { return out_.seen(text); }
    std::string tail() { return out_.tail(); }
    void type(std::string_view keys) const { Transcript::type(master_, keys); }
    const std::string& name() const { return name_; }
    int slave() const { return slave_; }
    int master() const { return master_; }

  private:
    int master_ = -1;
    int slave_ = -1;
    std::string name_;
    termios found_{};
    Transcript out_;
};

enum class Line { PtyPath, Fd, Telnet, Stdio, DropFile };

// The caller's end of a socket connection, drained; it notes when the program let it go.
class SocketEnd {
  public:
    SocketEnd() {
        int sv[2];
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) ADD_FAILURE();
        mine_ = sv[0];
        theirs_ = sv[1];
        fcntl(mine_, F_SETFL, fcntl(mine_, F_GETFL) | O_NONBLOCK);
    }
    ~SocketEnd() {
        close_mine();
        if (theirs_ >= 0) ::close(theirs_);
    }
    SocketEnd(const SocketEnd&) = delete;
    SocketEnd& operator=(const SocketEnd&) = delete;

    // True once the end of the connection has been read.
    bool drain() {
        if (mine_ < 0) return false;
        return out_.drain(mine_) == 0;
    }
    bool seen(std::string_view text) { return out_.seen(text); }
    std::string tail() { return out_.tail(); }
    void type(std::string_view keys) const { Transcript::type(mine_, keys); }
    void close_mine() {
        if (mine_ >= 0) ::close(mine_);
        mine_ = -1;
    }
    void close_theirs() {
        if (theirs_ >= 0) ::close(theirs_);
        theirs_ = -1;
    }
    int theirs() const { return theirs_; }
    int mine() const { return mine_; }

  private:
    int mine_ = -1;
    int theirs_ = -1;
    Transcript out_;
};

// One call on the sample board: the node's terminal, the caller's line, the program.
class Node {
  public:
    Node(Line line, bool under_trshell) : line_(line) {
        const std::string kind = line == Line::DropFile ? "dropfile" : "remote";
        const std::string cmd = std::string(SAMPLE_BBS) + " " + dir.path() + " " + kind;
        if (std::system(cmd.c_str()) != 0) ADD_FAILURE() << "sample_bbs failed";
        env_ = {{"DOSDRIVES", "C=" + dir.path()},
                {"TERM", "xterm"},
                {"LC_ALL", "C.UTF-8"},
                {"PATH", std::string(TREVNTI_DIR) + ":/usr/bin:/bin"}};
        if (!under_trshell) env_["TREVNTI"] = "N";
        switch (line) {
        case Line::PtyPath:
            env_["COM1"] = caller_pty.name();
            break;
        case Line::Fd:
            env_["COM1"] = "fd:3";
            break;
        case Line::Telnet:
            env_["COM1"] = "telnet:3";
            break;
        case Line::Stdio:
            env_["COM1"] = "stdio";
            env_["LOCALTTY"] = console.name();
            break;
        case Line::DropFile:
            break;
        }
        if (line == Line::DropFile) {
            argv_ = {TREVNTI_BIN, "TR1.CNF", dir.path() + "/BBS/node1/door32.sys"};
            cwd_ = dir.path() + "/TREV";
        } else if (under_trshell) {
            argv_ = {TRSHELL_BIN, "C:\\PCB\\TREVNTI"};
            cwd_ = dir.path() + "/PCB";
        } else {
            argv_ = {TREVNTI_BIN, "TR1.CNF", "C:\\PCB"};
            cwd_ = dir.path() + "/TREV";
        }
    }
    ~Node() {
        stop_ = true;
        if (drainer_.joinable()) drainer_.join();
        if (pid_ > 0 && !ended_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;

    void start() {
        std::vector<std::string> env_text;
        for (const auto& [k, v] : env_) {
            std::string entry = k;
            entry.append("=").append(v);
            env_text.push_back(std::move(entry));
        }
        std::vector<char*> argv, envp;
        for (std::string& a : argv_) argv.push_back(a.data());
        argv.push_back(nullptr);
        for (std::string& e : env_text) envp.push_back(e.data());
        envp.push_back(nullptr);
        const bool stdio_line = line_ == Line::Stdio;
        const int in = stdio_line ? caller_pty.slave() : console.slave();
        const int err = console.slave();
        const int socket = socket_line() ? caller.theirs() : -1;
        pid_ = ::fork();
        if (pid_ == 0) {
            // The node's terminal is the program's controlling terminal, as on a real node.
            ::setsid();
            ::ioctl(console.slave(), TIOCSCTTY, 0);
            if (socket >= 0) ::dup2(socket, 3);
            ::dup2(in, 0);
            ::dup2(in, 1);
            ::dup2(err, 2);
            if (::chdir(cwd_.c_str()) != 0) ::_exit(126);
            ::execve(argv[0], argv.data(), envp.data());
            ::_exit(127);
        }
        caller.close_theirs();
        drainer_ = std::thread([this] {
            while (!stop_) {
                pollfd p[3] = {{console.master(), POLLIN, 0},
                               {caller_pty.master(), POLLIN, 0},
                               {let_go_ ? -1 : caller.mine(), POLLIN, 0}};
                ::poll(p, 3, 10);
                // The node's terminal as it is the moment the line goes, before anything
                // else the program does after that.
                if (!let_go_ && caller.drain()) {
                    mode_at_let_go_ = console.mode();
                    let_go_ = true;
                }
                console.drain();
                caller_pty.drain();
            }
        });
    }

    // Waits until what the program sent the caller holds text.
    bool caller_sees(std::string_view text, std::chrono::seconds limit = 20s) {
        return wait_until([&] { return caller.seen(text) || caller_pty.seen(text); }, limit);
    }
    // The drain thread may not have read trshell's last words when it ends.
    bool console_sees(std::string_view text) {
        return wait_until([&] { return console.seen(text); });
    }
    bool file_appears(const std::string& relative) {
        return wait_until([&] { return std::filesystem::exists(dir.path() + "/" + relative); });
    }
    std::string caller_pty_tail() { return caller_pty.tail(); }
    void caller_types(std::string_view keys) {
        if (socket_line())
            caller.type(keys);
        else
            caller_pty.type(keys);
    }

    // Until the program has let the caller's socket go: the node's terminal at that moment,
    // nothing when it did not come.
    std::optional<termios> wait_let_go() {
        if (!wait_until([&] { return let_go_.load(); })) return std::nullopt;
        return mode_at_let_go_;
    }

    // The program's exit code, or -1 when it did not end.
    int wait_end(std::chrono::seconds limit = 30s) {
        wait_until([&] { return poll_end(); }, limit);
        return ended_ ? code_ : -1;
    }
    pid_t pid() const { return pid_; }

    testing::TempDir dir;
    Pty console;
    Pty caller_pty;
    SocketEnd caller;

  private:
    bool socket_line() const {
        return line_ == Line::Fd || line_ == Line::Telnet || line_ == Line::DropFile;
    }
    bool poll_end() {
        if (ended_) return true;
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) != pid_) return false;
        ended_ = true;
        code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return true;
    }
    static bool wait_until(const std::function<bool()>& done,
                           std::chrono::seconds limit = std::chrono::seconds(20)) {
        const auto end = Clock::now() + limit;
        while (!done()) {
            if (Clock::now() > end) return false;
            std::this_thread::sleep_for(5ms);
        }
        return true;
    }

    Line line_;
    std::map<std::string, std::string> env_;
    std::vector<std::string> argv_;
    std::string cwd_;
    pid_t pid_ = -1;
    bool ended_ = false;
    int code_ = -1;
    std::atomic<bool> stop_{false};
    std::atomic<bool> let_go_{false};
    termios mode_at_let_go_{}; // written before let_go_ is set
    std::thread drainer_;
};

// The prompt's words; its brackets come in colours of their own.
constexpr std::string_view MENU_PROMPT = "Door Command";

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Replaces line n (from 1) of a CR LF text file.
void set_line(const std::string& path, std::size_t n, const std::string& value) {
    std::string text = read_file(path);
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find("\r\n", at);
        lines.push_back(text.substr(at, end - at));
        at = end == std::string::npos ? text.size() : end + 2;
    }
    if (lines.size() < n) lines.resize(n);
    lines[n - 1] = value;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    for (const std::string& l : lines) out << l << "\r\n";
}

struct Ending {
    const char* name;
    Line line;
    bool under_trshell;
    // Before the start: the board's settings for this ending.
    std::function<void(Node&)> prepare;
    // The ending itself, once the call is up.
    std::function<void(Node&)> end;
    bool lets_line_go; // the program shuts the caller's socket down as the call ends
};

class TerminalRestore : public ::testing::TestWithParam<Ending> {};

TEST_P(TerminalRestore, TheNodesTerminalIsGivenBackAsFound) {
    const Ending& e = GetParam();
    Node node(e.line, e.under_trshell);
    if (e.prepare) e.prepare(node);
    ASSERT_TRUE(node.console.as_found());
    node.start();
    e.end(node);
    if (e.lets_line_go) {
        const std::optional<termios> then = node.wait_let_go();
        ASSERT_TRUE(then) << e.name << ": the line was not let go";
        EXPECT_TRUE(node.console.is_found(*then))
            << e.name << ": the line went while the terminal was " << describe(*then);
    }
    EXPECT_GE(node.wait_end(), 0) << e.name;
    EXPECT_TRUE(node.console.as_found()) << e.name << ": " << node.console.why();
    if (e.line == Line::PtyPath || e.line == Line::Stdio) {
        EXPECT_TRUE(node.caller_pty.as_found())
            << e.name << ": the caller's line is " << node.caller_pty.why();
    }
}

void at_menu(Node& n) {
    ASSERT_TRUE(n.caller_sees(MENU_PROMPT)) << n.caller.tail() << n.caller_pty_tail();
    ASSERT_FALSE(n.console.as_found()) << "the menu did not take the node's terminal";
}

const Ending ENDINGS[] = {
    {"LogOffUnderTrshellOverTelnet", Line::Telnet, true, nullptr,
     [](Node& n) {
         ASSERT_TRUE(n.caller_sees("(Enter) to continue"));
         n.caller_types("\r");
         ASSERT_TRUE(n.caller_sees("News:"));
         n.caller_types("\r");
         at_menu(n);
         n.caller_types("G\r");
     },
     true},
    {"LostCarrierOnADescriptor", Line::Fd, false, nullptr,
     [](Node& n) {
         at_menu(n);
         n.caller.close_mine();
         // The terminal goes back as soon as the line is found gone, before the pause that
         // follows and the caller log's entry.
         const std::string log = n.dir.path() + "/PCB/CALLER";
         for (const auto end = Clock::now() + 20s; Clock::now() < end;) {
             const termios before_log = n.console.mode();
             if (read_file(log).find("Carrier Lost") != std::string::npos) {
                 EXPECT_TRUE(n.console.is_found(before_log)) << describe(before_log);
                 return;
             }
             std::this_thread::sleep_for(1ms);
         }
         ADD_FAILURE() << "no Carrier Lost in the caller log";
     },
     false},
    {"TimeLimitOnADropFileHost", Line::DropFile, false,
     [](Node& n) {
         const std::string drop = n.dir.path() + "/BBS/node1/door32.sys";
         set_line(drop, 1, "2"); // the caller on a socket, descriptor 3
         set_line(drop, 2, "3");
         set_line(drop, 9, "0"); // no minute left
     },
     [](Node&) {}, false},
    {"KeyboardTimeOutOnAPtyPath", Line::PtyPath, false,
     [](Node& n) { set_line(n.dir.path() + "/PCB/PCBOARD.DAT", 89, "1"); },
     [](Node& n) {
         at_menu(n);
         // The shortest time-out there is: a minute.
         ASSERT_TRUE(n.caller_sees("Keyboard Time Expired!", 100s));
     },
     false},
    {"SysopsDisconnectKeyOnStandardIo", Line::Stdio, false, nullptr,
     [](Node& n) {
         at_menu(n);
         n.console.type("\x1b[19~"); // F8
     },
     false},
    {"FatalErrorOnATelnetLine", Line::Telnet, false, nullptr,
     [](Node& n) {
         at_menu(n);
         ::kill(n.pid(), SIGSEGV); // a fault: run-time error 216 through the fatal path
         // Reported in $door.err, then 15 seconds for the sysop's Enter.
         ASSERT_TRUE(n.file_appears("TREV/$door.err"));
         n.console.type("\r");
     },
     false},
    {"DoorLaunchOnADescriptor", Line::Fd, false, nullptr,
     [](Node& n) {
         at_menu(n);
         n.caller_types("1\r");
         ASSERT_TRUE(n.caller_sees("Fortune Cookie"));
         n.caller_types("1\r");
     },
     false},
    {"SigtermOverTelnet", Line::Telnet, false, nullptr,
     [](Node& n) {
         at_menu(n);
         ::kill(n.pid(), SIGTERM);
     },
     true},
    {"SighupOnAPtyPath", Line::PtyPath, false, nullptr,
     [](Node& n) {
         at_menu(n);
         ::kill(n.pid(), SIGHUP);
     },
     false},
};

INSTANTIATE_TEST_SUITE_P(Endings, TerminalRestore, ::testing::ValuesIn(ENDINGS),
                         [](const auto& info) { return std::string(info.param.name); });

// A program killed outright cannot give the terminal back; trshell, which started it on the
// terminal, does, and goes on with the batch.
TEST(TerminalRestoreKill, TrshellGivesBackTheTerminalOfAProgramKilledOutright) {
    Node node(Line::Fd, true);
    node.start();
    ASSERT_TRUE(node.caller_sees("(Enter) to continue"));
    ASSERT_FALSE(node.console.as_found()) << "the menu did not take the terminal";
    // The menu is trshell's child.
    std::string children = read_file("/proc/" + std::to_string(node.pid()) + "/task/" +
                                     std::to_string(node.pid()) + "/children");
    const pid_t menu = std::atoi(children.c_str());
    ASSERT_GT(menu, 0);
    ::kill(menu, SIGKILL);
    EXPECT_GE(node.wait_end(), 0);
    EXPECT_TRUE(node.console.as_found()) << node.console.why();
    EXPECT_TRUE(node.console_sees("Back at THE TREVANTI SAMPLE BBS")) << node.console.tail();
}

} // namespace
} // namespace trevanti
