/*
 * Checks a clock that moves only when told to and one that follows the machine. The TestClock
 * cases start from a fixed date, move it with advance_ms, set or sleep_ms, and compare the
 * calendar time with the monotonic and slept counts. The SystemClock cases wait in real time, so
 * they check bounds and relations instead of exact readings. The zone test changes TZ for the
 * whole process and puts it back before its checks.
 */
#include "platform/clock.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

namespace trevanti::platform {
namespace {

// Arguments go into LocalTime by position, so their order must stay that of its members. Weekdays
// count from 0 for Sunday.
LocalTime at(int year, int month, int day, int hour, int minute, int second, int hundredths,
             int weekday) {
    return {year, month, day, hour, minute, second, hundredths, weekday};
}

void expect_time(const LocalTime& got, const LocalTime& want, const std::string& label) {
    EXPECT_EQ(got.year, want.year) << label;
    EXPECT_EQ(got.month, want.month) << label;
    EXPECT_EQ(got.day, want.day) << label;
    EXPECT_EQ(got.hour, want.hour) << label;
    EXPECT_EQ(got.minute, want.minute) << label;
    EXPECT_EQ(got.second, want.second) << label;
    EXPECT_EQ(got.hundredths, want.hundredths) << label;
    EXPECT_EQ(got.weekday, want.weekday) << label;
}

TEST(TestClock, StandsStillUntilMoved) {
    TestClock clock(at(1994, 6, 15, 12, 30, 45, 50, 3));
    expect_time(clock.now(), at(1994, 6, 15, 12, 30, 45, 50, 3), "start");
    EXPECT_EQ(clock.monotonic_ms(), 0u);
}

TEST(TestClock, CarriesAcrossMidnightMonthsAndYears) {
    struct Case {
        const char* label;
        LocalTime start;
        std::uint64_t advance;
        LocalTime want;
    };
    // Advances are in milliseconds but the calendar keeps hundredths: 45.50 s plus 509 ms is
    // 46.009 s, read as 46.00. In the last row weekday 2 plus 40 days is 42, a multiple of 7,
    // hence 0; its ull keeps 3,456,000,000 from overflowing an int.
    for (const Case& c : {
             Case{"hundredths", at(1994, 6, 15, 12, 30, 45, 50, 3), 509,
                  at(1994, 6, 15, 12, 30, 46, 0, 3)},
             Case{"hour", at(1994, 6, 15, 12, 59, 59, 99, 3), 10, at(1994, 6, 15, 13, 0, 0, 0, 3)},
             Case{"midnight", at(1994, 6, 15, 23, 59, 30, 0, 3), 45'000,
                  at(1994, 6, 16, 0, 0, 15, 0, 4)},
             Case{"30-day month", at(1994, 4, 30, 23, 0, 0, 0, 6), 3'600'000,
                  at(1994, 5, 1, 0, 0, 0, 0, 0)},
             Case{"February", at(1991, 2, 28, 22, 0, 0, 0, 4), 7'200'000,
                  at(1991, 3, 1, 0, 0, 0, 0, 5)},
             Case{"leap day", at(1992, 2, 28, 23, 0, 0, 0, 5), 3'600'000,
                  at(1992, 2, 29, 0, 0, 0, 0, 6)},
             Case{"century without leap day", at(1900, 2, 28, 12, 0, 0, 0, 3), 86'400'000,
                  at(1900, 3, 1, 12, 0, 0, 0, 4)},
             Case{"year end", at(1991, 12, 31, 23, 59, 59, 99, 2), 10,
                  at(1992, 1, 1, 0, 0, 0, 0, 3)},
             Case{"forty days", at(1991, 12, 31, 8, 0, 0, 0, 2), 40ull * 86'400'000,
                  at(1992, 2, 9, 8, 0, 0, 0, 0)},
         }) {
        TestClock clock(c.start);
        clock.advance_ms(c.advance);
        expect_time(clock.now(), c.want, c.label);
        EXPECT_EQ(clock.monotonic_ms(), c.advance) << c.label;
    }
}

TEST(TestClock, SetKeepsTheMonotonicCountAndSleepingMovesTime) {
    TestClock clock(at(1994, 6, 15, 12, 0, 0, 0, 3));
    clock.advance_ms(5'000);
    clock.set(at(1994, 6, 15, 23, 59, 59, 0, 3));
    EXPECT_EQ(clock.monotonic_ms(), 5'000u);
    expect_time(clock.now(), at(1994, 6, 15, 23, 59, 59, 0, 3), "set");
    // Together the sleeps take 23:59:59 to 00:00:02 of the next day. The advance after them must
    // not count as sleep.
    clock.sleep_ms(1'500);
    clock.sleep_ms(1'500);
    EXPECT_EQ(clock.slept_ms(), 3'000u);
    EXPECT_EQ(clock.monotonic_ms(), 8'000u);
    expect_time(clock.now(), at(1994, 6, 16, 0, 0, 2, 0, 4), "after sleeping");
    clock.advance_ms(1'000);
    EXPECT_EQ(clock.slept_ms(), 3'000u);
}

TEST(SystemClock, SleepsAndCountsWithoutGoingBack) {
    SystemClock clock;
    std::uint64_t before = clock.monotonic_ms();
    clock.sleep_ms(30);
    std::uint64_t after = clock.monotonic_ms();
    // The subtraction is unsigned, so a count that went back would wrap to a huge number and fail
    // the upper bound.
    EXPECT_GE(after - before, 30u);
    EXPECT_LT(after - before, 2'000u);
}

TEST(SystemClock, LocalTimeHonoursTz) {
    const char* old = std::getenv("TZ");
    // Copied because setenv may invalidate the text getenv points to; later, old only tells
    // whether TZ was set.
    std::string saved = old ? old : "";
    SystemClock clock;
    // A zone counts from the clock's next second.
    auto in_zone = [&clock](const char* zone) {
        ::setenv("TZ", zone, 1);
        const LocalTime set_at = clock.now();
        LocalTime t;
        do {
            clock.sleep_ms(10);
            t = clock.now();
        } while (t.second == set_at.second);
        return t;
    };
    LocalTime utc, east;
    // The readings lie about a second apart, so an hour may turn between them: 10:59 in UTC, then
    // 14:00 in the east, looks like four hours. Equal minutes rule that out, as the zones differ
    // by whole hours.
    for (int attempt = 0; attempt < 3; ++attempt) {
        utc = in_zone("UTC0");
        east = in_zone("XYZ-3"); // three hours east of UTC
        if (utc.minute == east.minute) break;
    }
    if (old)
        ::setenv("TZ", saved.c_str(), 1);
    else
        ::unsetenv("TZ");
    // The remainder covers an east already in the next day: 22 in UTC gives 1.
    EXPECT_EQ((utc.hour + 3) % 24, east.hour);
    EXPECT_GE(utc.year, 2020);
    EXPECT_GE(utc.month, 1);
    EXPECT_LE(utc.month, 12);
    EXPECT_LT(utc.hundredths, 100);
}

} // namespace
} // namespace trevanti::platform
