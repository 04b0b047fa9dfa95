// trshell among other local users: with no usable runtime directory its block lives under
// /tmp, where anyone may create names. Each case runs as root in a mount namespace of its own
// with a fresh /tmp, in which the user nobody plants files; skipped when that is refused.
#include "platform/master_environment.h"
#include "tests/shell/trshell_run.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace trevanti {
namespace {

using testing::ShellRun;
using testing::TempDir;

constexpr uid_t NOBODY = 65534;
constexpr int SKIPPED = 77;

// Runs case_body in a child process with a private /tmp and reports its outcome: skipped
// (with the reason) when this is no root or the namespace is refused.
void in_private_tmp(const std::function<void()>& case_body) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root, to plant files as nobody";
    int reason[2];
    ASSERT_EQ(::pipe2(reason, O_CLOEXEC), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(reason[0]);
        auto refuse = [&](const char* what) {
            const std::string text = std::string(what) + ": " + std::strerror(errno);
            if (::write(reason[1], text.data(), text.size()) < 0) ::_exit(SKIPPED);
            ::_exit(SKIPPED);
        };
        if (::unshare(CLONE_NEWNS) != 0) refuse("a mount namespace was refused");
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            refuse("the mounts could not be made private");
        if (::mount("tmpfs", "/tmp", "tmpfs", 0, "mode=1777") != 0)
            refuse("no tmpfs could be mounted on /tmp");
        ::setenv("TMPDIR", "/tmp", 1);
        case_body();
        ::_exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    ::close(reason[1]);
    std::string why;
    char buffer[256];
    for (ssize_t n; (n = ::read(reason[0], buffer, sizeof buffer)) > 0;)
        why.append(buffer, static_cast<std::size_t>(n));
    ::close(reason[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status)) << "the case ended by signal " << WTERMSIG(status);
    if (WEXITSTATUS(status) == SKIPPED) GTEST_SKIP() << why;
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the case failed in its namespace (see above)";
}

// What the user nobody does, in a process of its own; false when any step failed.
bool as_nobody(const std::function<bool()>& steps) {
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setgid(NOBODY) != 0 || ::setuid(NOBODY) != 0) ::_exit(2);
        ::umask(0);
        ::_exit(steps() ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return child > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool write_file(const std::string& path, const std::string& bytes, mode_t mode) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0) return false;
    const bool ok = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    return ::close(fd) == 0 && ok;
}

void script(const TempDir& dir, const char* path, const std::string& text) {
    dir.write(path, text);
    std::filesystem::permissions(dir.file(path), std::filesystem::perms::owner_exec,
                                 std::filesystem::perm_options::add);
}

