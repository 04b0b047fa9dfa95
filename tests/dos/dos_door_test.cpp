// DOS doors under trdos, on a real emulator: the test plays the caller on a socket, a telnet
// socket or a pseudo-terminal, and looks at what the door sent, the ERRORLEVEL that came back,
// and that nothing (emulator process, private folder) was left behind.
#include "dos/dos_run.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <pwd.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

extern char** environ;

namespace fs = std::filesystem;
using trevanti::testing::TempDir;
using trevanti::testing::write_native_file;

namespace {

using Clock = std::chrono::steady_clock;
// The limit for a whole play and for one read_until, so a door that hangs fails its test and does
// not stall the run.
constexpr auto PATIENCE = std::chrono::seconds(60);

// Builds the twelve lines of a door information file, each ended by CR LF. The seventh and eighth
// are the caller's first and last name, which the doors repeat in their greeting; that is how a
// test tells which file a door has read.
std::string dorinfo(const std::string& first, const std::string& last) {
    const std::vector<std::string> lines = {"TEST BBS", "SYS", "OP", "COM1", "38400 BAUD,N,8,1",
                                            "0",        first, last, "TOWN", "1",
                                            "20",       "30"};
    std::string out;
    for (const std::string& l : lines) out += l + "\r\n";
    return out;
}

// Socket and Telnet use the same kind of socket pair and differ in the name given to trdos and in
// how the caller reads the bytes; Pty hands over a device path.
enum class Line { Socket, Telnet, Pty };

// The caller's end of the line and the name trdos is given for its own.
struct CallerEnd {
    int fd = -1;
    int door_fd = -1; // the descriptor the door's side inherits (-1 for a device path)
    std::string name;
};

// On failure fd stays -1, which run reports through its expectation on line.fd.
CallerEnd open_line(Line kind) {
    CallerEnd end;
    if (kind == Line::Pty) {
        int slave = -1;
        char path[128] = {};
        if (openpty(&end.fd, &slave, path, nullptr, nullptr) != 0) return end;
        termios raw{};
        tcgetattr(end.fd, &raw);
        // Raw mode switches off echo, line editing and the translation of CR and LF, so a single
        // key gets through without Enter and what the caller reads is what the door sent.
        cfmakeraw(&raw);
        tcsetattr(end.fd, TCSANOW, &raw);
        end.name = path;
        end.door_fd = slave; // kept open by the test so the pty stays while trdos opens it
        return end;
    }
    int sv[2];
    // The pair is made without close-on-exec, so the door's end keeps its number through fork and
    // exec. If sv[1] is 7, the name "fd:7" means the same descriptor inside trdos.
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0) return end;
    end.fd = sv[0];
    end.door_fd = sv[1];
    end.name = std::string(kind == Line::Telnet ? "telnet:" : "fd:") + std::to_string(sv[1]);
    return end;
}

// A caller's telnet client answers nothing; a doubled 0xFF is one byte, commands are dropped.
std::string without_telnet(const std::string& wire) {
    std::string out;
    for (std::size_t i = 0; i < wire.size(); ++i) {
        const auto b = static_cast<unsigned char>(wire[i]);
        if (b != 0xFF) {
            out += wire[i];
            continue;
        }
        if (i + 1 < wire.size() && static_cast<unsigned char>(wire[i + 1]) == 0xFF) {
            // Takes the first 0xFF and steps onto the second, which the loop's own ++i then
            // passes.
            out += wire[i++];
            continue;
        }
        // The loop adds one more to i. 0xFB to 0xFE (WILL, WONT, DO, DONT) carry an option byte,
        // so FF FB 01 41 skips three bytes and leaves "A"; other commands skip two.
        i += (i + 1 < wire.size() && static_cast<unsigned char>(wire[i + 1]) >= 0xFB) ? 2 : 1;
    }
    return out;
}

// Steps are taken in order. Each wait_for is looked for in all the text seen so far, not just in
// what came after the step before it, so a text that has already appeared is met at once.
struct Step {
    std::string wait_for; // text the caller waits to see
    std::string send;     // then sends
    bool hang_up = false; // then hangs up
};

