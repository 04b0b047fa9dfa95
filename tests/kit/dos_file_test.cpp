/*
 * Drives the kit's DOS-style calls for files, locks and memory against a file system that can be
 * told to fail, and checks results, messages and the number of attempts. Faults are set before the
 * call under test, and afterwards the counters tell how often the system was really asked. Pauses
 * are added up on the fixture's clock, so retry delays can be checked as exact sums. Tests that
 * end the program catch the exit as an exception or run in a child process.
 */
#include "platform/runtime_error.h"
#include "tests/kit/kit_fixture.h"

#include <csignal>
#include <cstdio>
#include <cstring>

namespace trevanti {
namespace {

using testing::KitFixture;

class DosFileTest : public KitFixture {};

TEST_F(DosFileTest, RetryCountComesFromTheEnvironment) {
    struct Case {
        const char* value; // nullptr: unset
        int expected;
    };
    // Zero and text that is not a number give the default of 5, just as an unset variable does. A
    // negative number is taken as it stands, and the test for counts below one shows what it leads
    // to.
    const Case cases[] = {{nullptr, 5}, {"0", 5}, {"x", 5}, {"2", 2}, {"12", 12}, {"-1", -1}};
    for (const Case& c : cases) {
        platform::TestEnvironment e;
        if (c.value) e.set("RETRY_COUNT", c.value);
        EXPECT_EQ(kit::retry_count_from_environment(e), c.expected)
            << (c.value ? c.value : "unset");
    }
}

TEST_F(DosFileTest, FileThatStaysLockedIsReportedOncePerAttempt) {
    env.set("RETRY_COUNT", "2");
    kit::Kit& kit = make_kit();
    dir.write("LOCKED.DAT", "x");
    // The fault stays in force, so both attempts fail and dos_open gives up with -1.
    files.fail_open("C:\\LOCKED.DAT", platform::DOS_ACCESS_DENIED);
    EXPECT_EQ(kit.dos.dos_open("C:\\LOCKED.DAT", 0), -1);
    EXPECT_EQ(dos_error_lines(), 2);
    EXPECT_NE(
        console.written().find(" DOS error [ACCESS DENIED] on file [C:\\LOCKED.DAT] during [OPEN]"),
        std::string::npos);
    EXPECT_EQ(clock.slept_ms(), 2u * 3000u); // the pause after each line
}

// A missing file is an ordinary answer and prints nothing, while a missing directory is reported.
// Neither can be cured by waiting, so each costs a single open.
TEST_F(DosFileTest, MissingFileIsSilentAndMissingDirectoryReportedOnce) {
    kit::Kit& kit = make_kit();
    EXPECT_EQ(kit.dos.dos_open("C:\\NOFILE.DAT", 0), -1);
    EXPECT_EQ(dos_error_lines(), 0);
    EXPECT_EQ(kit.dos.dos_open("C:\\NODIR\\FILE.DAT", 0), -1);
    EXPECT_EQ(dos_error_lines(), 1);
    EXPECT_NE(console.written().find("[DIR NOT FOUND]"), std::string::npos);
    EXPECT_EQ(files.opens(), 2); // no retry for either
}

TEST_F(DosFileTest, RetryCountBelowOneFailsEveryOpenAndReadsNothing) {
    env.set("RETRY_COUNT", "-3");
    kit::Kit& kit = make_kit();
    dir.write("A.DAT", "abc");
    EXPECT_EQ(kit.dos.dos_open("C:\\A.DAT", 0), -1);
    // With no attempts allowed the call fails before it reaches the file system.
    EXPECT_EQ(files.opens(), 0);
    // A usable count is needed for a moment to get a valid handle; it goes back to 0 before the
    // read.
    kit.dos.set_retry_count(5);
    std::int16_t h = kit.dos.dos_open("C:\\A.DAT", 0);
    ASSERT_GE(h, 0);
    kit.dos.set_retry_count(0);
    char buf[4];
    // The result is 0 and not -1, so a caller cannot tell this from the end of the file.
    EXPECT_EQ(kit.dos.dos_read(h, buf, 3), 0);
    kit.dos.dos_close(h);
}

TEST_F(DosFileTest, ReadRetriesOnlyWhenAccessIsDenied) {
    env.set("RETRY_COUNT", "3");
    kit::Kit& kit = make_kit();
    dir.write("A.DAT", "abc");
    char buf[4];
    files.fail_reads("C:\\A.DAT", platform::DOS_ACCESS_DENIED);
    std::int16_t h = kit.dos.dos_open("C:\\A.DAT", 0);
    EXPECT_EQ(kit.dos.dos_read(h, buf, 3), -1);
    // Denied access may pass, so the read uses up all three attempts before it returns -1.
    EXPECT_EQ(files.reads(), 3);
    kit.dos.dos_close(h);

    // Faults and counters are both cleared, so that the single read expected below is counted from
    // zero.
    files.clear_faults();
    files.reset_counts();
    files.fail_reads("C:\\A.DAT", platform::DOS_INVALID_HANDLE);
    h = kit.dos.dos_open("C:\\A.DAT", 0);
    EXPECT_EQ(kit.dos.dos_read(h, buf, 3), -1);
    EXPECT_EQ(files.reads(), 1);
    EXPECT_NE(console.written().find("] during [READ]"), std::string::npos);
    kit.dos.dos_close(h);
}

// Trailing blanks and line ends are cut from a name before use, but its letters keep their case.
// The current name is one shared value, while name_of looks a name up by handle.
TEST_F(DosFileTest, NamesAreTrimmedCutAndRememberedByHandle) {
    kit::Kit& kit = make_kit();
    dir.write("A.DAT", "abc");
    std::int16_t h = kit.dos.dos_open("C:\\a.dat \r\n", 0);
    ASSERT_GE(h, 0);
    EXPECT_EQ(kit.dos.current_name(), "C:\\a.dat");
    kit.dos.set_current_name("other");
    // Names are looked up only for handles up to 10, so the check is skipped if the system gives
    // out a higher one.
    if (h <= 10) {
        EXPECT_EQ(kit.dos.name_of(h), "C:\\a.dat");
    }
    kit.dos.dos_close(h);
    kit.dos.set_current_name(std::string(80, 'n'));
    EXPECT_EQ(kit.dos.current_name().size(), 64u);
    EXPECT_EQ(kit.dos.dos_open("   ", 0), -1); // empty after trimming: no DOS call
    // Only the first open counts; the blank name never got that far.
    EXPECT_EQ(files.opens(), 1);
}

TEST_F(DosFileTest, ShortWriteIsFlagged) {
    kit::Kit& kit = make_kit();
    files.limit_writes("C:\\FULL.DAT", 4);
    std::int16_t h = kit.dos.dos_create("C:\\FULL.DAT");
    ASSERT_GE(h, 0);
    // A partly written block is not an error: the call returns the 4 bytes that fitted, and
    // short_write() tells the difference.
    EXPECT_EQ(kit.dos.dos_write(h, "abcdef", 6), 4);
    EXPECT_TRUE(kit.dos.short_write());
    kit.dos.dos_close(h);
    h = kit.dos.dos_create("C:\\OK.DAT");
    kit.dos.dos_write(h, "abcdef", 6);
    // The flag describes the latest write, so a complete one clears it.
    EXPECT_FALSE(kit.dos.short_write());
    kit.dos.dos_close(h);
}

TEST_F(DosFileTest, SeekRecordUsesAnUnsigned32BitProduct) {
    kit::Kit& kit = make_kit();
    dir.write("BIG.DAT", "x");
    std::int16_t h = kit.dos.dos_open("C:\\BIG.DAT", 0);
    // The product is 50199810. Kept to 16 bits it would shrink to 64770 and the seek would land in
    // the wrong record. The file holds a single byte, so the position may lie far beyond its end.
    EXPECT_EQ(kit.dos.dos_seek_record(h, 65535, 766, 0), 65535 * 766);
    kit.dos.dos_close(h);
}

TEST_F(DosFileTest, MemoryIsZeroFilledAndPoolKept) {
    kit::Kit& kit = make_kit();
    kit.dos.set_memory_pool(20000);
    EXPECT_EQ(kit.dos.dos_maxavail(), 20000u);
    void* block = kit.dos.dos_getmem(100); // whole 16-byte paragraphs: 112
    const auto* bytes = static_cast<unsigned char*>(block);
    for (int i = 0; i < 100; ++i) ASSERT_EQ(bytes[i], 0);
    EXPECT_EQ(kit.dos.dos_maxavail(), 20000u - 112u);
    // 19888 bytes are left, too few for this request. try_getmem answers with a null pointer,
    // whereas dos_getmem ends the program.
    EXPECT_EQ(kit.dos.try_getmem(20000), nullptr);
    // Freeing also sets the caller's pointer to null, which makes the second call below harmless.
    kit.dos.dos_freemem(block);
    EXPECT_EQ(block, nullptr);
    kit.dos.dos_freemem(block); // a null pointer is left alone
    EXPECT_EQ(kit.dos.dos_maxavail(), 20000u);
}

TEST_F(DosFileTest, RunningOutOfMemoryEndsWithTheLargestBlock) {
    // Turns the program's exit into an exception, so that exit_code_of can return the code and the
    // test can go on.
    throwing_exit = true;
    kit::Kit& kit = make_kit();
    kit.dos.set_memory_pool(4096);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(testing::exit_code_of([&] { kit.dos.dos_getmem(5000); }), 99);
    const std::string text =
        "dos_getmem: Can't allocate 5000 bytes.\r\nLargest available block is 4096 bytes.";
    EXPECT_NE(console.written().find(text), std::string::npos);
    // Told again on standard error once the terminal is given back.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), text + "\n");
}

// Another node holds the lock: a wait that ends without it is waited again, and a hang-up
// that comes while a wait is under way ends the waiting. The entry then gets its lock only
// if it comes free within a second, tried every twentieth of a second of the kit's clock.
TEST_F(DosFileTest, ALockHeldElsewhereIsWaitedForUntilItIsFreeOrTheCallerHangsUp) {
    struct Case {
        const char* what;
        int held_for;         // lock calls refused (-1: all)
        int hangup_in;        // the refused call a hang-up comes in (0: none)
        const char* expected; // outcome, refused tries, milliseconds slept
    };
    // The refused tries add up: two waits before the hang-up takes effect, one try at once, then
    // twenty more at 50 ms steps, which makes 23 tries and 1000 ms. If the lock comes free after
    // four refusals, only two steps are slept, 100 ms. Waits before a hang-up add nothing to the
    // clock.
    const Case cases[] = {
        {"freed after three waits", 3, 0, "^held 3 0\n$"},
        {"a hang-up in the second wait, never freed", -1, 2, "^given up 23 1000\n$"},
        {"a hang-up in the second wait, freed two tries later", 4, 2, "^held 4 100\n$"},
        {"a hang-up before the wait, free", 0, 0, "^held 0 0\n$"},
    };
    for (const Case& c : cases) {
        // The body runs in a child process, so the raised signal and the hang-up flag cannot reach
        // other tests. The child reports through standard error, which is matched against the
        // expected line, and leaves by _Exit without running destructors.
        EXPECT_EXIT(
            {
                platform::install_call_signals();
                platform::clear_hangup();
                kit::Kit& kit = make_kit();
                dir.write("SHARED", "");
                files.hold_lock_elsewhere("C:\\SHARED", c.held_for, [&c](int refused) {
                    // Raised from inside the refused call, so the hang-up arrives while the wait
                    // is under way and not between two waits.
                    if (refused == c.hangup_in) std::raise(SIGHUP);
                });
                const std::int16_t handle = kit.dos.dos_open("C:\\SHARED", 2);
                if (c.held_for == 0) std::raise(SIGHUP);
                const kit::LockOutcome got = kit.dos.dos_lock(handle, 0, 0, true);
                std::fprintf(stderr, "%s %d %llu\n",
                             got == kit::LockOutcome::Held      ? "held"
                             : got == kit::LockOutcome::GivenUp ? "given up"
                                                                : "no locks",
                             files.refused_locks(),
                             static_cast<unsigned long long>(clock.slept_ms()));
                std::_Exit(0);
            },
            ::testing::ExitedWithCode(0), c.expected)
            << c.what;
    }
}

} // namespace
} // namespace trevanti
