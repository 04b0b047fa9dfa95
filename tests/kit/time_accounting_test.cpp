#include "kit/caller/record_io.h"
#include "kit/core/call_log.h"
#include "kit/core/memory.h"
#include "kit/core/time_accounting.h"
#include "kit/terminal/output.h"
#include "platform/posix_file_system.h"
#include "platform/runtime_error.h"
#include "tests/kit/kit_fixture.h"
#include "tests/support/fifty_nodes.h"
#include "tests/support/memory_connection.h"
#include "tests/support/processes.h"

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace trevanti {
namespace {

using testing::KitFixture;

class TimeTest : public KitFixture {
  protected:
    kit::Kit& online_at(int hour, int minute, int logon_minute, int allowed = 60) {
        clock.set(platform::LocalTime{2026, 12, 22, hour, minute, 0, 0, 2});
        kit::Kit& kit = make_kit();
        kit.caller.LocalLogin = false;
        kit.caller.AnsiGraphics = false;
        kit.port = &line;
        kit.pcboard_sys.set_word(kit::sys::LOGON_MINUTE, static_cast<std::uint16_t>(logon_minute));
        kit.pcboard_sys.set_word(kit::sys::ALLOWED, static_cast<std::uint16_t>(allowed));
        kit.pcboard_sys.set_word(kit::sys::ADD_TIME, 0);
        kit.pcboard_sys.set_word(kit::sys::CREDIT, 0);
        kit.pcboard_sys.set_word(kit::sys::USED_EARLIER, 0);
        return kit;
    }
    void event_at(kit::Kit& kit, const char* time, int buffer = 0, bool moves = false) {
        kit.board.event_active = true;
        kit.board.event_time = time;
        kit.board.event_buffer = static_cast<std::int16_t>(buffer);
        kit.board.event_moves = moves;
    }
    int count(const std::string& text) const {
        int n = 0;
        for (std::size_t p = line.sent().find(text); p != std::string::npos;
             p = line.sent().find(text, p + 1))
            ++n;
        return n;
    }
    testing::MemoryConnection line;
};

TEST_F(TimeTest, MinutesOnAcrossMidnight) {
    struct Case {
        int hour, minute, logon, expected;
    };
    const Case cases[] = {{0, 10, 1430, 20}, {10, 0, 600, 0}, {12, 30, 600, 150}};
    for (const Case& c : cases) {
        kit::Kit& kit = online_at(c.hour, c.minute, c.logon);
        EXPECT_EQ(kit::minutes_on(kit), c.expected) << c.hour << ":" << c.minute;
    }
}

TEST_F(TimeTest, TimeLeftAddsEveryAccountAndIsKeptForTheHost) {
    kit::Kit& kit = online_at(10, 20, 600, 60);
    kit.pcboard_sys.set_word(kit::sys::ADD_TIME, 5);
    kit.pcboard_sys.set_word(kit::sys::CREDIT, 3);
    kit.pcboard_sys.set_word(kit::sys::USED_EARLIER, static_cast<std::uint16_t>(-10));
    EXPECT_EQ(kit::time_left(kit), 60 - 20 + 5 + 3 - 10);
    EXPECT_EQ(kit.pcboard_sys.int16(kit::sys::MINUTES_LEFT), 38);
}

TEST_F(TimeTest, EventAfterMidnightCountsOnTheLogonDay) {
    kit::Kit& kit = online_at(23, 30, 23 * 60);
    event_at(kit, "02:00", 5);
    EXPECT_EQ(kit::minutes_to_event(kit), 1440 + 120 - (23 * 60 + 30 + 5));
    kit.board.event_active = false;
    EXPECT_EQ(kit::minutes_to_event(kit), 9999);
    event_at(kit, "xx:30");
    EXPECT_EQ(kit::minutes_to_event(kit), 1440 + 30 - (23 * 60 + 30));
}

TEST_F(TimeTest, EventCutsTheTimeOnceAndSaysSoOnce) {
    kit::Kit& kit = online_at(10, 0, 600, 60);
    event_at(kit, "10:25");
    EXPECT_TRUE(kit::check_event(kit, true));
    EXPECT_EQ(kit::time_left(kit), 25);
    EXPECT_EQ(count("Time limit reduced from (60) because an event is scheduled in 25 minutes."),
              1);
    EXPECT_TRUE(kit::check_event(kit, true));
    EXPECT_EQ(kit::time_left(kit), 25);
    EXPECT_EQ(count("Time limit reduced"), 1);
}

TEST_F(TimeTest, MovingEventCutsNothingButItsTimeStillComes) {
    kit::Kit& kit = online_at(10, 0, 600, 60);
    event_at(kit, "10:00", 0, true);
    EXPECT_TRUE(kit::check_event(kit, false));
    EXPECT_EQ(kit::time_left(kit), 60);
    event_at(kit, "10:25", 0, true);
    EXPECT_FALSE(kit::check_event(kit, false));
}

TEST_F(TimeTest, CreditGoesToTheCreditMinutes) {
    kit::Kit& kit = online_at(10, 0, 600, 60);
    kit::add_credit(kit, 300);
    EXPECT_EQ(kit.pcboard_sys.int16(kit::sys::CREDIT), 5);
    EXPECT_EQ(kit::time_left(kit), 65);
}

TEST_F(TimeTest, TimeLimitEndsTheCallOnce) {
    kit::Kit& kit = online_at(11, 0, 600, 60);
    kit::check_time_limit(kit);
    EXPECT_TRUE(kit.caller.CallEnded);
    kit::check_time_limit(kit);
    EXPECT_EQ(count("Time Limit Exceeded!"), 1);

    kit::Kit& sysop_chatting = online_at(11, 0, 600, 60);
    sysop_chatting.sysop.chat_active = true;
    kit::check_time_limit(sysop_chatting);
    EXPECT_FALSE(sysop_chatting.caller.CallEnded);
}

TEST_F(TimeTest, DisconnectWarningsOncePerMinute) {
    kit::Kit& kit = online_at(10, 0, 600, 60);
    struct Step {
        int left;
        const char* text; // nullptr: nothing shown
    };
    const Step steps[] = {{5, nullptr},
                          {4, "Warning: Automatic disconnect in (4) minutes! "},
                          {4, nullptr},
                          {1, "Warning: Automatic disconnect in (1) minute! "},
                          {-2, "Warning: Automatic disconnect in (0) minutes! "}};
    for (const Step& s : steps) {
        kit.pcboard_sys.set_word(kit::sys::ALLOWED, static_cast<std::uint16_t>(s.left));
        line.clear_sent();
        kit::warn_disconnect(kit);
        if (s.text) {
            EXPECT_NE(line.sent().find(s.text), std::string::npos) << s.left;
            EXPECT_NE(line.sent().find('\a'), std::string::npos);
        } else {
            EXPECT_EQ(line.sent().find("Warning"), std::string::npos) << s.left;
        }
    }
}

TEST_F(TimeTest, TwentiethInputErrorEndsTheCall) {
    kit::Kit& kit = online_at(10, 0, 600);
    kit::count_input_error(kit, 0);
    for (int i = 1; i < 20; ++i) kit::count_input_error(kit, 20);
    EXPECT_FALSE(kit.caller.CallEnded);
    kit::count_input_error(kit, 20);
    EXPECT_TRUE(kit.caller.CallEnded);
    EXPECT_NE(line.sent().find("Excessive Input Errors!"), std::string::npos);
}

class CallLogTest : public TimeTest {};

TEST_F(CallLogTest, EntriesAreSixtyTwoCharactersAndCrLf) {
    kit::Kit& kit = online_at(10, 0, 600);
    kit.caller.caller_log_name = "C:\\CALLER";
    kit::log_line(kit, "short");
    kit::log_line(kit, std::string(80, 'L'));
    kit::show_and_log(kit, "Opened Door (CHESS) at 10:00", false);
    EXPECT_EQ(dir.read("CALLER"),
              std::string("short") + std::string(57, ' ') + "\r\n" + std::string(62, 'L') + "\r\n" +
                  "      Opened Door (CHESS) at 10:00" + std::string(28, ' ') + "\r\n");
    EXPECT_TRUE(line.sent().empty()); // logged, not shown
}

// A caller name or file name with line ends keeps to its one entry of 64 bytes.
TEST_F(CallLogTest, ControlCharactersInAnEntryBecomeBlanks) {
    kit::Kit& kit = online_at(10, 0, 600);
    kit.caller.caller_log_name = "C:\\CALLER";
    kit::log_line(kit, "Rejected DISP request: A\r\nB\x1b\x7f\tC");
    EXPECT_EQ(dir.read("CALLER"),
              "Rejected DISP request: A  B   C" + std::string(31, ' ') + "\r\n");
}

// A log that cannot be opened costs five tries three seconds apart per entry; a hang-up
// ends those pauses, so the rest of a closing's entries take no time at all.
TEST_F(CallLogTest, AHangUpEndsTheRetryPausesOfAnUnopenableLog) {
    kit::Kit& kit = online_at(10, 0, 600);
    dir.file("LOGDIR/x"); // a directory where the log should be: every open is refused
    kit.caller.caller_log_name = "C:\\LOGDIR";
    EXPECT_EXIT(
        {
            platform::install_call_signals();
            platform::clear_hangup();
            kit::log_line(kit, "first");
            const std::uint64_t before = clock.slept_ms();
            std::raise(SIGTERM);
            for (int entry = 0; entry < 3; ++entry) kit::log_line(kit, "after the hang-up");
            std::fprintf(stderr, "%llu %llu %d\n", static_cast<unsigned long long>(before),
                         static_cast<unsigned long long>(clock.slept_ms() - before),
                         dos_error_lines());
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "^15000 0 20\n$");
}

// Another node holds the caller log (a stuck machine, a slow file system): a hang-up ends
// the wait and that entry goes, and the closing's next entry still gets a lock that is free.
TEST_F(CallLogTest, AHangUpEndsTheWaitForALockAnotherNodeHolds) {
    kit::Kit& kit = online_at(10, 0, 600);
    kit.caller.caller_log_name = "C:\\CALLER";
    dir.write("CALLER", "");
    const int held = ::open(dir.file("CALLER").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_EQ(platform::lock_whole_file(held, F_WRLCK), 0);
    int ready[2], gave_up[2], go_on[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(gave_up), 0);
    ASSERT_EQ(::pipe(go_on), 0);
    const pid_t node = ::fork();
    if (node == 0) {
        ::close(held); // the lock stays the test's alone
        platform::install_call_signals();
        platform::clear_hangup();
        // From here on the hang-up may come at any moment: before the first try at the lock
        // or between two, it ends the wait alike.
        if (::write(ready[1], "r", 1) != 1) ::_exit(4);
        kit::log_line(kit, "waited for");
        char byte = 'x';
        if (::write(gave_up[1], &byte, 1) != 1 || ::read(go_on[0], &byte, 1) != 1) ::_exit(3);
        kit::log_line(kit, "after the hang-up");
        ::_exit(0);
    }
    ASSERT_GT(node, 0);
    ::close(gave_up[1]);
    ::close(ready[1]);
    char started = 0;
    ASSERT_EQ(::read(ready[0], &started, 1), 1);
    ::kill(node, SIGHUP);
    // Bounded, so that a wait that no hang-up ends fails the test instead of hanging it.
    pollfd answer{gave_up[0], POLLIN, 0};
    const bool ended = ::poll(&answer, 1, 10000) == 1;
    ::close(held); // the lock is free now
    ASSERT_EQ(::write(go_on[1], "x", 1), 1);
    int status = 0;
    if (!ended) ::kill(node, SIGKILL);
    ::waitpid(node, &status, 0);
    ASSERT_TRUE(ended) << "the wait for the lock went on after the hang-up";
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(dir.read("CALLER"), "after the hang-up" + std::string(45, ' ') + "\r\n");
}

// A full disk in the middle of an entry: the entry goes, the 64-byte grid stays.
TEST_F(CallLogTest, AShortWriteLeavesNoPartOfTheEntry) {
    kit::Kit& kit = online_at(10, 0, 600);
    kit.caller.caller_log_name = "C:\\CALLER";
    kit::log_line(kit, "first");
    files.cut_writes("C:\\CALLER", 1, 10);
    kit::log_line(kit, "lost");
    kit::log_line(kit, "third");
    EXPECT_EQ(dir.read("CALLER"),
              "first" + std::string(57, ' ') + "\r\nthird" + std::string(57, ' ') + "\r\n");
}

TEST_F(CallLogTest, NoLogNameNoEntry) {
    kit::Kit& kit = online_at(10, 0, 600);
    kit::log_line(kit, "nowhere");
    EXPECT_FALSE(dir.exists("CALLER"));
}

class FiftyNodesTest : public CallLogTest {
  protected:
    // Fifty nodes log `entries` each at once, each saving its USERS record after every entry.
    testing::FiftyNodesResult fifty_nodes(int entries) {
        dir.write("CALLER", "");
        dir.write("USERS", testing::fifty_empty_user_records());
        // The fixture's pieces, copied into each child, make a kit of the node's own.
        testing::FiftyNodesResult result = testing::fifty_nodes_log_and_save(
            entries, [&](int) -> kit::Kit& { return make_kit(); }, kit::write_record,
            [&](const std::string& name) { return dir.read(name); });
        EXPECT_TRUE(result.all_exited_0);
        return result;
    }
};

// Fifty nodes logging at once: every entry arrives whole and once, every record is its
// node's last save.
TEST_F(FiftyNodesTest, NeverLoseOrMixEntries) {
    const testing::FiftyNodesResult r = fifty_nodes(100);
    EXPECT_EQ(r.torn, 0);
    EXPECT_EQ(r.whole, 50 * 100);
    EXPECT_EQ(r.distinct, 50 * 100);
    EXPECT_EQ(r.users_last, 50);
}

// The same with every write held up a little, so that nodes meet between finding the end
// and writing there: the lock keeps them apart, and without it entries are lost (which
// shows that the test above can see what the lock prevents).
TEST_F(FiftyNodesTest, SlowWritesNeedTheLock) {
    files.slow_writes(500);
    EXPECT_EQ(fifty_nodes(10).distinct, 50 * 10);
    files.ignore_locks(true);
    const int unlocked = fifty_nodes(10).distinct;
    EXPECT_LT(unlocked, 50 * 10);
    RecordProperty("whole_entries_without_the_lock", unlocked);
}

} // namespace
} // namespace trevanti