// status is trdos's exit status, or 128 plus the signal's number when a signal ended it: 137 after
// SIGKILL.
struct DoorRun {
    std::string seen;
    int status = -1;
    double seconds = 0;
    std::vector<pid_t> left; // processes still there after trdos ended
};

// The kernel lists children per thread, so the lists of all threads are joined. Orphans of trdos
// show up here because SetUp makes this process their subreaper.
std::vector<pid_t> live_children() {
    std::vector<pid_t> out;
    for (const auto& task : fs::directory_iterator("/proc/self/task")) {
        std::ifstream list(task.path() / "children");
        pid_t pid;
        while (list >> pid) out.push_back(pid);
    }
    return out;
}

// Gives each test a directory of its own with the doors, node 1's information file and an empty
// tmp. run plays one whole call: it opens the line, starts trdos, plays the caller until trdos
// ends and then collects the processes left over. Tests that need two nodes call start_trdos and
// play themselves.
class DosDoor : public ::testing::Test {
  protected:
    void SetUp() override {
        if (::access("/usr/bin/dosbox", X_OK) != 0) GTEST_SKIP() << "dosbox is not installed";
        // Whatever trdos leaves running becomes ours, so the test can see it.
        prctl(PR_SET_CHILD_SUBREAPER, 1);
        fs::create_directories(dir.path() + "/doors");
        // Passed to trdos as TMPDIR and used for nothing else here, so anything found in it
        // afterwards was left by the run.
        fs::create_directories(dir.path() + "/tmp");
        for (const char* door : {"BIOSDOOR", "FOSSDOOR", "CARRIER", "UARTDOOR", "POLLDOOR"})
            fs::copy_file(std::string(TEST_DOORS) + "/" + door + ".COM",
                          dir.path() + "/doors/" + door + ".COM");
        dir.write("doors/DORINFO1.DEF", dorinfo("MARY", "JONES"));
    }

    DoorRun run(const std::vector<std::string>& args, Line kind, const std::vector<Step>& steps,
                std::map<std::string, std::string> env = {},
                const std::function<void(pid_t)>& meanwhile = {}) {
        DoorRun result;
        CallerEnd line = open_line(kind);
        EXPECT_GE(line.fd, 0);
        // emplace does not replace a key that is already there, so a test that passes one of these
        // variables itself keeps its own value.
        env.emplace("DOSDRIVES", "C=" + dir.path());
        env.emplace("TRCTTY", line.name);
        env.emplace("TMPDIR", dir.path() + "/tmp");
        const auto start = Clock::now();
        const pid_t pid = start_trdos(args, env, line.fd);
        // With the test's copy gone, the door's end of a socket belongs to trdos and its children
        // alone. For a pseudo-terminal the copy is kept until the caller hangs up.
        if (kind != Line::Pty) ::close(line.door_fd);
        const int status = play(line, kind, steps, pid, meanwhile, result.seen);
        result.seconds = std::chrono::duration<double>(Clock::now() - start).count();
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        // play has already reaped trdos, so a pid listed now is a process it left behind. Each is
        // killed after it has been recorded, so that it does not run on into the next test.
        result.left = live_children();
        for (pid_t left : result.left) ::kill(left, SIGKILL);
        return result;
    }

    // Starts trdos in the doors directory with the test's own environment, in which the variables
    // of env replace those of the same name. The caller's end is closed in the child: if trdos
    // held a copy, the caller's hang-up would never reach it as an end of file.
    pid_t start_trdos(const std::vector<std::string>& args,
                      const std::map<std::string, std::string>& env, int callers_fd) {
        std::vector<std::string> env_text;
        for (char** e = environ; *e; ++e) {
            const std::string entry(*e);
            // Compared by the name before "=", so a variable given in env is not passed twice with
            // two values.
            if (!env.count(entry.substr(0, entry.find('=')))) env_text.push_back(entry);
        }
        for (const auto& [k, v] : env) env_text.push_back(std::string(k).append("=").append(v));
        std::vector<std::string> argv_text = {std::string(TRDOS_BIN)};
        argv_text.insert(argv_text.end(), args.begin(), args.end());
        const std::string doors = dir.path() + "/doors";
        const pid_t pid = fork();
        if (pid == 0) {
            ::close(callers_fd);
            // The child leaves through _exit, so it does not run the test program's exit handlers
            // or flush its buffers a second time. Status 126 means the directory could not be
            // entered, 127 that trdos could not be executed.
            if (::chdir(doors.c_str()) != 0) _exit(126);
            std::vector<char*> argv, envp;
            for (auto& a : argv_text) argv.push_back(a.data());
            argv.push_back(nullptr);
            for (auto& e : env_text) envp.push_back(e.data());
            envp.push_back(nullptr);
            ::execve(argv[0], argv.data(), envp.data());
            _exit(127);
        }
        return pid;
    }

