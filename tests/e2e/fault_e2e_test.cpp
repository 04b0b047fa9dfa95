// TREVNTI on the sample BBS (a remote caller on standard I/O) under faults: a full disk, a
// read-only node directory, failed writes, syncs, closes and renames, and kills at every file
// call of a launch. Whatever happens, the node's batch must never find RUNDOOR.BAT beside
// another caller's drop file or for a call whose host files did not go back, and no host
// file may be left half written.
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace trevanti {
namespace {

using testing::TempDir;
namespace fs = std::filesystem;

constexpr char LAUNCH[] = "1\r2\r"; // Guess the Number, which wants dorinfo1.def in C:\PCB
constexpr char LOG_OFF[] = "G\r";
constexpr int RUN_DEADLINE_MS = 60000;
const std::string BATCH = "CTTY COM1\r\nCD\\DOORS\r\nGUESS.SH C:\\PCB\\\r\nCTTY CON\r\n";
const std::string OLD_INFO = "OLD BOARD\r\nJOHN\r\nSYSOP\r\nCOM1\r\n2400 BAUD,N,8,1\r\n0\r\nOLD\r\n"
                             "CALLER\r\nELSEWHERE\r\n1\r\n255\r\n60\r\n";

// One injected fault: the shim's settings.
struct Fault {
    std::string op;
    std::string action = "EIO";
    int nth = 1;
    std::string path; // empty: any path in the sample
};

std::string read_or_none(const std::string& path) {
    return fs::exists(path) ? testing::read_native_file(path) : std::string();
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// A node of the sample BBS with a previous caller's drop file lying in its directory.
class Node {
  public:
    Node() {
        const std::string cmd = std::string(SAMPLE_BBS) + " " + dir.path() + " remote";
        if (std::system(cmd.c_str()) != 0) ADD_FAILURE() << "sample_bbs failed";
        testing::write_native_file(pcb("dorinfo1.def"), OLD_INFO);
        users = testing::read_native_file(pcb("USERS"));
    }
    std::string pcb(std::string_view name = "") const {
        return dir.path() + "/PCB/" + std::string(name);
    }

    // Starts TREVNTI as the node's batch does, types the keys, and waits for its end; the
    // exit code, 128 + the signal that ended it, or -1 when it did not end in time.
    int run(std::string_view keys, const std::optional<Fault>& fault = std::nullopt,
            int kill_after_ms = -1, const std::string& trace = "") {
        std::map<std::string, std::string> env;
        for (char** e = environ; *e != nullptr; ++e) {
            const std::string entry(*e);
            env[entry.substr(0, entry.find('='))] = entry.substr(entry.find('=') + 1);
        }
        env["DOSDRIVES"] = "C=" + dir.path();
        env["LOCALTTY"] = "none";
        env["TREVNTI"] = "N";
        env["COM1"] = "stdio";
        env["TERM"] = "dumb";
        // One try per open: a fault costs one DOS error pause, not five.
        env["RETRY_COUNT"] = "1";
        // Every run under the shim, if only for its fast time: the pauses a fault brings
        // (three seconds per DOS error, the hang-up) pass at once.
        env["LD_PRELOAD"] = FAULT_SHIM;
        // The sanitizer build's runtime need not come first: the shim only passes calls on.
        env["ASAN_OPTIONS"] = env["ASAN_OPTIONS"] + ":verify_asan_link_order=0";
        env["TRFAULT_SCOPE"] = dir.path();
        env["TRFAULT_TRACE"] = trace;
        env["TRFAULT_FAST_TIME"] = "1";
        if (fault) {
            env["TRFAULT_OP"] = fault->op;
            env["TRFAULT_ACTION"] = fault->action;
            env["TRFAULT_NTH"] = std::to_string(fault->nth);
            env["TRFAULT_PATH"] = fault->path;
        }
        std::vector<std::string> env_text;
        env_text.reserve(env.size());
        for (const auto& [k, v] : env)
            env_text.push_back(k + "=" + v); // NOLINT(performance-inefficient-string-concatenation)
        std::vector<char*> envp;
        envp.reserve(env_text.size() + 1);
        for (std::string& e : env_text) envp.push_back(e.data());
        envp.push_back(nullptr);
        const std::string trev = dir.path() + "/TREV";
        char* argv[] = {const_cast<char*>(TREVNTI_BIN), const_cast<char*>("TR1.CNF"),
                        const_cast<char*>("C:\\PCB"), nullptr};

        int in[2];
        if (::pipe2(in, O_CLOEXEC) != 0) return -1;
        // Typed before the program starts: a program killed before it reads them must not
        // end the test with SIGPIPE.
        if (::write(in[1], keys.data(), keys.size()) != static_cast<ssize_t>(keys.size()))
            ADD_FAILURE() << "keys not typed";
        const pid_t pid = ::fork();
        if (pid == 0) {
            const int null = ::open("/dev/null", O_RDWR);
            ::dup2(in[0], 0);
            ::dup2(null, 1);
            ::dup2(null, 2);
            if (::chdir(trev.c_str()) != 0) ::_exit(126);
            ::execve(argv[0], argv, envp.data());
            ::_exit(127);
        }
        ::close(in[0]);
        const int code = wait_for(pid, kill_after_ms);
        ::close(in[1]); // the caller stays on the line until the program has ended
        return code;
    }

    // The node as the batch would find it after the run: sound, whatever the run's end.
    void expect_sound(int code, const std::string& what) const {
        SCOPED_TRACE(what);
        EXPECT_TRUE(code == 0 || code == 99 || code == 128 + SIGKILL) << "exit " << code;
        const bool batch = fs::exists(pcb("RUNDOOR.BAT"));
        const std::string info = read_or_none(pcb("dorinfo1.def"));
        if (batch) {
            EXPECT_EQ(testing::read_native_file(pcb("RUNDOOR.BAT")), BATCH);
            // The door's file is this caller's, whole, or none (the door then runs without).
            if (!info.empty()) {
                const std::vector<std::string> lines = lines_of(info);
                ASSERT_EQ(lines.size(), 12u) << info;
                EXPECT_EQ(lines[6], "MARY\r");
                EXPECT_EQ(lines[7], "JONES\r");
            }
            // And the batch never finds it for a call that did not end in good order.
            EXPECT_NE(code, 99);
        }
        if (!info.empty() && info != OLD_INFO) {
            EXPECT_EQ(lines_of(info).size(), 12u) << info;
        }
        EXPECT_EQ(read_or_none(pcb("PCBOARD.SYS")).size(), 128u);
        const std::string now = read_or_none(pcb("USERS"));
        ASSERT_EQ(now.size(), users.size());
        EXPECT_EQ(now.substr(0, 400), users.substr(0, 400));
        EXPECT_EQ(now.substr(800), users.substr(800));
        EXPECT_EQ(now.substr(400, 25), users.substr(400, 25)); // MARY's record, not torn
        const std::string log = read_or_none(pcb("CALLER"));
        EXPECT_EQ(log.size() % 64, 0u) << log;
        for (std::size_t at = 62; at < log.size(); at += 64) EXPECT_EQ(log.substr(at, 2), "\r\n");
    }

    // Temporaries of whole-file writes lying in the node's directory.
    std::vector<std::string> temporaries() const {
        std::vector<std::string> found;
        for (const auto& e : fs::directory_iterator(pcb()))
            if (e.path().filename().string().find(".trtmp-") != std::string::npos)
                found.push_back(e.path().filename().string());
        return found;
    }

    TempDir dir;
    std::string users;

  private:
    static int wait_for(pid_t pid, int kill_after_ms) {
        const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
        if (kill_after_ms >= 0) {
            pollfd p{pidfd, POLLIN, 0};
            if (::poll(&p, 1, kill_after_ms) == 0) ::kill(pid, SIGKILL);
        }
        pollfd p{pidfd, POLLIN, 0};
        const bool ended = ::poll(&p, 1, RUN_DEADLINE_MS) == 1;
        if (!ended) ::kill(pid, SIGKILL);
        ::close(pidfd);
        int status = 0;
        ::waitpid(pid, &status, 0);
        if (!ended) return -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
};

// The counted file calls of a clean run, in order ("op path" each).
std::vector<std::string> traced_calls(std::string_view keys) {
    Node node;
    const std::string trace = node.dir.path() + "/trace";
    EXPECT_EQ(node.run(keys, std::nullopt, -1, trace), 0);
    std::vector<std::string> calls;
    for (std::string& line : lines_of(read_or_none(trace)))
        if (line.find(trace) == std::string::npos) calls.push_back(line);
    return calls;
}

int count_of(const std::vector<std::string>& calls, const std::string& op) {
    int n = 0;
    for (const std::string& c : calls) n += c.rfind(op + " ", 0) == 0 ? 1 : 0;
    return n;
}

TEST(FaultFreeLaunch, FilesReachTheDiskInTheOrderTheBatchNeeds) {
    const std::vector<std::string> calls = traced_calls(LAUNCH);
    auto in_pcb = [&](const std::string& op, const std::string& name) {
        // Paths of the run's own sample, whichever scratch directory it had.
        for (std::size_t i = 0; i < calls.size(); ++i)
            if (calls[i].rfind(op + " ", 0) == 0 && calls[i].size() > name.size() &&
                calls[i].compare(calls[i].size() - name.size(), name.size(), name) == 0)
                return i;
        return calls.size();
    };
    const std::size_t info = in_pcb("rename", "/PCB/dorinfo1.def");
    const std::size_t sys = in_pcb("rename", "/PCB/PCBOARD.SYS");
    const std::size_t batch = in_pcb("rename", "/PCB/RUNDOOR.BAT");
    ASSERT_LT(batch, calls.size()) << ::testing::PrintToString(calls);
    EXPECT_LT(info, sys);
    EXPECT_LT(sys, batch); // the host's files went back before the batch can run the door
    // Each file's data is synced once, before its name comes...
    for (std::size_t renamed : {info, sys, batch}) {
        ASSERT_GT(renamed, 1u);
        EXPECT_EQ(calls[renamed - 1].rfind("close ", 0), 0u) << calls[renamed - 1];
        EXPECT_EQ(calls[renamed - 2].rfind("fsync ", 0), 0u) << calls[renamed - 2];
    }
    // ...and the directory that received them once before RUNDOOR.BAT's name comes (so the
    // names before it are on the disk first) and once after.
    std::vector<std::size_t> directory_syncs;
    for (std::size_t i = 0; i < calls.size(); ++i)
        if (calls[i].rfind("fsync ", 0) == 0 && calls[i].size() > 4 &&
            calls[i].compare(calls[i].size() - 4, 4, "/PCB") == 0)
            directory_syncs.push_back(i);
    ASSERT_EQ(directory_syncs.size(), 2u) << ::testing::PrintToString(calls);
    EXPECT_GT(directory_syncs[0], sys);
    EXPECT_LT(directory_syncs[0], batch);
    EXPECT_GT(directory_syncs[1], batch);
}

// The host shares PCBOARD.SYS through a group; after a launch it still can write it.
TEST(FaultFreeLaunch, HostFilesKeepTheirModeOwnerAndGroup) {
    if (::geteuid() != 0) GTEST_SKIP() << "giving a file to another owner takes root";
    Node node;
    const std::string sys = node.pcb("PCBOARD.SYS");
    ASSERT_EQ(::chown(sys.c_str(), 1234, 20), 0); // group dialout on Debian
    ASSERT_EQ(::chmod(sys.c_str(), 0660), 0);
    ASSERT_EQ(node.run(LAUNCH), 0);
    ASSERT_TRUE(fs::exists(node.pcb("RUNDOOR.BAT")));
    struct stat st {};
    ASSERT_EQ(::stat(sys.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0660u);
    EXPECT_EQ(st.st_uid, 1234u);
    EXPECT_EQ(st.st_gid, 20u);
}

// A fault at every call of one kind during a launch, or a closing, in turn.
struct Injection {
    const char* keys;
    const char* op;
    const char* action;
};

class InjectedFault : public ::testing::TestWithParam<Injection> {};

TEST_P(InjectedFault, LeavesTheNodeSound) {
    const Injection& p = GetParam();
    const int calls = count_of(traced_calls(p.keys), p.op);
    ASSERT_GT(calls, 0);
    for (int nth = 1; nth <= calls; ++nth) {
        Node node;
        const int code = node.run(p.keys, Fault{p.op, p.action, nth, ""});
        node.expect_sound(code, std::string(p.op) + " " + p.action + " #" + std::to_string(nth));
    }
}

INSTANTIATE_TEST_SUITE_P(
    EveryCall, InjectedFault,
    ::testing::Values(Injection{LAUNCH, "write", "ENOSPC"}, Injection{LAUNCH, "write", "short"},
                      Injection{LAUNCH, "fsync", "EIO"}, Injection{LAUNCH, "close", "EIO"},
                      Injection{LAUNCH, "rename", "EIO"}, Injection{LOG_OFF, "write", "ENOSPC"},
                      Injection{LOG_OFF, "rename", "EIO"}),
    [](const ::testing::TestParamInfo<Injection>& info) {
        std::string name = std::string(info.param.keys == LAUNCH ? "Launch" : "LogOff") + "_" +
                           info.param.op + "_" + info.param.action;
        return name;
    });

// A kill after each file call of a launch, then at random moments: RUNDOOR.BAT and the
// drop file belong to the same launch, or the batch finds none.
TEST(KilledLaunch, NeverLeavesTheBatchBesideAnotherCallersDropFile) {
    const int calls = static_cast<int>(traced_calls(LAUNCH).size());
    ASSERT_GT(calls, 0);
    for (int nth = 1; nth <= calls; ++nth) {
        Node node;
        const int code = node.run(LAUNCH, Fault{"any", "kill", nth, ""});
        node.expect_sound(code, "killed after call #" + std::to_string(nth));
    }
    Node timing;
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(timing.run(LAUNCH), 0);
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::steady_clock::now() - start)
                          .count();
    constexpr int RANDOM_KILLS = 20;
    std::mt19937 pick(14);
    std::uniform_int_distribution<int> moment(0, static_cast<int>(took));
    Node node;
    for (int k = 0; k < RANDOM_KILLS; ++k) {
        fs::remove(node.pcb("RUNDOOR.BAT")); // as the batch does before each start
        testing::write_native_file(node.pcb("dorinfo1.def"), OLD_INFO);
        const int at = moment(pick);
        const int code = node.run(LAUNCH, std::nullopt, at);
        node.expect_sound(code, "killed at " + std::to_string(at) + " ms");
    }
    // The next run on the directory clears what the killed ones left half done.
    fs::remove(node.pcb("RUNDOOR.BAT"));
    EXPECT_EQ(node.run(LAUNCH), 0);
    EXPECT_EQ(node.temporaries(), std::vector<std::string>{});
}

// The node's directory on a small file system of its own, for full disks and read-only
// mounts; skipped with the reason where mounting is refused.
class MountedNode : public Node {
  public:
    // A tmpfs of 64 KB holding the directory's files.
    bool small_disk() {
        const std::string saved = dir.path() + "/PCB.saved";
        fs::rename(pcb(), saved);
        fs::create_directory(pcb());
        if (::mount("tmpfs", pcb().c_str(), "tmpfs", 0, "size=64k") != 0) {
            refusal = std::string("tmpfs mount refused: ") + std::strerror(errno);
            fs::remove(pcb());
            fs::rename(saved, pcb());
            return false;
        }
        mounted = true;
        for (const auto& e : fs::directory_iterator(saved))
            fs::copy(e.path(), pcb() + e.path().filename().string());
        return true;
    }
    // Leaves exactly `pages` free pages on the small disk.
    bool fill_to(unsigned long pages) {
        const std::string filler = pcb(".filler");
        const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        const std::string page(4096, 'f');
        struct statvfs st {};
        while (::statvfs(pcb().c_str(), &st) == 0 && st.f_bavail > pages)
            if (::write(fd, page.data(), page.size()) != static_cast<ssize_t>(page.size())) break;
        ::close(fd);
        return ::statvfs(pcb().c_str(), &st) == 0 && st.f_bavail == pages;
    }
    bool read_only() {
        if (::mount(pcb().c_str(), pcb().c_str(), nullptr, MS_BIND, nullptr) != 0) {
            refusal = std::string("bind mount refused: ") + std::strerror(errno);
            return false;
        }
        mounted = true;
        if (::mount(nullptr, pcb().c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) !=
            0) {
            refusal = std::string("read-only remount refused: ") + std::strerror(errno);
            return false;
        }
        return true;
    }
    ~MountedNode() {
        if (mounted) ::umount2(pcb().c_str(), MNT_DETACH);
    }
    bool mounted = false;
    std::string refusal;
};

struct FullDisk {
    const char* keys;
    unsigned long pages;
};

class DiskFull : public ::testing::TestWithParam<FullDisk> {};

TEST_P(DiskFull, LeavesTheNodeSound) {
    MountedNode node;
    if (!node.small_disk()) GTEST_SKIP() << node.refusal;
    ASSERT_TRUE(node.fill_to(GetParam().pages));
    const int code = node.run(GetParam().keys);
    node.expect_sound(code, std::to_string(GetParam().pages) + " pages free");
    EXPECT_EQ(node.temporaries(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(FreePages, DiskFull,
                         ::testing::Values(FullDisk{LAUNCH, 0}, FullDisk{LAUNCH, 1},
                                           FullDisk{LAUNCH, 2}, FullDisk{LAUNCH, 3},
                                           FullDisk{LOG_OFF, 0}, FullDisk{LOG_OFF, 1},
                                           FullDisk{LOG_OFF, 2}, FullDisk{LOG_OFF, 3}),
                         [](const ::testing::TestParamInfo<FullDisk>& info) {
                             return std::string(info.param.keys == LAUNCH ? "Launch" : "LogOff") +
                                    std::to_string(info.param.pages);
                         });

TEST(ReadOnlyNode, LaunchAndLogOffEndWithoutHalfDoneFiles) {
    for (const char* keys : {LAUNCH, LOG_OFF}) {
        MountedNode node;
        if (!node.read_only()) GTEST_SKIP() << node.refusal;
        const int code = node.run(keys);
        node.expect_sound(code, keys);
        EXPECT_EQ(code, 99); // nothing can be written back
        EXPECT_FALSE(fs::exists(node.pcb("RUNDOOR.BAT")));
    }
}

} // namespace
} // namespace trevanti
