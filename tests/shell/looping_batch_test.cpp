// A batch that loops without starting a program (RUNDOOR inside RUNDOOR.BAT, an endless GOTO)
// waits a little before each line past its 10,000th, so a node never burns a core; a program
// starting ends the waits.
#include "shell/executor.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <csignal>

namespace trevanti {
namespace {

// The test clock, counting the pauses; after a number of them it asks the run to end, as a
// SIGTERM would.
class PauseCountingClock : public platform::TestClock {
  public:
    explicit PauseCountingClock(shell::ShellSignals& signals, int end_after = -1)
        : signals_(signals), end_after_(end_after) {}
    void sleep_ms(std::uint32_t ms) override {
        platform::TestClock::sleep_ms(ms);
        if (++pauses == end_after_) signals_.ending = SIGTERM;
    }
    int pauses = 0;

  private:
    shell::ShellSignals& signals_;
    int end_after_;
};

// Runs the lines as one batch file; the pauses it made.
int pauses_of(const std::vector<std::string>& lines, int end_after = -1) {
    testing::TempDir dir;
    shell::ShellSignals signals;
    PauseCountingClock clock(signals, end_after);
    shell::ShellContext ctx(platform::DriveMap::parse("C=" + dir.path()), "", signals, clock);
    ctx.echo = false;
    shell::BatchFrame frame;
    frame.lines = lines;
    frame.params = {"T"};
    ctx.frames.push_back(frame);
    shell::run_batches(ctx);
    return clock.pauses;
}

std::vector<std::string> remarks(std::size_t n) {
    return std::vector<std::string>(n, "REM nothing to run");
}

TEST(LoopingBatch, WaitsBeforeEachLinePastTheTenThousandth) {
    EXPECT_EQ(pauses_of(remarks(10000)), 0);
    EXPECT_EQ(pauses_of(remarks(10005)), 5);
}

TEST(LoopingBatch, AProgramStartingEndsTheWaits) {
    std::vector<std::string> lines = remarks(10002);
    lines.emplace_back("/bin/true");
    for (const std::string& line : remarks(9999)) lines.push_back(line);
    EXPECT_EQ(pauses_of(lines), 3); // lines 10,001 and 10,002, and the program's own
}

// An endless GOTO goes on waiting, line by line, until the run is ended.
TEST(LoopingBatch, AnEndlessGotoWaitsUntilItIsEnded) {
    EXPECT_EQ(pauses_of({":LOOP", "GOTO LOOP"}, 50), 50);
}

} // namespace
} // namespace trevanti