    // The caller's side until trdos ends: what it sees, and each step's answer once what the
    // step waits for has come. trdos's wait status.
    static int play(CallerEnd& line, Line kind, const std::vector<Step>& steps, pid_t pid,
                    const std::function<void(pid_t)>& meanwhile, std::string& seen) {
        const auto start = Clock::now();
        std::string wire;
        std::size_t step = 0;
        bool hung_up = false;
        int status = 0;
        // WNOHANG keeps the caller active while trdos runs. The wait of up to 50 ms in read_some
        // paces the loop; after a hang-up the sleep below does.
        while (::waitpid(pid, &status, WNOHANG) != pid) {
            if (meanwhile) meanwhile(pid);
            if (Clock::now() - start > PATIENCE) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, &status, 0);
                ADD_FAILURE() << "trdos did not end; the caller saw: " << seen;
                break;
            }
            // The descriptor is closed by now and must not be read again, so from here on the loop
            // just waits for trdos to end or for the patience to run out.
            if (hung_up) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                continue;
            }
            read_some(line.fd, wire);
            seen = kind == Line::Telnet ? without_telnet(wire) : wire;
            // One read may bring the text for several steps, so they are answered in a row until
            // one is still waiting or hangs up.
            for (; !hung_up && step < steps.size() &&
                   seen.find(steps[step].wait_for) != std::string::npos;
                 ++step)
                hung_up = answer(line, kind, steps[step]);
        }
        // A step that hung up has closed the line already; closing it again could hit a descriptor
        // that has since got the same number.
        if (!hung_up) hang_up(line, kind);
        return status;
    }

    // Waits at most 50 ms and takes at most one buffer; the rest comes on the next pass. A
    // timeout, an end of file or an error leaves wire as it was.
    static void read_some(int fd, std::string& wire) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0) return;
        char buffer[4096];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) wire.append(buffer, static_cast<std::size_t>(n));
    }

    // Sends the step's keys; true when the step hangs up.
    static bool answer(CallerEnd& line, Line kind, const Step& step) {
        if (!step.send.empty()) {
            EXPECT_EQ(::write(line.fd, step.send.data(), step.send.size()),
                      static_cast<ssize_t>(step.send.size()));
        }
        if (step.hang_up) hang_up(line, kind);
        return step.hang_up;
    }

    // For sockets the door's end was closed right after the start, so just the caller's end is
    // left. A pseudo-terminal still has the test's own slave descriptor, which has to go too.
    static void hang_up(CallerEnd& line, Line kind) {
        ::close(line.fd);
        if (kind == Line::Pty) ::close(line.door_fd);
    }

    TempDir dir;
};

const std::vector<Step> ONE_KEY = {{"Press a key: ", "k", false}};

