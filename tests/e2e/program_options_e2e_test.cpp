// Every program of the product answers --help and --version on standard output with exit
// status 0, and keeps its own answer to every other command line.
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

namespace trevanti {
namespace {

// Starts the programs of the table as child processes and compares their exit status and output
// with what each command line must give. run_program sends standard output and error to two memory
// files, waits for the program to end and reads both back into a Ran. The tests are run once per
// Program row. The test of an output that cannot be written forks by itself, because its standard
// output must be a device that refuses writes.
struct Ran {
    int status = -1;
    std::string out;
    std::string err;
};

// Takes over the descriptor and closes it, so it can be read only once. The child wrote through a
// duplicate that shares this file offset, which is why the text is read only after a rewind.
std::string read_all(int fd) {
    std::string text;
    char buffer[4096];
    ::lseek(fd, 0, SEEK_SET);
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(n));
    ::close(fd);
    return text;
}

// Runs a program of the build with no terminal and nothing of the caller's environment, in
// a scratch directory (TREVNTI's fatal path writes its $door.err there).
Ran run_program(const std::string& name, const std::vector<std::string>& args,
                const std::string& cwd) {
    const char* bin = std::getenv("TREVANTI_BIN");
    const std::string path = std::string(bin ? bin : "build/bin") + "/" + name;
    std::vector<std::string> words = {path};
    words.insert(words.end(), args.begin(), args.end());
    // The pointers lead into the strings of words, so words must stay unchanged until execve has
    // used them. The closing null ends the list.
    std::vector<char*> argv;
    argv.reserve(words.size() + 1);
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    char env_path[] = "PATH=/usr/bin:/bin";
    char env_headless[] = "LOCALTTY=none";
    char* envp[] = {env_path, env_headless, nullptr};
    // Unlike a pipe, a memory file does not fill up and block its writer, so the child can finish
    // a long output while the parent sits in waitpid.
    const int out = ::memfd_create("out", 0);
    const int err = ::memfd_create("err", 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int null = ::open("/dev/null", O_RDONLY);
        ::dup2(null, 0);
        ::dup2(out, 1);
        ::dup2(err, 2);
        // Neither 126 nor the 127 after execve is a status the tests expect, so a failed start
        // cannot pass for a program's answer.
        if (::chdir(cwd.c_str()) != 0) ::_exit(126);
        ::execve(argv[0], argv.data(), envp);
        ::_exit(127);
    }
    Ran r;
    int status = 0;
    ::waitpid(pid, &status, 0);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = read_all(out);
    r.err = read_all(err);
    return r;
}

// Some rows hold near misses such as --helpme and -h, which must not be taken for --help. An empty
// list runs the program with no arguments.
struct Program {
    const char* name;
    // A command line that is neither option, and what the program has always said to it.
    std::vector<std::string> other;
    int other_status;
    const char* other_says; // on standard error
};

void PrintTo(const Program& p, std::ostream* os) {
    *os << p.name;
}

// One row per program of the product.
const Program PROGRAMS[] = {
    {"TREVNTI", {"--helpme"}, 99, " Error:  Invalid command parameters"},
    {"TRConfig", {"--help-me"}, 1, "TRConfig is a full-screen program: run it on a terminal."},
    {"install", {"-h"}, 1, "install: standard input and output must be a terminal"},
    {"trshell", {}, 1, "Usage: trshell [/E:n] BATCHFILE [ARGS]"},
    {"trhostfiles", {"-h"}, 2, "Usage: trhostfiles DIR NODES [--remote]"},
    {"trdos", {}, 1, "Usage: trdos PROGRAM [ARGS]"},
};

class ProgramOptions : public ::testing::TestWithParam<Program> {
  protected:
    testing::TempDir dir;
};

TEST_P(ProgramOptions, HelpShowsTheUsageOnStandardOutput) {
    const Program& p = GetParam();
    const Ran r = run_program(p.name, {"--help"}, dir.path());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out.rfind(std::string("Usage: ") + p.name, 0), 0u) << r.out;
    EXPECT_NE(r.out.find("--version"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("DOSDRIVES"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(std::string("See ") +
                         (p.name == std::string("install") ? "trevanti-install" : p.name) + "(1)."),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.back(), '\n');
    // The help fits an 80-column terminal.
    std::size_t start = 0;
    // The length leaves out the newline: 79 characters pass, 80 fail. Text after the last newline
    // is not measured, so the check before this one matters.
    for (std::size_t end; (end = r.out.find('\n', start)) != std::string::npos; start = end + 1)
        EXPECT_LT(end - start, 80u) << r.out.substr(start, end - start);
}

TEST_P(ProgramOptions, VersionNamesTheProgramAndTheVersionItsTextsCarry) {
    const Program& p = GetParam();
    const Ran r = run_program(p.name, {"--version"}, dir.path());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out.substr(0, r.out.find('\n')), std::string(p.name) + " (Trevanti) 2.02");
    EXPECT_NE(r.out.find("MIT licence"), std::string::npos) << r.out;
}

TEST_P(ProgramOptions, AnswerThatStandardOutputCannotTakeFails) {
    const Program& p = GetParam();
    // Opening this device works but each write to it fails with "no space left", so the program
    // has to notice the error and exit with 1.
    const int full = ::open("/dev/full", O_WRONLY);
    ASSERT_GE(full, 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(full, 1);
        const char* bin = std::getenv("TREVANTI_BIN");
        const std::string path = std::string(bin ? bin : "build/bin") + "/" + p.name;
        ::execl(path.c_str(), path.c_str(), "--version", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(full);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
}

TEST_P(ProgramOptions, EveryOtherCommandLineKeepsTheProgramsOwnAnswer) {
    const Program& p = GetParam();
    const Ran r = run_program(p.name, p.other, dir.path());
    EXPECT_EQ(r.status, p.other_status) << r.out << r.err;
    // Only standard output is searched here. The usage lines of trshell, trhostfiles and trdos are
    // expected too, but on standard error, as the last check demands.
    EXPECT_EQ(r.out.find("(Trevanti) 2.02"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("Usage: " + std::string(p.name)), std::string::npos) << r.out;
    EXPECT_NE(r.err.find(p.other_says), std::string::npos) << r.err;
}

INSTANTIATE_TEST_SUITE_P(EachProgram, ProgramOptions, ::testing::ValuesIn(PROGRAMS),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace trevanti
