// The caller's connection between real programs: Debian's telnet client on a terminal of its
// own talks to the probe program on the kit, whose COM1 is the socket a listener accepted;
// and the probe on its standard input and output.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using SteadyClock = std::chrono::steady_clock;
constexpr auto WAIT = std::chrono::seconds(10);
constexpr char TELNET[] = "/usr/bin/telnet";
const std::string GREETING = "Welcome \xFF to \xFE\xFF the door";

int ms_left(SteadyClock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// A child process, killed if the test leaves it running.
class Child {
  public:
    Child() = default;
    explicit Child(pid_t pid) : pid_(pid) {}
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    Child& operator=(Child&& other) noexcept {
        std::swap(pid_, other.pid_);
        return *this;
    }
    ~Child() {
        if (pid_ <= 0) return;
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    pid_t pid() const { return pid_; }
    // The exit status, or -1 when it has not ended in time.
    int wait() {
        const auto deadline = SteadyClock::now() + WAIT;
        while (SteadyClock::now() < deadline) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            usleep(10000);
        }
        return -1;
    }

  private:
    pid_t pid_ = -1;
};

// Reads from fd into got until done holds or the time is up; false when the time ran out.
template <class Done> bool read_until(int fd, std::string& got, Done done) {
    const auto deadline = SteadyClock::now() + WAIT;
    while (!done(got)) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, ms_left(deadline)) <= 0) return false;
        char buf[4096];
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0) return done(got);
        got.append(buf, static_cast<std::size_t>(n));
    }
    return true;
}

// The key codes the probe reported, one a line.
std::vector<int> codes_of(const std::string& report) {
    std::vector<int> codes;
    std::size_t at = 0;
    for (std::size_t nl; (nl = report.find('\n', at)) != std::string::npos; at = nl + 1)
        codes.push_back(std::stoi(report.substr(at, nl - at)));
    return codes;
}

std::vector<int> codes_of_text(const std::string& text) {
    std::vector<int> codes;
    for (char c : text) codes.push_back(static_cast<unsigned char>(c));
    return codes;
}

// Processor time a process has used so far, in clock ticks.
long cpu_ticks(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The fields after the command name, which is in parentheses and may hold blanks.
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string field;
    long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14) utime = std::stol(field);
        if (i == 15) stime = std::stol(field);
    }
    return utime + stime;
}

// Starts the probe with the given descriptors as its 0, 1 and 3 and reports on 4.
Child start_probe(const std::string& driver, const std::string& com, int in, int out, int conn,
                  int report) {
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = ::open("/dev/null", O_RDWR);
        dup2(in >= 0 ? in : null, 0);
        dup2(out >= 0 ? out : null, 1);
        if (conn >= 0) dup2(conn, 3);
        dup2(report, 4);
        for (int fd = 5; fd < 1024; ++fd) ::close(fd);
        setenv("COM1", com.c_str(), 1);
        unsetenv("COMBASE");
        unsetenv("COMIRQ");
        execl(SERIAL_PROBE, SERIAL_PROBE, driver.c_str(), "4", static_cast<char*>(nullptr));
        _exit(127);
    }
    return Child(pid);
}

class TelnetSession : public ::testing::TestWithParam<const char*> {};