TEST_F(DosDoor, BiosAndFossilDoorsGreetTheCallerEchoAKeyAndGiveTheirLevelOnEveryLine) {
    struct Case {
        const char* door;
        const char* level;
        Line line;
        const char* greeting;
    };
    const Case cases[] = {
        {"BIOSDOOR.COM", "5", Line::Socket, "BIOS door: hello, MARY JONES!"},
        {"FOSSDOOR.COM", "42", Line::Telnet, "FOSSIL door: hello, MARY JONES!"},
        {"BIOSDOOR.COM", "200", Line::Pty, "BIOS door: hello, MARY JONES!"},
        // A door that drives the UART through an interrupt handler of its own.
        {"UARTDOOR.COM", "9", Line::Socket, "UART door: hello, MARY JONES!"},
        // One that polls the UART itself, without an interrupt handler or the BIOS.
        {"POLLDOOR.COM", "4", Line::Telnet, "Polling door: hello, MARY JONES!"},
    };
    // The level goes in as the door's argument and must come back as trdos's exit status. The
    // value 200 checks that a level above 127 gets through unchanged.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.door);
        const DoorRun r = run({dir.path() + "/doors/" + c.door, c.level}, c.line, ONE_KEY);
        EXPECT_NE(r.seen.find(c.greeting), std::string::npos) << r.seen;
        EXPECT_NE(r.seen.find("You pressed k. Goodbye.\r\n"), std::string::npos) << r.seen;
        EXPECT_EQ(r.status, std::stoi(c.level));
        EXPECT_TRUE(r.left.empty());
        EXPECT_TRUE(fs::is_empty(dir.path() + "/tmp")) << "the private folder was left";
    }
}

TEST_F(DosDoor, ACarrierWatchingDoorSeesTheCallerHangUpAndEnds) {
    // The second step waits for the echo of "abc", so the caller hangs up only after the door has
    // shown that it received the keys.
    const DoorRun r = run({dir.path() + "/doors/CARRIER.COM"}, Line::Socket,
                          {{"hang up.\r\n", "abc", false}, {"abc", "", true}});
    EXPECT_EQ(r.status, 7) << r.seen;
    // The next test expects at least ten seconds when the runner has to end the door; staying
    // below that shows the door ended without waiting for it.
    EXPECT_LT(r.seconds, 10.0);
    EXPECT_TRUE(r.left.empty());
}

TEST_F(DosDoor, ADoorThatIgnoresTheHangUpIsEndedByTheRunner) {
    const DoorRun r =
        run({dir.path() + "/doors/BIOSDOOR.COM", "5"}, Line::Socket, {{"Press a key: ", "", true}});
    // Level 5 would mean that the door had reached its regular end, although its caller never
    // pressed a key.
    EXPECT_NE(r.status, 5);
    EXPECT_GE(r.seconds, 10.0);
    EXPECT_TRUE(r.left.empty());
}

// The loopback port trdos listens on: a listening socket of 127.0.0.1 that its process holds.
int listening_port(pid_t pid) {
    std::ifstream table("/proc/net/tcp");
    std::string line;
    // The first line holds the column headings.
    std::getline(table, line);
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout;
        unsigned long inode = 0;
        fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >>
            timeout >> inode;
        if (state != "0A" || local.rfind("0100007F:", 0) != 0) continue;
        const std::string wanted = "socket:[" + std::to_string(inode) + "]";
        std::error_code ec;
        // The table names no process, so the socket's inode is looked up among the descriptors of
        // pid. The port is the hex number after the nine characters of address and colon:
        // 0100007F:1F90 gives 8080. With the error code, a process that has gone yields no entries
        // and no exception.
        for (const auto& fd : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec))
            if (fs::read_symlink(fd.path(), ec).string() == wanted)
                return static_cast<int>(std::strtol(local.c_str() + 9, nullptr, 16));
    }
    // Not listening yet; the test's callback asks again on the next pass of play.
    return 0;
}

// Another local user connects to the port and reports what it got: "refused", "closed" or
// the bytes it was sent.
std::string intrude(int port) {
    // The child gives up root for good, so the attempt runs in a fork and its result comes back
    // through a pipe.
    int report[2];
    if (::pipe(report) != 0) return "no pipe";
    const pid_t child = fork();
    if (child == 0) {
        ::close(report[0]);
        const passwd* nobody = getpwnam("nobody");
        // The group is changed first, because after setuid the process may no longer change it. A
        // failure here reports nothing, and the empty result fails the test's expectation.
        if (nobody == nullptr || setgid(nobody->pw_gid) != 0 || setuid(nobody->pw_uid) != 0)
            _exit(2);
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        std::string what;
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            what = "refused";
        } else {
            const char keys[] = "stolen";
            [[maybe_unused]] ssize_t w = ::write(fd, keys, sizeof keys - 1);
            char buffer[256];
            pollfd p{fd, POLLIN, 0};
            ssize_t n = 0;
            // "closed" stands for an end of file, a read error and 20 seconds without an answer
            // alike; just bytes really received are reported as such.
            if (::poll(&p, 1, 20000) > 0) n = ::read(fd, buffer, sizeof buffer);
            what = n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : "closed";
        }
        [[maybe_unused]] ssize_t w = ::write(report[1], what.data(), what.size());
        _exit(0);
    }
    ::close(report[1]);
    std::string what;
    char buffer[256];
    ssize_t n;
    // Ends when the child's write end closes. The parent's copy was closed above; with it open,
    // read would wait forever.
    while ((n = ::read(report[0], buffer, sizeof buffer)) > 0)
        what.append(buffer, static_cast<std::size_t>(n));
    ::close(report[0]);
    ::waitpid(child, nullptr, 0);
    return what;
}