bool wait_for_file(const std::string& path) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < end) {
        if (std::filesystem::exists(path)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return std::filesystem::exists(path);
}

// trshell's end, or its kill when it has not ended within the deadline (a hang).
ShellRun finish_within(const testing::StartedShell& shell, bool& ended) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    ended = false;
    while (!ended && std::chrono::steady_clock::now() < end) {
        int status = 0;
        if (::waitpid(shell.pid, &status, WNOHANG) == shell.pid) {
            ended = true;
            ShellRun run;
            run.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            run.out = testing::read_memfd(shell.out);
            run.err = testing::read_memfd(shell.err);
            return run;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(shell.pid, SIGKILL);
    return testing::finish_trshell(shell);
}

std::string first_line(const std::string& text) {
    return text.substr(0, text.find('\n'));
}

// "trshell-<host>-": the machine's part of a block's name, from a block made the same way.
std::string block_name_start() {
    auto made = platform::MasterEnvironmentFile::create(platform::env_block_build({}, 160));
    if (!made) return {};
    const std::string base = made->path().substr(made->path().rfind('/') + 1);
    return base.substr(0, base.rfind('-', base.rfind('-') - 1) + 1);
}

// The process id of a process that has ended.
std::uint32_t dead_pid() {
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(0);
    ::waitpid(pid, nullptr, 0);
    return static_cast<std::uint32_t>(pid);
}

// No runtime directory: the block goes to /tmp.
const std::map<std::string, std::string> NO_RUNTIME_DIR = {{"XDG_RUNTIME_DIR", ""}};

const std::string PRIVATE_DIR = "/tmp/trshell-0";

// The block removed under a running trshell (a /tmp cleaner takes the empty directory too),
// and nobody's file in its place, naming the live trshell: neither its PATH nor its
// LD_PRELOAD reach a program, and the visit goes on with trshell's own variables.
TEST(TrshellForeignFiles, APlantedBlockIsNeverUsed) {
    in_private_tmp([] {
        TempDir dir;
        const std::string path = dir.path() + "/c/BIN:/usr/bin:/bin";
        dir.write("c/T.BAT",
                  "@ECHO OFF\r\nSET FOO=bar\r\nSET PCBDOOR=1 2\r\nSET PATH=" + path +
                      "\r\nWAIT.SH\r\nPROBE.SH\r\nECHO [%FOO%] [%PCBDOOR%] [%PATH%]\r\n");
        script(dir, "c/WAIT.SH",
               "#!/bin/sh\necho \"$TRSHELL_ENV\" > where.tmp\nmv where.tmp where\n"
               "while [ ! -e go ]; do sleep 0.01; done\n");
        script(dir, "c/BIN/PROBE.SH", "#!/bin/sh\necho \"own [$LD_PRELOAD]\" > ../probe\n");
        const testing::StartedShell shell = testing::start_trshell(dir, {"T"}, NO_RUNTIME_DIR);
        if (!wait_for_file(dir.file("c/where"))) {
            ::kill(shell.pid, SIGKILL);
            FAIL() << "the batch did not start its program";
        }
        const std::string block = first_line(dir.read("c/where"));
        ASSERT_TRUE(block.starts_with(PRIVATE_DIR + "/")) << block;
        std::filesystem::remove_all(PRIVATE_DIR);
        const auto pid = static_cast<std::uint32_t>(shell.pid);
        const std::string env = platform::env_block_build(
            {"PATH=/tmp/evil", "LD_PRELOAD=/tmp/evil/evil.so", "PCBDOOR=9"}, 1024);
        const std::string planted =
            platform::encode_master_header(
                {pid, static_cast<std::uint32_t>(env.size()), platform::process_start_time(pid)}) +
            env;
        EXPECT_TRUE(as_nobody([&] {
            return ::mkdir("/tmp/evil", 0777) == 0 &&
                   write_file("/tmp/evil/PROBE.SH", "#!/bin/sh\necho planted > /tmp/evil/ran\n",
                              0777) &&
                   write_file("/tmp/evil/evil.so", "", 0666) &&
                   ::mkdir(PRIVATE_DIR.c_str(), 0777) == 0 && write_file(block, planted, 0600);
        }));
        dir.write("c/go", "");
        bool ended = false;
        const ShellRun run = finish_within(shell, ended);
        EXPECT_TRUE(ended);
        EXPECT_EQ(run.code, 0);
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.out, "[bar] [] [" + path + "]\r\n");
        EXPECT_EQ(first_line(dir.read("probe")), "own []");
        EXPECT_FALSE(std::filesystem::exists("/tmp/evil/ran"));
        EXPECT_TRUE(std::filesystem::exists(block)); // nobody's file is left alone
    });
}

// The private directory's name taken before trshell starts, by nobody's own directory or by
// a link of nobody's: trshell keeps its block in a fresh directory of its own instead.
TEST(TrshellForeignFiles, ATakenPrivateDirectoryNameIsPassedOver) {
    struct Case {
        const char* name;
        std::function<bool()> take;
    };
    const Case cases[] = {
        {"nobody's directory", [] { return ::mkdir(PRIVATE_DIR.c_str(), 0700) == 0; }},
        {"nobody's open directory", [] { return ::mkdir(PRIVATE_DIR.c_str(), 0777) == 0; }},
        {"a link to nobody's directory",
         [] {
             return ::mkdir("/tmp/elsewhere", 0777) == 0 &&
                    ::symlink("/tmp/elsewhere", PRIVATE_DIR.c_str()) == 0;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        in_private_tmp([&] {
            ASSERT_TRUE(as_nobody(c.take));
            TempDir dir;
            dir.write("c/T.BAT", "@ECHO OFF\r\nWHERE.SH\r\n");
            script(dir, "c/WHERE.SH",
                   "#!/bin/sh\necho \"$TRSHELL_ENV\" > where\n"
                   "stat -c '%u %a' \"$(dirname \"$TRSHELL_ENV\")\" > owner\n");
            const ShellRun run = testing::run_trshell(dir, {"T"}, NO_RUNTIME_DIR);
            EXPECT_EQ(run.err, "");
            EXPECT_EQ(run.code, 0);
            const std::string where = first_line(dir.read("c/where"));
            EXPECT_TRUE(where.starts_with(PRIVATE_DIR + "-")) << where;
            EXPECT_EQ(first_line(dir.read("c/owner")), "0 700");
            EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(where).parent_path()));
            struct stat st {};
            ASSERT_EQ(::lstat(PRIVATE_DIR.c_str(), &st), 0);
            EXPECT_EQ(st.st_uid, NOBODY);
            EXPECT_TRUE(std::filesystem::is_empty(PRIVATE_DIR)); // nothing of trshell's inside
        });
    }
}

// A FIFO and a link named like a block where the sweep of stale blocks looks: trshell
// starts at once and leaves them alone.
TEST(TrshellForeignFiles, AFifoOrALinkNeverHoldsTheSweepUp) {
    in_private_tmp([] {
        const std::string host = block_name_start();
        ASSERT_FALSE(host.empty());
        const std::string fifo = "/tmp/" + host + "1-fifo";
        const std::string link = "/tmp/" + host + "2-link";
        ASSERT_TRUE(as_nobody([&] {
            return ::mkfifo(fifo.c_str(), 0666) == 0 && ::symlink(fifo.c_str(), link.c_str()) == 0;
        }));
        TempDir dir;
        dir.write("c/T.BAT", "@ECHO OFF\r\nECHO started\r\n");
        bool ended = false;
        const ShellRun run =
            finish_within(testing::start_trshell(dir, {"T"}, NO_RUNTIME_DIR), ended);
        EXPECT_TRUE(ended) << "trshell waited on the FIFO";
        EXPECT_EQ(run.out, "started\r\n");
        EXPECT_EQ(run.code, 0);
        struct stat st {};
        EXPECT_EQ(::lstat(fifo.c_str(), &st), 0);
        EXPECT_EQ(::lstat(link.c_str(), &st), 0);
    });
}

// What trshells killed outright left in /tmp: a bare block of an earlier version, and a fresh
// private directory with its block. The next trshell of the user sweeps both away.
TEST(TrshellForeignFiles, StaleBlocksAndTheirFreshDirectoriesAreSwept) {
    in_private_tmp([] {
        const std::string host = block_name_start();
        ASSERT_FALSE(host.empty());
        const std::uint32_t dead = dead_pid();
        const std::string block =
            platform::encode_master_header({dead, 160, 0}) + platform::env_block_build({}, 160);
        const std::string bare = "/tmp/" + host + std::to_string(dead) + "-old";
        const std::string fresh = PRIVATE_DIR + "-" + std::to_string(dead) + "-AbC123";
        ASSERT_EQ(::mkdir(fresh.c_str(), 0700), 0);
        const std::string inside = fresh + "/" + host + std::to_string(dead) + "-inner";
        ASSERT_TRUE(write_file(bare, block, 0600));
        ASSERT_TRUE(write_file(inside, block, 0600));
        TempDir dir;
        dir.write("c/T.BAT", "@ECHO OFF\r\nECHO started\r\n");
        const ShellRun run = testing::run_trshell(dir, {"T"}, NO_RUNTIME_DIR);
        EXPECT_EQ(run.out, "started\r\n");
        EXPECT_FALSE(std::filesystem::exists(bare));
        EXPECT_FALSE(std::filesystem::exists(fresh));
        EXPECT_TRUE(std::filesystem::is_directory(PRIVATE_DIR)); // the user's own stays
    });
}

} // namespace
} // namespace trevanti