TEST_P(TelnetSession, DebianTelnetClientTalksToTheKit) {
    if (access(TELNET, X_OK) != 0) GTEST_SKIP() << "no telnet client at " << TELNET;
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(listen(listener, 1), 0);
    socklen_t len = sizeof addr;
    ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len), 0);
    const std::string port = std::to_string(ntohs(addr.sin_port));

    // The client gets a terminal of its own, as a caller's would be.
    int master = -1, slave = -1;
    winsize ws{};
    ws.ws_row = 25;
    ws.ws_col = 80;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, &ws), 0);
    const pid_t client_pid = fork();
    if (client_pid == 0) {
        setsid();
        ioctl(slave, TIOCSCTTY, 0);
        dup2(slave, 0);
        dup2(slave, 1);
        dup2(slave, 2);
        for (int fd = 3; fd < 1024; ++fd) ::close(fd);
        setenv("TERM", "vt100", 1);
        execl(TELNET, TELNET, "127.0.0.1", port.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    Child client(client_pid);
    ::close(slave);

    pollfd p{listener, POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, 10000), 1) << "the client never connected";
    const int connection = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    ASSERT_GE(connection, 0);
    ::close(listener);

    int report[2];
    ASSERT_EQ(pipe(report), 0);
    Child probe = start_probe(GetParam(), "telnet:3", -1, -1, connection, report[1]);
    ::close(report[1]);
    ::close(connection);

    std::string screen;
    EXPECT_TRUE(read_until(
        master, screen, [](const std::string& s) { return s.find(GREETING) != std::string::npos; }))
        << "the client's screen shows: " << screen;

    const std::string typed = "hello\r";
    ASSERT_EQ(::write(master, typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
    std::string reported;
    EXPECT_TRUE(read_until(report[0], reported, [&](const std::string& s) {
        return codes_of(s).size() >= typed.size();
    }));
    ASSERT_EQ(::write(master, "q\r", 2), 2);
    read_until(report[0], reported, [](const std::string&) { return false; });
    EXPECT_EQ(codes_of(reported), codes_of_text(typed + "q"));
    EXPECT_EQ(probe.wait(), 0);
    ::close(report[0]);
    ::close(master);
}

std::string driver_name(const ::testing::TestParamInfo<const char*>& info) {
    return info.param;
}

INSTANTIATE_TEST_SUITE_P(TelnetDrivers, TelnetSession, ::testing::Values("interrupt", "bios"),
                         driver_name);

class SerialStdio : public ::testing::TestWithParam<const char*> {};

// The door's standard input and output are the caller's connection, as many BBSes give it.
TEST_P(SerialStdio, StandardInputAndOutputAreTheLine) {
    int line[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, line), 0);
    int report[2];
    ASSERT_EQ(pipe(report), 0);
    Child probe = start_probe(GetParam(), "stdio", line[1], line[1], -1, report[1]);
    ::close(report[1]);
    ::close(line[1]);
    std::string got;
    EXPECT_TRUE(read_until(line[0], got, [](const std::string& s) {
        return s.find(GREETING + "\r\n") != std::string::npos;
    }));
    EXPECT_EQ(got, GREETING + "\r\n");
    // Ctrl-S is a key while the kit waits for one. Each key goes only once the one before
    // came back: until the kit waits, a Ctrl-S is rightly a pause of its output.
    std::string reported;
    const std::vector<int> keys = {'a', 19, 'z'};
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const char key = static_cast<char>(keys[i]);
        ASSERT_EQ(::write(line[0], &key, 1), 1);
        read_until(report[0], reported,
                   [i](const std::string& s) { return codes_of(s).size() > i; });
    }
    EXPECT_EQ(codes_of(reported), keys);
    // Hanging up is a lost carrier: the probe sees it and ends.
    ::close(line[0]);
    read_until(report[0], reported, [](const std::string&) { return false; });
    const std::vector<int> codes = codes_of(reported);
    ASSERT_FALSE(codes.empty());
    EXPECT_EQ(codes.back(), 227);
    EXPECT_EQ(probe.wait(), 0);
    ::close(report[0]);
}

INSTANTIATE_TEST_SUITE_P(SerialDrivers, SerialStdio, ::testing::Values("interrupt", "bios"),
                         driver_name);

class SerialIdle : public ::testing::TestWithParam<const char*> {};

// A caller who types nothing costs the node no processor time: the kit waits, it never spins.
TEST_P(SerialIdle, WaitingForAKeyTakesNoProcessorTime) {
    int line[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, line), 0);
    int report[2];
    ASSERT_EQ(pipe(report), 0);
    Child probe = start_probe(GetParam(), "fd:3", -1, -1, line[1], report[1]);
    ::close(report[1]);
    ::close(line[1]);
    std::string got;
    ASSERT_TRUE(read_until(line[0], got, [](const std::string& s) {
        return s.find(GREETING + "\r\n") != std::string::npos;
    }));
    const long before = cpu_ticks(probe.pid());
    usleep(1000000);
    const long used = cpu_ticks(probe.pid()) - before;
    const long ticks_per_second = sysconf(_SC_CLK_TCK);
    EXPECT_LT(used, ticks_per_second / 10) << "ticks used in one idle second";
    ASSERT_EQ(::write(line[0], "q", 1), 1);
    EXPECT_EQ(probe.wait(), 0);
    ::close(line[0]);
    ::close(report[0]);
}

INSTANTIATE_TEST_SUITE_P(SerialDrivers, SerialIdle, ::testing::Values("interrupt", "bios"),
                         driver_name);

} // namespace
