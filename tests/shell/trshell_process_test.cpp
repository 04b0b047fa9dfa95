// trshell as a process: the master environment block it keeps, the environment its programs
// get, the signals it passes on and the descriptors it leaves open.
#include "platform/master_environment.h"
#include "tests/shell/trshell_run.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include <csignal>

namespace trevanti {
namespace {

using testing::ShellRun;
using testing::TempDir;

void script(const TempDir& dir, const char* path, const std::string& text) {
    dir.write(path, text);
    std::filesystem::permissions(dir.file(path), std::filesystem::perms::owner_exec,
                                 std::filesystem::perm_options::add);
}

// Waits for a file to appear; false after the deadline.
bool wait_for_file(const TempDir& dir, const char* path) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < end) {
        if (dir.exists(path)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return dir.exists(path);
}

std::string first_line(const std::string& text) {
    return text.substr(0, text.find('\n'));
}

// The starting environment as run_trshell gives it.
std::map<std::string, std::string> starting_environment(const TempDir& dir) {
    return {
        {"PATH", "/usr/bin:/bin"},
        {"DOSDRIVES", "C=" + dir.path() + "/c;D=" + dir.path() + "/d"},
        {"XDG_RUNTIME_DIR", dir.path() + "/run"},
        {"FILLER", std::string(60, 'x')}, // more than /E:160 holds
    };
}

TEST(TrshellProcess, TheBlockFileFollowsTheSizeSwitch) {
    TempDir probe;
    std::size_t used = 1;
    for (const auto& [k, v] : starting_environment(probe)) used += k.size() + 1 + v.size() + 1;
    ASSERT_GT(used, 160u);
    struct Case {
        std::vector<std::string> switches;
        std::size_t size;
        std::string err;
        std::string foo; // what SET FOO=bar left for the program
    };
    const Case cases[] = {
        {{}, used + 1024, "", "bar"},
        {{"/E:2000"}, 2000, "", "bar"},
        {{"/E:160"}, used, "Out of environment space\n", ""}, // kept whole, no room
        {{"/e:99"}, used + 1024, "Invalid environment size specified\n", "bar"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        dir.write("c/T.BAT", "@ECHO OFF\r\nSET FOO=bar\r\nSNAP.SH\r\n");
        script(dir, "c/SNAP.SH",
               "#!/bin/sh\ncp \"$TRSHELL_ENV\" snap\nstat -c %a \"$TRSHELL_ENV\" > mode\n"
               "echo \"$TRSHELL_ENV\" > where\necho \"[$FOO]\" > foo\n");
        // Every scratch path has the same length; an outer trshell's block is not kept.
        std::map<std::string, std::string> run_env = starting_environment(dir);
        run_env["TRSHELL_ENV"] = "/outer/block";
        std::vector<std::string> args = c.switches;
        args.push_back("T");
        const ShellRun run = testing::run_trshell(dir, args, run_env);
        std::string err;
        for (char ch : run.err)
            if (ch != '\r') err += ch;
        EXPECT_EQ(err, c.err);
        EXPECT_EQ(run.code, 0);
        const std::string snap = dir.read("c/snap");
        const auto header = platform::decode_master_header(snap);
        ASSERT_TRUE(header);
        EXPECT_EQ(header->size, c.size);
        EXPECT_EQ(snap.size(), 16 + c.size);
        EXPECT_EQ(first_line(dir.read("c/mode")), "600");
        EXPECT_EQ(first_line(dir.read("c/foo")), "[" + c.foo + "]");
        for (const std::string& e : platform::env_block_entries(snap.substr(16)))
            EXPECT_FALSE(e.starts_with("TRSHELL_ENV=")) << e;
        const std::string where = first_line(dir.read("c/where"));
        EXPECT_TRUE(where.starts_with(dir.path() + "/run/trshell-")) << where;
        EXPECT_FALSE(std::filesystem::exists(where)); // removed at the end
    }
}

// A runtime directory nobody may create files in (another user's, kept across su; /proc
// refuses even root): the block goes to /tmp instead of trshell refusing to start.
TEST(TrshellProcess, AnUnwritableRuntimeDirectoryFallsBackToTmp) {
    TempDir dir;
    dir.write("c/T.BAT", "@ECHO OFF\r\nWHERE.SH\r\n");
    script(dir, "c/WHERE.SH", "#!/bin/sh\necho \"$TRSHELL_ENV\" > where\n");
    const ShellRun run = testing::run_trshell(dir, {"T"}, {{"XDG_RUNTIME_DIR", "/proc"}});
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.code, 0);
    const std::string where = first_line(dir.read("c/where"));
    EXPECT_TRUE(where.starts_with("/tmp/trshell-")) << where;
    EXPECT_FALSE(std::filesystem::exists(where));
}

// The block file vanishing (its runtime directory removed when the sysop logs out) must not
// break the node's loop: trshell's variables go on, only the programs find no block.
TEST(TrshellProcess, TheLoopKeepsItsVariablesWhenTheBlockFileIsGone) {
    TempDir dir;
    dir.write("c/T.BAT", "@ECHO OFF\r\nSET FOO=bar\r\nGONE.SH\r\nECHO [%FOO%]\r\nSET X=1\r\n"
                         "SHOW.SH\r\n");
    script(dir, "c/GONE.SH", "#!/bin/sh\nrm \"$TRSHELL_ENV\"\n");
    script(dir, "c/SHOW.SH", "#!/bin/sh\necho \"$FOO $X $DOSDRIVES\"\n");
    const ShellRun run = testing::run_trshell(dir, {"T"});
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, "[bar]\r\nbar 1 C=" + dir.path() + "/c;D=" + dir.path() + "/d\n");
    EXPECT_EQ(run.code, 0);
}

class TrshellSignal : public ::testing::TestWithParam<int> {};

TEST_P(TrshellSignal, GoesToTheProgramFirstAndTheBlockIsRemoved) {
    TempDir dir;
    dir.write("c/T.BAT", "@ECHO OFF\r\nWAIT.SH\r\nECHO after > after\r\n");
    script(dir, "c/WAIT.SH",
           "#!/bin/sh\ntrap 'kill $!; echo got > got; exit 5' TERM HUP\n"
           "echo \"$TRSHELL_ENV\" > where\necho $$ > pid.tmp\nmv pid.tmp pid\n"
           "sleep 60 & wait $!\n");
    const testing::StartedShell shell = testing::start_trshell(dir, {"T"});
    ASSERT_TRUE(wait_for_file(dir, "c/pid"));
    kill(shell.pid, GetParam());
    const ShellRun run = testing::finish_trshell(shell);
    EXPECT_EQ(run.code, 128 + GetParam());
    EXPECT_TRUE(dir.exists("c/got"));    // the program had its say
    EXPECT_FALSE(dir.exists("c/after")); // the batch went no further
    EXPECT_FALSE(std::filesystem::exists(first_line(dir.read("c/where"))));
}

INSTANTIATE_TEST_SUITE_P(EndSignals, TrshellSignal, ::testing::Values(SIGTERM, SIGHUP));

bool process_alive(pid_t pid) {
    // A zombie has ended; only init has still to reap it.
    const std::string stat = "/proc/" + std::to_string(pid) + "/stat";
    std::ifstream in(stat);
    std::string pid_text, name, state;
    if (!(in >> pid_text >> name >> state)) return false;
    return state != "Z";
}

// A shell-script door that does not pass the signal on: what it started ends with it.
TEST_P(TrshellSignal, ReachesWhatTheProgramStarted) {
    TempDir dir;
    dir.write("c/T.BAT", "@ECHO OFF\r\nWAIT.SH\r\n");
    script(dir, "c/WAIT.SH", "#!/bin/sh\nsleep 60 &\necho $! > pid.tmp\nmv pid.tmp pid\nwait\n");
    const testing::StartedShell shell = testing::start_trshell(dir, {"T"});
    ASSERT_TRUE(wait_for_file(dir, "c/pid"));
    const pid_t sleeper = std::stoi(dir.read("c/pid"));
    kill(shell.pid, GetParam());
    const ShellRun run = testing::finish_trshell(shell);
    EXPECT_EQ(run.code, 128 + GetParam());
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (process_alive(sleeper) && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(process_alive(sleeper));
    if (process_alive(sleeper)) kill(sleeper, SIGKILL);
}

TEST(TrshellProcess, InheritedDescriptorsStayOpenForEveryProgram) {
    TempDir dir;
    dir.write("c/T.BAT", "@ECHO OFF\r\nFD.SH one\r\nFD.SH two\r\n");
    script(dir, "c/FD.SH", "#!/bin/sh\necho \"$1\" >&7\n");
    const ShellRun run = testing::finish_trshell(
        testing::start_trshell(dir, {"T"}, {}, "c", dir.path() + "/inherited"));
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(dir.read("inherited"), "one\ntwo\n");
}

TEST(TrshellProcess, UsageWithoutABatchFile) {
    TempDir dir;
    const ShellRun run = testing::run_trshell(dir, {});
    EXPECT_EQ(run.code, 1);
    EXPECT_FALSE(std::filesystem::exists(dir.path() + "/run/x"));
    EXPECT_EQ(run.err, "Usage: trshell [/E:n] BATCHFILE [ARGS]\r\n");
    const ShellRun missing = testing::run_trshell(dir, {"NOPE"});
    EXPECT_EQ(missing.code, 1);
    EXPECT_TRUE(std::filesystem::is_empty(dir.path() + "/run")); // no block left behind
}

} // namespace
} // namespace trevanti