TEST_F(DosDoor,
       AnotherUserConnectingToTheRunnersPortFirstIsRefusedAndTheDoorStillReachesTheCaller) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    std::string intruder;
    const DoorRun r =
        run({dir.path() + "/doors/BIOSDOOR.COM", "3"}, Line::Socket, ONE_KEY, {}, [&](pid_t trdos) {
            // play calls this on each pass. Once the attempt has a result it is not repeated, and
            // while it runs the caller's side of play stands still.
            if (!intruder.empty()) return;
            if (const int port = listening_port(trdos)) intruder = intrude(port);
        });
    EXPECT_TRUE(intruder == "refused" || intruder == "closed") << intruder;
    EXPECT_NE(r.seen.find("You pressed k. Goodbye."), std::string::npos) << r.seen;
    EXPECT_EQ(r.status, 3);
}

TEST_F(DosDoor, AUtf8CallerGetsTheDoorsCodePage437AsUtf8) {
    dir.write("doors/DORINFO1.DEF", dorinfo("M\xC4RY", "J\x94NES")); // ÄRY, JöNES in CP437
    const DoorRun r = run({dir.path() + "/doors/BIOSDOOR.COM", "1"}, Line::Socket, ONE_KEY,
                          {{"TRCTTYCHARSET", "UTF8"}});
    // In code page 437 the byte 0xC4 is the box line U+2500 and 0x94 is U+00F6, so the two names
    // must arrive as those characters in UTF-8.
    EXPECT_NE(r.seen.find("hello, M\u2500RY J\u00F6NES!"), std::string::npos) << r.seen;
    EXPECT_EQ(r.status, 1);
}

TEST_F(DosDoor, RefusalsSayWhy) {
    struct Case {
        std::map<std::string, std::string> env;
        const char* message;
    };
    const Case cases[] = {
        {{{"TRCTTY", ""}}, "Cannot run DOS program BIOSDOOR.COM for a local caller"},
        {{{"PATH", "/nonexistent"}},
         "Cannot run DOS program BIOSDOOR.COM: dosbox is not installed"},
        {{{"DOSDRIVES", "C=/tmp;Z=/tmp"}},
         "Cannot run DOS program BIOSDOOR.COM: DOSDRIVES maps drive Z"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // These runs are refused before any door starts, so no caller is played: a shell command
        // with its output in a pipe is enough. The quotes keep the ";" of a drive map, and an
        // empty value, intact in the shell.
        std::string command = "env ";
        for (const auto& [k, v] : c.env) command.append(k).append("='").append(v).append("' ");
        if (!c.env.count("DOSDRIVES"))
            command.append("DOSDRIVES='C=").append(dir.path()).append("' ");
        // Descriptor 1 is the pipe popen reads. It gives the cases that are not about TRCTTY a
        // line, so that they get as far as the refusal they test.
        if (!c.env.count("TRCTTY")) command.append("TRCTTY=fd:1 ");
        command.append(TRDOS_BIN).append(" ").append(dir.path()).append("/doors/BIOSDOOR.COM 2>&1");
        FILE* out = ::popen(command.c_str(), "r");
        ASSERT_NE(out, nullptr);
        std::string text;
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, out)) text += buffer;
        const int status = ::pclose(out);
        EXPECT_NE(text.find(c.message), std::string::npos) << text;
        EXPECT_EQ(WEXITSTATUS(status), 1);
    }
}

} // namespace

