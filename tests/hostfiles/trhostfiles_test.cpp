// trhostfiles as a sysop runs it: the files it makes for a board, and a second run that
// never touches them.
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <sys/wait.h>

namespace trevanti {
namespace {

using testing::TempDir;
namespace fs = std::filesystem;

// A status of -1 means there was no exit code to read. The tests expect 0, 1 or 2, so such a run
// fails its comparison.
struct Outcome {
    int status = -1;
    std::string out; // standard output and error
};

// The command is one line for the shell popen starts, so args is split at blanks: "DIR 2 --remote"
// arrives as three arguments. An empty drives removes DOSDRIVES from the environment, so that a
// value set where the tests are run cannot change the result. TREVANTI_BIN has to be set before
// the tests start.
Outcome trhostfiles(const std::string& args, const std::string& drives = "") {
    const std::string bin = std::string(std::getenv("TREVANTI_BIN")) + "/trhostfiles";
    const std::string env = drives.empty() ? "env -u DOSDRIVES " : "DOSDRIVES='" + drives + "' ";
    Outcome run;
    FILE* p = popen((env + bin + " " + args + " 2>&1").c_str(), "r");
    if (p == nullptr) return run;
    char buf[512];
    // Reading goes on until fread returns 0, so the program can write more than a pipe holds
    // without being stopped by it. Only then does pclose collect the status.
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) run.out.append(buf, n);
    const int status = pclose(p);
    // WEXITSTATUS has a meaning only after a normal exit, so anything else is reported as -1.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// Maps each path to its whole content, so comparing two of these maps shows a file added, removed
// or changed. Directories are not entered in the map.
std::map<std::string, std::string> files_under(const std::string& root) {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file()) files[e.path().string()] = testing::read_native_file(e.path());
    return files;
}

// Only text closed by CR LF counts as a line: "A\r\nB" gives just "A". A count of lines therefore
// also shows that each of them was properly ended.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    for (std::size_t start = 0, end; (end = text.find("\r\n", start)) != std::string::npos;
         start = end + 2)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

TEST(Trhostfiles, ABoardOfTwoNodesOnTheDriveMap) {
    TempDir dir;
    // Drive C is the BBS directory itself, so BBS/PCB on the host has to appear as C:\PCB in the
    // output and inside the files.
    const Outcome run = trhostfiles(dir.path() + "/BBS/PCB 2 --remote", "C=" + dir.path() + "/BBS");
    ASSERT_EQ(run.status, 0) << run.out;
    for (const char* shown :
         {"C:\\PCB\\USERS", "C:\\PCB\\PCBOARD.SYS", "C:\\PCB\\NODE2\\PCBOARD.DAT",
          "C:\\PCB\\NODE2\\BOARD2.BAT", "C:\\PCB\\BOARD.BAT"})
        EXPECT_NE(run.out.find(shown), std::string::npos) << shown << "\n" << run.out;

    const std::vector<std::string> node2 = lines_of(dir.read("BBS/PCB/NODE2/PCBOARD.DAT"));
    ASSERT_EQ(node2.size(), 150u);
    EXPECT_EQ(node2[28], "C:\\PCB\\USERS");
    EXPECT_EQ(node2[29], "C:\\PCB\\CALLER"); // CALLER2 for node 2 of a network
    EXPECT_EQ(node2[32], "C:\\PCB\\FSEC");
    EXPECT_EQ(node2[40], "C:\\PCB\\PCBSTAT.DAT");
    EXPECT_EQ(node2[46], "C:\\PCB\\LOGOFF");
    EXPECT_EQ(node2[51], "COM1");
    EXPECT_EQ(node2[89], "-1");
    EXPECT_EQ(node2[90], "2");
    EXPECT_EQ(lines_of(dir.read("BBS/PCB/PCBOARD.DAT"))[90], "1");

    // Two users make 2 x 400 = 800 bytes, with the second record starting at offset 400.
    const std::string users = dir.read("BBS/PCB/USERS");
    ASSERT_EQ(users.size(), 800u);
    EXPECT_EQ(users.substr(0, 10), "JOHN SYSOP");
    EXPECT_EQ(users.substr(400, 10), "MARY JONES");
    for (const char* sys : {"BBS/PCB/PCBOARD.SYS", "BBS/PCB/NODE2/PCBOARD.SYS"}) {
        const std::string record = dir.read(sys);
        ASSERT_EQ(record.size(), 128u);
        EXPECT_EQ(record.substr(18, 5), "14400"); // online, not "Local"
        EXPECT_EQ(record.substr(84, 10), "MARY JONES");
        // The length 2 is passed because the second byte is a NUL, at which a string built from
        // the literal alone would end.
        EXPECT_EQ(record.substr(23, 2), std::string("\x02\x00", 2));
    }
    const Outcome local = trhostfiles(dir.path() + "/ONE 1", "C=" + dir.path());
    ASSERT_EQ(local.status, 0) << local.out;
    EXPECT_EQ(dir.read("ONE/PCBOARD.SYS").substr(18, 5), "Local");
    EXPECT_EQ(lines_of(dir.read("ONE/PCBOARD.DAT"))[89], " 0");
    EXPECT_EQ(lines_of(dir.read("ONE/PCBOARD.DAT"))[28], "C:\\ONE\\USERS");
}

