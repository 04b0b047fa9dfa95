// A remote caller: on a serial line (a pseudo-terminal as COM1) and over telnet (Debian's
// telnet client connecting to a listener that hands the socket to TREVNTI as COM1).
#include "tests/e2e/terminal_session.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>

namespace trevanti {
namespace {

using testing::TempDir;
using testing::TerminalSession;

// Plays a remote visit from the caller's side and then checks the exit status and the files left
// in the board's directory. The fixture builds a sample board in a scratch directory, which
// node_env presents as drive C. One test gives TREVNTI the caller's pseudo-terminal as COM1 and
// hangs up in a menu. The other starts a Listener, whose thread accepts one telnet connection and
// forks TREVNTI on that socket, while the test types into the telnet client and later collects the
// exit code through wait_exit.
class RemoteCaller : public ::testing::Test {
  protected:
    RemoteCaller() {
        const std::string cmd = std::string(SAMPLE_BBS) + " " + dir.path() + " remote";
        // The fatal ASSERT macros cannot be used in a constructor. This failure is only recorded,
        // and the test body still runs.
        if (std::system(cmd.c_str()) != 0) ADD_FAILURE() << "sample_bbs failed";
    }
    std::map<std::string, std::string> node_env() {
        return {{"DOSDRIVES", "C=" + dir.path()},
                {"LOCALTTY", "none"},
                {"TREVNTI", "N"},
                {"TERM", "xterm"},
                {"LC_ALL", "C.UTF-8"}};
    }
    TempDir dir;
};

// The caller's terminal on the far end of a serial line.
TEST_F(RemoteCaller, SerialLineVisitAndLostCarrier) {
    TerminalSession::Options o;
    o.argv = {TREVNTI_BIN, "TR1.CNF", "C:\\PCB"};
    o.cwd = dir.path() + "/TREV";
    o.env = node_env();
    o.env["COM1"] = "@PTY@";
    o.pty_is_stdio = false;
    TerminalSession caller(o);
    ASSERT_TRUE(caller.wait_for("Door Command [1-3] [G,O,X] [H]elp ?")) << caller.screen_text();
    caller.type("1\r");
    ASSERT_TRUE(caller.wait_for("Guess the Number")) << caller.screen_text();
    caller.hang_up();
    EXPECT_EQ(caller.wait_exit(5000), 0);
    EXPECT_FALSE(dir.exists("PCB/RUNDOOR.BAT"));
    // The call ended under the menu: nothing went back to the host.
    const std::string sys = dir.read("PCB/PCBOARD.SYS");
    // The ten bytes at offsets 84 to 93 must not all be blanks; one other character is enough. A
    // file shorter than 84 bytes makes substr throw.
    EXPECT_NE(sys.substr(84, 10), std::string(10, ' '));
}

// A listener on the loopback that starts TREVNTI with each accepted socket as COM1.
class Listener {
  public:
    Listener(std::map<std::string, std::string> env, std::string cwd)
        : env_(std::move(env)), cwd_(std::move(cwd)) {
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Port 0 lets the system pick a free port, which getsockname reads back below. The socket
        // already listens when the constructor returns, so a client can connect before the thread
        // reaches accept4.
        a.sin_port = 0;
        if (bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) ADD_FAILURE() << "bind";
        listen(fd_, 1);
        socklen_t len = sizeof a;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~Listener() {
        // Wakes the thread if it still waits in accept4 because no client came; otherwise the join
        // below would not return.
        shutdown(fd_, SHUT_RDWR);
        ::close(fd_);
        if (thread_.joinable()) thread_.join();
    }
    int port() const { return port_; }
    // TREVNTI's exit code, or -1 while it runs.
    int wait_exit(int ms) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < end) {
            // child_ is -1 until serve has forked. Passing that to waitpid would mean any child,
            // and could take the exit status of the telnet client instead.
            if (child_ > 0) {
                int status = 0;
                // The status can be collected once: after a call that returned it, another call
                // runs to its time limit and gives -1. Death by a signal gives 128 plus its
                // number, so SIGKILL reads as 137.
                if (waitpid(child_, &status, WNOHANG) == child_)
                    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return -1;
    }

  private:
    void serve() {
        const int s = accept4(fd_, nullptr, nullptr, 0);
        if (s < 0) return;
        std::vector<std::string> env_text;
        for (char** e = environ; *e; ++e) env_text.push_back(*e);
        for (const auto& [k, v] : env_) env_text.emplace_back(k + '=').append(v);
        env_text.push_back("COM1=telnet:3");
        const pid_t pid = fork();
        if (pid == 0) {
            // COM1=telnet:3 refers to this number. The loop below closes the accepted socket's
            // first descriptor if it was 4 or higher, leaving 3 as the program's one hold on the
            // connection.
            dup2(s, 3);
            const int null = ::open("/dev/null", O_RDWR);
            dup2(null, 0);
            dup2(null, 1);
            dup2(null, 2);
            for (int fd = 4; fd < 1024; ++fd) ::close(fd);
            if (chdir(cwd_.c_str()) != 0) _exit(126);
            std::vector<char*> envp;
            envp.reserve(env_text.size() + 1);
            for (std::string& e : env_text) envp.push_back(e.data());
            envp.push_back(nullptr);
            char* argv[] = {const_cast<char*>(TREVNTI_BIN), const_cast<char*>("TR1.CNF"),
                            const_cast<char*>("C:\\PCB"), nullptr};
            execve(argv[0], argv, envp.data());
            _exit(127);
        }
        ::close(s);
        child_ = pid;
    }
    std::map<std::string, std::string> env_;
    std::string cwd_;
    int fd_ = -1;
    int port_ = 0;
    std::thread thread_;
    // Written by the thread in serve and polled by the test in wait_exit, hence atomic.
    std::atomic<pid_t> child_{-1};
};

TEST_F(RemoteCaller, TelnetVisitLaunchesADoor) {
    if (access("/usr/bin/telnet", X_OK) != 0) GTEST_SKIP() << "no telnet client";
    Listener listener(node_env(), dir.path() + "/TREV");
    TerminalSession::Options o;
    o.argv = {"/usr/bin/telnet", "127.0.0.1", std::to_string(listener.port())};
    o.env = {{"TERM", "xterm"}, {"LC_ALL", "C.UTF-8"}};
    TerminalSession client(o);
    ASSERT_TRUE(client.wait_for("Door Command [1-3] [G,O,X] [H]elp ?", 8000))
        << client.screen_text();
    EXPECT_TRUE(client.wait_for(" [1]  Games"));
    client.type("1\r");
    ASSERT_TRUE(client.wait_for("Fortune Cookie")) << client.screen_text();
    client.type("1\r");
    ASSERT_TRUE(client.wait_for("Loading Fortune Cookie. Please Wait ...")) << client.screen_text();
    EXPECT_EQ(listener.wait_exit(5000), 0);
    // The whole file is compared, so the order counts: the console moves to COM1, the door runs
    // from its directory, and the console goes back to CON.
    EXPECT_EQ(dir.read("PCB/RUNDOOR.BAT"), "CTTY COM1\r\nCD\\DOORS\r\nFORTUNE.SH\r\nCTTY CON\r\n");
    const std::string log = dir.read("PCB/CALLER");
    EXPECT_NE(log.find("      Opened Door (Fortune Cookie) at "), std::string::npos) << log;
}

} // namespace
} // namespace trevanti
