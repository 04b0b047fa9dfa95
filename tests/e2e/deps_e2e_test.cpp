// scripts/deps.sh installs for each make target only the packages it needs, says so in one
// line first, and tells a user who is not root the one command to run; the make targets
// that start a visit or the editor build only the programs they run.
#include "tests/support/command.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace trevanti {
namespace {

using testing::run_command;
using testing::shell_word;
using testing::TempDir;

// Splits on any whitespace and keeps each word once, so comparisons built on it ignore order,
// spacing and repeats. No word is ever empty, which is why callers may read w[0] unchecked.
std::set<std::string> words(const std::string& text) {
    std::istringstream in(text);
    std::set<std::string> out;
    for (std::string w; in >> w;) out.insert(w);
    return out;
}

// deps.sh with stand-ins for dpkg-query, apt-get and id: the machine has the packages
// `installed`, apt-get only notes what it was asked, and the user is root or not.
class Deps {
  public:
    Deps() {
        write_tool("dpkg-query",
                   "for p in $FAKE_INSTALLED; do\n"
                   "  [ \"$p\" = \"$3\" ] && { printf 'install ok installed'; exit 0; }\n"
                   "done\nexit 1\n");
        // Each call appends its arguments as one line, and the log does not exist until the first
        // call.
        write_tool("apt-get", "echo \"$*\" >> \"$FAKE_APT_LOG\"\n");
        write_tool("id", "echo \"$FAKE_UID\"\n");
        // Services are not the test's to start or stop.
        write_tool("systemctl", "exit 0\n");
    }
    // `installed` is a list of names separated by spaces. `target` goes to the shell unquoted, so
    // it must be a plain word.
    testing::CommandRun run(const std::string& target, const std::string& installed,
                            bool root) const {
        return run_command("PATH=" + shell_word(dir_.path() + "/bin") + ":/usr/bin:/bin" +
                           " FAKE_INSTALLED=" + shell_word(installed) +
                           " FAKE_APT_LOG=" + shell_word(dir_.path() + "/apt.log") +
                           " DEPS_POLICY_RC=" + shell_word(dir_.path() + "/policy-rc.d") +
                           " FAKE_UID=" + (root ? "0" : "1000") + " " +
                           shell_word(std::string(SOURCE_DIR) + "/scripts/deps.sh") + " " + target);
    }
    // An empty result means apt-get was never called, since even a call without arguments would
    // leave a newline.
    std::string apt_log() const {
        return dir_.exists("apt.log") ? dir_.read("apt.log") : std::string();
    }
    // The packages apt-get was asked to install.
    std::set<std::string> installed_by_apt() const {
        // Gathers over all calls logged so far. A line such as "install -y cups" gives {"cups"}:
        // the 8 skips "install ", and words starting with a dash are options. Lines without
        // "install " add nothing.
        std::set<std::string> got;
        std::istringstream in(apt_log());
        for (std::string line; std::getline(in, line);)
            if (line.find("install ") != std::string::npos)
                for (const std::string& w : words(line.substr(line.find("install ") + 8)))
                    if (w[0] != '-') got.insert(w);
        return got;
    }