TEST(Trhostfiles, ASecondRunLeavesTheFirstRunsFiles) {
    TempDir dir;
    const std::string board = dir.path() + "/PCB";
    ASSERT_EQ(trhostfiles(board + " 2").status, 0);
    const auto first = files_under(board);
    // A fixed count keeps the later comparison from passing on two empty maps.
    ASSERT_EQ(first.size(), 9u);
    // Node 3 is new, but the run stops before writing anything.
    const Outcome again = trhostfiles(board + " 3 --remote");
    EXPECT_EQ(again.status, 1);
    EXPECT_NE(again.out.find("is there already: nothing was written"), std::string::npos)
        << again.out;
    EXPECT_EQ(files_under(board), first);
    // Checked separately because files_under skips directories, so an empty NODE3 would not show
    // in the comparison.
    EXPECT_FALSE(fs::exists(board + "/NODE3"));
}

TEST(Trhostfiles, HelpVersionAndMistakes) {
    TempDir dir;
    const Outcome version = trhostfiles("--version");
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.find("trhostfiles"), 0u) << version.out;
    EXPECT_NE(version.out.find("2.02"), std::string::npos);
    const Outcome help = trhostfiles("--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.find("Usage: trhostfiles DIR NODES [--remote]"), 0u) << help.out;

    // Status 2 goes with a command line that cannot be understood, status 1 with a directory that
    // cannot be used as a DOS path. The values 0 and 100 lie just outside the range of 1 to 99.
    const struct {
        std::string args;
        std::string drives;
        int status;
        const char* says;
    } cases[] = {
        {"", "", 2, "a directory and a number of nodes"},
        {dir.path() + " 0", "", 2, "NODES is a number from 1 to 99"},
        {dir.path() + " 100", "", 2, "NODES is a number from 1 to 99"},
        {dir.path() + " two", "", 2, "NODES is a number from 1 to 99"},
        {dir.path() + " 2 --local", "", 2, "unknown option --local"},
        {dir.path() + "/X 1", "C=/nowhere", 1, "is on no drive of DOSDRIVES"},
        {dir.path() + "/" + std::string(60, 'L') + " 1", "", 1, "characters of a DOS path"},
    };
    for (const auto& c : cases) {
        const Outcome run = trhostfiles(c.args, c.drives);
        EXPECT_EQ(run.status, c.status) << c.args;
        EXPECT_NE(run.out.find(c.says), std::string::npos) << c.args << "\n" << run.out;
    }
    // The X and the sixty-letter directory were not created either, since is_empty counts
    // directories too.
    EXPECT_TRUE(fs::is_empty(dir.path())); // none of them wrote anything
}

} // namespace
} // namespace trevanti
