// The sample's shell doors as a caller's line feeds them: Enter as a terminal or a telnet
// client sends it, and the Calendar on a machine without cal.
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <sys/wait.h>

namespace trevanti {
namespace {

using testing::TempDir;

struct DoorRun {
    int status = -1;
    std::string out;
};

// The door with the bytes as its input (then end of file), in a shell of its own.
DoorRun run_door(const TempDir& dir, const std::string& door, const std::string& input,
                 const std::string& path = "/usr/bin:/bin") {
    dir.write("input", input);
    const std::string cmd = "cd '" + dir.path() + "/DOORS' && PATH='" + path +
                            "' DOSDRIVES='C=" + dir.path() + "' /usr/bin/timeout 10 ./" + door +
                            " < '" + dir.path() + "/input' 2>&1";
    DoorRun run;
    FILE* p = popen(cmd.c_str(), "r");
    if (p == nullptr) return run;
    char buf[512];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) run.out.append(buf, n);
    const int status = pclose(p);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

class SampleDoors : public ::testing::Test {
  protected:
    SampleDoors() {
        const std::string cmd = std::string(SAMPLE_BBS) + " " + dir.path() + " local";
        if (std::system(cmd.c_str()) != 0) ADD_FAILURE() << "sample_bbs failed";
    }
    TempDir dir;
};

TEST_F(SampleDoors, EnterEndsALineHoweverItArrives) {
    for (const std::string& enter :
         {std::string("\r"), std::string("\r\0", 2), std::string("\r\n"), std::string("\n")}) {
        // A guess below every secret (1 to 100), then Q: each Enter ends exactly one line,
        // none waits for more.
        const DoorRun run =
            run_door(dir, "GUESS.SH", std::string("0").append(enter).append("q").append(enter));
        EXPECT_EQ(run.status, 0) << run.out; // 124 would be the timeout: a door that hangs
        EXPECT_NE(run.out.find("Higher."), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("Bye!"), std::string::npos) << run.out;
        EXPECT_EQ(run.out.find("A number, please."), std::string::npos) << run.out;
    }
}

TEST_F(SampleDoors, TheCalendarWithoutCalShowsTheDate) {
    // A PATH with what the door needs, but no cal.
    for (const char* tool : {"sed", "tr", "date", "dd", "od"}) {
        const std::string found = "/usr/bin/" + std::string(tool);
        std::filesystem::create_directories(dir.path() + "/bin");
        std::filesystem::create_symlink(
            std::filesystem::exists(found) ? found : "/bin/" + std::string(tool),
            dir.path() + "/bin/" + tool);
    }
    const DoorRun run = run_door(dir, "CALENDAR.SH", "\r", dir.path() + "/bin");
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_NE(run.out.find("Today is "), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("Press Enter to return to the menu."), std::string::npos);
}

} // namespace
} // namespace trevanti
