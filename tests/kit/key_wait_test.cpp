// How often waiting wakes the program: once per second of the clock, when the key wait has
// its time checks to make, and never more than the wait asks for.
#include "kit/caller/caller_steps.h"
#include "kit/core/clock_time.h"
#include "kit/core/kit.h"
#include "kit/terminal/key_wait.h"
#include "kit/terminal/terminal_steps.h"
#include "platform/environment.h"
#include "platform/posix_file_system.h"
#include "screen/headless_console.h"
#include "tests/support/memory_connection.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <vector>

namespace trevanti {
namespace {

// A test clock that notes every wait it is asked for.
class CountingClock : public platform::TestClock {
  public:
    using TestClock::TestClock;
    bool wait_readable(std::span<const int> fds, std::uint32_t ms) override {
        waits.push_back(ms);
        return TestClock::wait_readable(fds, ms);
    }
    std::vector<std::uint32_t> waits;
};

class KeyWait : public ::testing::Test {
  protected:
    explicit KeyWait(int hundredths = 0)
        : files(platform::DriveMap::parse("C=" + dir.path())),
          clock(platform::LocalTime{2026, 12, 22, 9, 5, 7, hundredths, 2}),
          kit(kit::KitPlatform{files, clock, env, console}) {
        kit::connect_terminal(kit);
        kit::connect_caller(kit);
        kit.caller.LocalLogin = false;
        kit.port = &line;
        kit.pcboard_sys.set_word(kit::sys::ALLOWED, 120);
        kit.pcboard_sys.set_word(kit::sys::LOGON_MINUTE, 9 * 60 + 5);
    }
    testing::TempDir dir;
    platform::PosixFileSystem files;
    CountingClock clock;
    platform::TestEnvironment env;
    screen::HeadlessConsole console;
    testing::MemoryConnection line;
    kit::Kit kit;
};

class KeyWaitOffTheSecond : public KeyWait {
  protected:
    KeyWaitOffTheSecond() : KeyWait(43) {}
};

TEST_F(KeyWait, AMinuteWithoutAKeyWakesOncePerSecond) {
    kit.board.keyboard_timeout = 1;
    EXPECT_EQ(kit::get_key(kit), kit::KEY_CARRIER_LOST);
    EXPECT_TRUE(kit.caller.CallEnded);
    // Sixty seconds to the time-out: a wait for each, where a fixed slice of 10 ms made 6000.
    EXPECT_GE(clock.waits.size(), 60u);
    EXPECT_LE(clock.waits.size(), 62u);
    for (std::uint32_t ms : clock.waits) EXPECT_LE(ms, 1000u);
}

TEST_F(KeyWaitOffTheSecond, TheFirstWaitEndsAtTheTurnOfTheSecond) {
    kit.board.keyboard_timeout = 1;
    kit::get_key(kit);
    ASSERT_FALSE(clock.waits.empty());
    EXPECT_EQ(clock.waits[0], 570u); // from 09:05:07.43
    EXPECT_EQ(clock.waits[1], 1000u);
}

TEST_F(KeyWaitOffTheSecond, AShorterDeadlineCutsTheWait) {
    kit::give_up_slice(kit, 100);
    kit::give_up_slice(kit, 5000);
    ASSERT_EQ(clock.waits.size(), 2u);
    EXPECT_EQ(clock.waits[0], 100u);
    EXPECT_EQ(clock.waits[1], 470u); // from 09:05:07.53 to the next second
}

TEST_F(KeyWait, AKeyEndsTheWaitAtOnce) {
    line.type("k");
    EXPECT_EQ(kit::get_key(kit), 'k');
    EXPECT_TRUE(clock.waits.empty());
}

} // namespace
} // namespace trevanti