  private:
    // The mode must be set after writing, because the shell finds a tool through PATH only if it
    // is executable.
    void write_tool(const std::string& name, const std::string& body) const {
        dir_.write("bin/" + name, "#!/bin/sh\n" + body);
        ::chmod(dir_.file("bin/" + name).c_str(), 0755);
    }
    TempDir dir_;
};

std::set<std::string> packages_of(const std::string& target) {
    const testing::CommandRun r =
        run_command(shell_word(std::string(SOURCE_DIR) + "/scripts/deps.sh") + " --list " + target);
    // EXPECT and not ASSERT: gtest's ASSERT macros return without a value and do not compile in a
    // function that returns one.
    EXPECT_EQ(r.status, 0) << target << ": " << r.output;
    return words(r.output);
}

bool has(const std::set<std::string>& set, const std::string& item) {
    return set.count(item) != 0;
}

TEST(Deps, BuildingNeedsTheCompilerSideAndLibrariesOnlyAndTheTestsWhatTheyRun) {
    const std::set<std::string> build = packages_of("build");
    for (const char* p : {"cmake", "ninja-build", "g++", "libncurses-dev", "libvterm-dev"})
        EXPECT_TRUE(has(build, p)) << p;
    // What only the tests, tidy, the sanitizer build or the package use.
    const std::vector<std::string> test_only = {"cups",    "cups-client",   "telnet",
                                                "lintian", "clang-tidy-22", "clang",
                                                "man-db",  "socat",         "systemd"};
    // The script runs again for each pair, 6 targets by 9 packages or 54 times, so a longer list
    // here costs time.
    for (const char* target : {"build", "demo", "demo-dropfile", "config", "install", "bench"})
        for (const std::string& p : test_only)
            EXPECT_FALSE(has(packages_of(target), p)) << target << " needs " << p;
    const std::set<std::string> test = packages_of("test");
    for (const std::string& p : test_only) EXPECT_TRUE(has(test, p)) << p;
    for (const char* p : {"clang-format", "dpkg-dev", "libclang-rt-14-dev"})
        EXPECT_TRUE(has(test, p)) << p;
    // make test (and make demo, the README's other command) set up everything any target needs.
    for (const char* target :
         {"build", "build-sanitize", "build-tsan", "check-format", "tidy", "package", "fuzz",
          "fuzz-smoke", "test-normal", "test-sanitize", "test-tsan", "demo", "config", "bench"})
        for (const std::string& p : packages_of(target))
            EXPECT_TRUE(has(test, p)) << target << " needs " << p << ", make test does not";
}

TEST(Deps, MakeBuildAsRootOnAMachineWithoutCupsDoesNotInstallIt) {
    Deps deps;
    // Built from the script's own list, so cups stays the only package missing when that list
    // changes.
    std::string all_but_cups;
    for (const std::string& p : packages_of("test"))
        if (p != "cups") all_but_cups += p + " ";
    const testing::CommandRun build = deps.run("build", all_but_cups, true);
    EXPECT_EQ(build.status, 0) << build.output;
    EXPECT_EQ(build.output, "");
    EXPECT_EQ(deps.apt_log(), "");

    // The same Deps object serves both runs. The log was still empty after the first, so what it
    // holds below comes from this one.
    const testing::CommandRun test = deps.run("test", all_but_cups, true);
    EXPECT_EQ(test.status, 0) << test.output;
    EXPECT_EQ(test.output, "make test: installing cups\n");
    EXPECT_EQ(deps.installed_by_apt(), std::set<std::string>{"cups"});
}

TEST(Deps, RootIsToldInOneLineWhatIsInstalledFirst) {
    Deps deps;
    const testing::CommandRun r = deps.run("demo", "", true);
    EXPECT_EQ(r.status, 0) << r.output;
    const std::set<std::string> demo = packages_of("demo");
    std::string line = "make demo: installing";
    for (const std::string& p : demo) line += " " + p;
    // Compared as sets, so the packages may come in any order; the newline count below is what
    // holds them to one line.
    EXPECT_EQ(words(r.output), words(line)) << r.output;
    EXPECT_EQ(std::count(r.output.begin(), r.output.end(), '\n'), 1) << r.output;
    EXPECT_EQ(deps.installed_by_apt(), demo);
}

TEST(Deps, AUserWhoIsNotRootIsToldTheOneCommandAndNothingIsInstalled) {
    Deps deps;
    const testing::CommandRun r = deps.run("build", "cmake g++", false);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(deps.apt_log(), "");
    std::istringstream lines(r.output);
    std::string said, command, more;
    std::getline(lines, said);
    std::getline(lines, command);
    // A third line must not exist: the output is the explanation and then the command.
    EXPECT_FALSE(std::getline(lines, more)) << r.output;
    EXPECT_NE(said.find("make build"), std::string::npos) << said;
    // rfind with position 0 can match only at the start, so 0 means the line begins with this
    // text.
    EXPECT_EQ(command.rfind("  apt-get install -y ", 0), 0u) << command;
    std::set<std::string> missing = packages_of("build");
    missing.erase("cmake");
    missing.erase("g++");
    std::set<std::string> named;
    for (const std::string& w : words(command.substr(command.find("install ") + 8)))
        if (w[0] != '-') named.insert(w);
    EXPECT_EQ(named, missing);
}

TEST(Deps, AnUnknownTargetIsAnError) {
    Deps deps;
    // Run as root, so the empty log shows that the name is rejected before anything is installed,
    // not that the user lacked the right.
    const testing::CommandRun r = deps.run("bulid", "", true);
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.output.find("unknown target bulid"), std::string::npos) << r.output;
    EXPECT_EQ(deps.apt_log(), "");
}

// What make would run, without running it.
std::string dry_run(const std::string& target) {
    // -C would make make announce the directory it enters, and the caller needs the first command
    // at the very start of the output. JOBS=2 fixes the "-j 2" that the expected commands contain.
    const testing::CommandRun r = run_command("make -n --no-print-directory -C " +
                                              shell_word(SOURCE_DIR) + " JOBS=2 " + target);
    EXPECT_EQ(r.status, 0) << r.output;
    return r.output;
}

TEST(MakeTargets, TheVisitsAndTheEditorBuildOnlyTheProgramsTheyRun) {
    // The newline ending each `builds` matters: with one more program after TRConfig the text
    // would no longer match.
    const struct {
        const char* target;
        const char* builds;
    } cases[] = {
        {"demo", "--target sample_bbs TREVNTI trshell\n"},
        {"demo-dropfile", "--target sample_bbs TREVNTI trshell\n"},
        {"config", "--target sample_bbs TRConfig\n"},
    };
    for (const auto& c : cases) {
        const std::string commands = dry_run(c.target);
        // The newline keeps "demo" from matching a call for "demo-dropfile".
        EXPECT_EQ(commands.rfind(std::string("scripts/deps.sh ") + c.target + "\n", 0), 0u)
            << commands;
        EXPECT_NE(commands.find(std::string("cmake --build build -j 2 ") + c.builds),
                  std::string::npos)
            << commands;
        // A build command that ends right after the job count has no --target and would build
        // everything.
        EXPECT_EQ(commands.find("cmake --build build -j 2\n"), std::string::npos) << commands;
    }
}

} // namespace
} // namespace trevanti