namespace {

TEST_F(DosDoor, ADoorOfNodeTenReadsNodeTensInformationFileAndNodeOnesStaysAsItWas) {
    struct Case {
        bool node_one_file;
    };
    // The order matters: SetUp wrote node 1's file for the first case, and the second removes it.
    // Node 10's file is named through TRDORINFO in both.
    for (const Case c : {Case{true}, Case{false}}) {
        SCOPED_TRACE(c.node_one_file ? "beside node 1's file" : "alone");
        if (!c.node_one_file) fs::remove(dir.path() + "/doors/DORINFO1.DEF");
        dir.write("doors/dorinfo10.def", dorinfo("JOHN", "SMITH"));
        const DoorRun r = run({dir.path() + "/doors/BIOSDOOR.COM", "10"}, Line::Socket, ONE_KEY,
                              {{"TRDORINFO", dir.path() + "/doors/dorinfo10.def"}});
        EXPECT_NE(r.seen.find("hello, JOHN SMITH!"), std::string::npos) << r.seen;
        EXPECT_EQ(r.status, 10);
        // Whatever the run did to show the door its own file must be undone: node 1's file has its
        // old content again, or is absent if it was absent before.
        if (c.node_one_file)
            EXPECT_EQ(dir.read("doors/DORINFO1.DEF"), dorinfo("MARY", "JONES"));
        else
            EXPECT_FALSE(dir.exists("doors/DORINFO1.DEF")) << "the place holder was left";
    }
}

} // namespace

