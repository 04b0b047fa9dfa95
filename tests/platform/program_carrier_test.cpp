// Carrying a caller's line to a program: the caller's character set both ways, telnet on the
// line, and a caller who hangs up while the program waits. The program's end is a socket
// here; the pseudo-terminal and the node's console are tried end to end with trshell.
#include "platform/process.h"
#include "platform/program_carrier.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace trevanti {
namespace {

using platform::CallerCharset;
using namespace std::string_literals;

// The program's output as the console was shown it.
class RecordingConsole : public platform::CarriedConsole {
  public:
    void show(std::string_view cp437) override { shown += cp437; }
    int key_fd() const override { return -1; }
    std::string take_keys() override { return {}; }
    std::string shown;
};

struct Caller {
    int ours = -1;   // the caller's end
    int theirs = -1; // the line trshell opens as fd:N
    Caller() {
        int sv[2];
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) == 0)
            ours = sv[0], theirs = sv[1];
    }
    ~Caller() {
        if (ours >= 0) ::close(ours);
        if (theirs >= 0) ::close(theirs);
    }
    void send(const std::string& bytes) const {
        ASSERT_EQ(::write(ours, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    std::string received() const {
        std::string all;
        char buf[4096];
        for (;;) {
            pollfd p{ours, POLLIN, 0};
            if (::poll(&p, 1, 0) <= 0) return all;
            const ssize_t n = ::read(ours, buf, sizeof buf);
            if (n <= 0) return all;
            all.append(buf, static_cast<std::size_t>(n));
        }
    }
};

struct Started {
    pid_t pid = -1;
    std::unique_ptr<platform::ProgramSide> side;
};

Started start(const std::string& script, int withheld) {
    Started s;
    std::string error;
    s.side = platform::open_socket_side(error);
    EXPECT_TRUE(s.side) << error;
    platform::ProgramStart p;
    p.path = "/bin/sh";
    p.argv = {"sh", "-c", script};
    p.stdin_fd = p.stdout_fd = p.stderr_fd = s.side->program_fd();
    p.own_group = true;
    p.withheld_fds = {withheld};
    s.pid = platform::start_program(p).pid;
    s.side->release_program_end();
    return s;
}

std::unique_ptr<platform::CallerLine> open_line(const Caller& caller, bool telnet,
                                                CallerCharset charset) {
    platform::CallerLineRecord record{"fd:" + std::to_string(caller.theirs), telnet, charset};
    std::string error;
    auto line = platform::CallerLine::open(record, error);
    EXPECT_TRUE(line) << error;
    return line;
}

struct CharsetCase {
    const char* what;
    CallerCharset charset;
    bool telnet;
    std::string typed;    // what the caller sends
    std::string received; // what the caller gets back, at the end of all it gets
    std::string shown;    // what the node's console shows
};

// The program reads a line and answers with it, a box line and a euro sign, in UTF-8.
constexpr char ANSWER[] = "read line; printf '%s|\\342\\224\\200\\342\\202\\254\\n' \"$line\"";

TEST(ProgramCarrier, TheCallersCharacterSetBothWays) {
    const std::vector<CharsetCase> cases = {
        {"a CP437 caller", CallerCharset::Cp437, false, "\xC4x\n", "\xC4x|\xC4?\n",
         "\xC4x|\xC4?\n"},
        {"a UTF-8 caller", CallerCharset::Utf8, false, "\u2500x\n", "\u2500x|\u2500\u20AC\n",
         "\xC4x|\xC4?\n"},
        {"a host that translates", CallerCharset::HostTranslates, false, "\u2500x\n",
         "\u2500x|\u2500\u20AC\n", "\xC4x|\xC4?\n"},
        {"telnet: 0xFF doubled both ways, CR NUL a CR", CallerCharset::Cp437, true,
         "\xFF\xFFy\r\0\n"s, "\xFF\xFFy\r|\xC4?\n", "\xFFy\r|\xC4?\n"},
    };
    for (const CharsetCase& c : cases) {
        Caller caller;
        auto line = open_line(caller, c.telnet, c.charset);
        ASSERT_TRUE(line);
        caller.send(c.typed);
        Started p = start(ANSWER, caller.theirs);
        RecordingConsole console;
        const platform::CarryResult end =
            platform::carry_program(*line, *p.side, p.pid, &console, {});
        EXPECT_EQ(end.status, 0) << c.what;
        EXPECT_FALSE(end.line_lost) << c.what;
        const std::string got = caller.received();
        EXPECT_TRUE(got.ends_with(c.received)) << c.what << ": " << got;
        EXPECT_EQ(console.shown, c.shown) << c.what;
        // A telnet caller was asked for its window size; others are not.
        const std::string do_naws = "\xFF\xFD\x1F";
        EXPECT_EQ(got.find(do_naws) != std::string::npos, c.telnet) << c.what;
    }
}

struct WindowCase {
    const char* what;
    bool telnet;
    std::string answer; // what the caller's terminal sends before the program starts
    platform::WindowSize window;
};

// The program starts at the size the caller's terminal reports, and what the caller typed
// meanwhile still reaches it; a refusal or a line without telnet is not waited for.
TEST(ProgramCarrier, AProgramStartsAtTheCallersWindowSize) {
    const std::vector<WindowCase> cases = {
        {"a telnet terminal that reports 100x40",
         true,
         "ab\xFF\xFB\x1F\xFF\xFA\x1F\x00\x64\x00\x28\xFF\xF0"s,
         {100, 40}},
        {"a telnet terminal that refuses", true, "ab\xFF\xFC\x1F"s, platform::DEFAULT_WINDOW},
        {"a line without telnet", false, "ab", platform::DEFAULT_WINDOW},
    };
    for (const WindowCase& c : cases) {
        Caller caller;
        auto line = open_line(caller, c.telnet, CallerCharset::Cp437);
        ASSERT_TRUE(line);
        caller.send(c.answer);
        const auto began = std::chrono::steady_clock::now();
        line->await_window_size(30000);
        // Far below the limit: it ended on the answer, not by running out of time.
        EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(20)) << c.what;
        EXPECT_EQ(line->window().columns, c.window.columns) << c.what;
        EXPECT_EQ(line->window().rows, c.window.rows) << c.what;
        std::string typed;
        line->receive(typed);
        EXPECT_EQ(typed, "ab") << c.what;
    }
}

struct HangUpCase {
    const char* what;
    std::string script;
    int status;
};

TEST(ProgramCarrier, ACallerWhoHangsUpEndsTheProgramAndItsGroup) {
    const std::vector<HangUpCase> cases = {
        {"SIGTERM ends it", "trap '' HUP; echo ready; sleep 30 & wait", 128 + SIGTERM},
        {"SIGKILL when it holds out", "trap '' HUP TERM; echo ready; sleep 30; sleep 30",
         128 + SIGKILL},
    };
    for (const HangUpCase& c : cases) {
        Caller caller;
        auto line = open_line(caller, false, CallerCharset::Utf8);
        ASSERT_TRUE(line);
        Started p = start(c.script, caller.theirs);
        std::thread hang_up([&] {
            // Once the program waits, the caller goes.
            std::string got;
            char buf[64];
            while (got.find("ready") == std::string::npos) {
                const ssize_t n = ::read(caller.ours, buf, sizeof buf);
                if (n <= 0) break;
                got.append(buf, static_cast<std::size_t>(n));
            }
            ::shutdown(caller.ours, SHUT_RDWR);
        });
        const platform::CarryResult end =
            platform::carry_program(*line, *p.side, p.pid, nullptr, {100, 100});
        hang_up.join();
        EXPECT_TRUE(end.line_lost) << c.what;
        EXPECT_EQ(end.status, c.status) << c.what;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (::kill(-p.pid, 0) == 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_EQ(::kill(-p.pid, 0), -1) << c.what << ": the group is left";
    }
}

} // namespace
} // namespace trevanti