namespace {

// The fenced block of the given kind that follows the heading in the guide.
std::string guide_block(std::string_view heading, std::string_view fence) {
    std::ifstream in(std::string(SOURCE_DIR) + "/docs/doors.md");
    const std::string guide((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::size_t at = guide.find(heading);
    // A missing heading or fence gives an empty text, which the test's check for "trdos" turns
    // into a failure.
    if (at == std::string::npos) return {};
    at = guide.find(fence, at);
    if (at == std::string::npos) return {};
    // Starts after the rest of the fence line and stops before the closing fence, so the result is
    // just the lines between them.
    const std::size_t start = guide.find('\n', at) + 1;
    return guide.substr(start, guide.find("```", start) - start);
}

void replace_all(std::string& text, std::string_view from, std::string_view to) {
    // The search goes on behind the inserted text, so a replacement that contains from is not
    // replaced again and the loop ends.
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

int free_port() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    // Binding to port 0 lets the kernel choose a free port, and getsockname then writes it into a.
    // The socket is closed again so that the guide's commands can listen there; 0 means that no
    // port was found.
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
                       ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0;
    ::close(fd);
    return bound ? ntohs(a.sin_port) : 0;
}

int connect_to(int port) {
    // The listener may not be up yet, so this tries 400 times, 25 ms apart, which is about ten
    // seconds. Each try takes a new socket, as one whose connect failed cannot be relied on for
    // another.
    for (int tries = 0; tries < 400; ++tries) {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<std::uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) return fd;
        ::close(fd);
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return -1;
}

// What came on fd until text did (or the patience ran out), telnet taken out.
std::string read_until(int fd, std::string_view text) {
    std::string wire;
    const auto start = Clock::now();
    // On a timeout or a closed connection the text so far is returned, and the caller's own search
    // in it fails the test.
    while (without_telnet(wire).find(text) == std::string::npos &&
           Clock::now() - start < PATIENCE) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0) continue;
        char buffer[1024];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        wire.append(buffer, static_cast<std::size_t>(n));
    }
    return without_telnet(wire);
}

TEST_F(DosDoor, TheGuidesDoorRunByHandReachesATelnetCaller) {
    if (::access("/usr/bin/socat", X_OK) != 0) GTEST_SKIP() << "socat is not installed";
    // The commands are run as the guide prints them, apart from the board's directory, the
    // programs' directory and the port, so a change to that section of the guide can break this
    // test.
    std::string commands = guide_block("## A DOS door", "```sh");
    ASSERT_NE(commands.find("trdos"), std::string::npos) << commands;
    const std::string board = dir.path() + "/bbs";
    fs::create_directories(board + "/DOORS/LORD");
    // The test door stands in under the guide's file name; the greeting checked below shows that
    // it was the one that ran.
    fs::copy_file(std::string(TEST_DOORS) + "/FOSSDOOR.COM", board + "/DOORS/LORD/LORD.EXE");
    write_native_file(board + "/DOORS/LORD/DORINFO1.DEF", dorinfo("MARY", "JONES"));
    const int port = free_port();
    replace_all(commands, "/srv/bbs", board);
    replace_all(commands, "/opt/trevanti/", fs::path(TRDOS_BIN).parent_path().string() + "/");
    replace_all(commands, "2323", std::to_string(port));
    // The shell stops at the first command that fails because of -e.
    const pid_t shell = fork();
    if (shell == 0) {
        ::execl("/bin/sh", "sh", "-e", "-c", commands.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    const int caller = connect_to(port);
    ASSERT_GE(caller, 0);
    EXPECT_NE(read_until(caller, "Press a key: ").find("FOSSIL door: hello, MARY JONES!"),
              std::string::npos);
    ASSERT_EQ(::write(caller, "k", 1), 1);
    EXPECT_NE(read_until(caller, "Goodbye.").find("You pressed k. Goodbye."), std::string::npos);
    ::close(caller);
    int status = 0;
    ::waitpid(shell, &status, 0);
    // Any exit status is accepted; just an end by a signal fails.
    EXPECT_TRUE(WIFEXITED(status)) << status;
}

} // namespace

namespace {

TEST_F(DosDoor, TwoNodesAtOnceEachReachTheirOwnCallerWithTheirOwnInformation) {
    dir.write("doors/dorinfo10.def", dorinfo("JOHN", "SMITH"));
    CallerEnd one = open_line(Line::Socket);
    CallerEnd ten = open_line(Line::Telnet);
    // Both nodes share the drive, the doors directory and TMPDIR, so the runs could get in each
    // other's way there; the line and the information file are their own.
    const std::map<std::string, std::string> common = {{"DOSDRIVES", "C=" + dir.path()},
                                                       {"TMPDIR", dir.path() + "/tmp"}};
    std::map<std::string, std::string> env_one = common, env_ten = common;
    env_one["TRCTTY"] = one.name;
    env_ten["TRCTTY"] = ten.name;
    env_ten["TRDORINFO"] = dir.path() + "/doors/dorinfo10.def";
    const std::string door = dir.path() + "/doors/FOSSDOOR.COM";
    const pid_t node_one = start_trdos({door, "1"}, env_one, one.fd);
    const pid_t node_ten = start_trdos({door, "10"}, env_ten, ten.fd);
    ::close(one.door_fd);
    ::close(ten.door_fd);
    std::string seen_one, seen_ten;
    int status_ten = 0;
    // play does not return before its trdos has ended, so the second caller needs a thread. Each
    // play waits for its own pid and cannot reap the other's process. seen_ten and status_ten are
    // read after the join.
    std::thread other(
        [&] { status_ten = play(ten, Line::Telnet, ONE_KEY, node_ten, {}, seen_ten); });
    const int status_one = play(one, Line::Socket, ONE_KEY, node_one, {}, seen_one);
    other.join();
    EXPECT_NE(seen_one.find("hello, MARY JONES!"), std::string::npos) << seen_one;
    EXPECT_NE(seen_ten.find("hello, JOHN SMITH!"), std::string::npos) << seen_ten;
    EXPECT_NE(seen_one.find("You pressed k."), std::string::npos) << seen_one;
    EXPECT_NE(seen_ten.find("You pressed k."), std::string::npos) << seen_ten;
    EXPECT_EQ(WEXITSTATUS(status_one), 1);
    EXPECT_EQ(WEXITSTATUS(status_ten), 10);
    // Checked after both nodes have been reaped, so a pid found here was left behind by one of
    // them.
    EXPECT_TRUE(live_children().empty());
    EXPECT_EQ(dir.read("doors/DORINFO1.DEF"), dorinfo("MARY", "JONES"));
}

} // namespace
