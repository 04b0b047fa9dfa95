/*
 * Tells local time and waits, either by the system's clocks or by a count of milliseconds that
 * tests move. SystemClock keeps the last converted second under a mutex and adds fresh hundredths
 * to a copy. TestClock adds the milliseconds moved since its base time and turns the sum into a
 * date by way of day numbers. Both look at descriptors through poll_readable, but TestClock does
 * so with no timeout and moves its count instead of blocking.
 */
#include "platform/clock.h"

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <poll.h>

namespace trevanti::platform {

namespace {

constexpr std::int64_t MS_PER_DAY = 24LL * 60 * 60 * 1000;

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar.
constexpr std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
    // Years are counted from March, which puts the leap day last; January and February belong to
    // the year before.
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // Day of the year with 1 March as 0. For 1 January 1991 the month counts as 10, which gives
    // 306; with year 390 of era 4 the result is day 7670.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

struct CivilDate {
    std::int64_t year;
    unsigned month;
    unsigned day;
};

// The inverse of days_from_civil: 7670 gives 1 January 1991 again.
constexpr CivilDate civil_from_days(std::int64_t z) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // The corrections take out the leap days before dividing. The last one keeps day 146096, the
    // end of an era, in year 399 instead of 400.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    return {static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2), m, d};
}

// Rounds down where C++ rounds toward zero: -1 by MS_PER_DAY gives -1, the day before, and not 0.
std::int64_t floor_div(std::int64_t a, std::int64_t b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

} // namespace

LocalTime SystemClock::now() {
    timespec ts{};
    ::clock_gettime(CLOCK_REALTIME, &ts);
    std::lock_guard lock(m_);
    // TZ is looked at with each new second, not on every call: the page check asks for the
    // time of every line shown.
    if (ts.tv_sec != converted_second_) {
        ::tzset(); // the zone may have changed since the last second
        std::tm tm{};
        ::localtime_r(&ts.tv_sec, &tm);
        converted_.year = tm.tm_year + 1900;
        converted_.month = tm.tm_mon + 1;
        converted_.day = tm.tm_mday;
        converted_.hour = tm.tm_hour;
        converted_.minute = tm.tm_min;
        converted_.second = tm.tm_sec > 59 ? 59 : tm.tm_sec; // a leap second stays in its minute
        converted_.weekday = tm.tm_wday;
        converted_second_ = ts.tv_sec;
    }
    LocalTime t = converted_;
    t.hundredths = static_cast<int>(ts.tv_nsec / 10'000'000);
    return t;
}

std::uint64_t SystemClock::monotonic_ms() {
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::uint64_t>(ts.tv_sec) * 1000 +
           static_cast<std::uint64_t>(ts.tv_nsec) / 1'000'000;
}

void SystemClock::sleep_ms(std::uint32_t ms) {
    // The split keeps the nanoseconds below a full second, as nanosleep demands: 2500 ms become 2
    // s and 500,000,000 ns.
    timespec left{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1'000'000};
    // A signal leaves the unslept rest in left, so the next round sleeps only that.
    while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

namespace {

bool poll_readable(std::span<const int> fds, int timeout_ms) {
    pollfd set[8];
    nfds_t n = 0;
    for (int fd : fds)
        if (fd >= 0 && n < 8) set[n++] = pollfd{fd, POLLIN, 0};
    if (n == 0) return false;
    int r = ::poll(set, n, timeout_ms);
    if (r <= 0) return false;
    // Hang-ups and errors count as readable too, since poll reports them unasked; the reader then
    // learns of the end from its read.
    for (nfds_t i = 0; i < n; ++i)
        if (set[i].revents != 0) return true;
    return false;
}

} // namespace

bool SystemClock::wait_readable(std::span<const int> fds, std::uint32_t ms) {
    bool any = false;
    for (int fd : fds) any = any || fd >= 0;
    // With no usable descriptor poll_readable returns at once, so the time has to be slept here.
    if (!any) {
        sleep_ms(ms);
        return false;
    }
    return poll_readable(fds, static_cast<int>(ms));
}

bool TestClock::wait_readable(std::span<const int> fds, std::uint32_t ms) {
    bool ready = poll_readable(fds, 0);
    // The clock moves by the whole time or, when input is already waiting, not at all.
    if (!ready) sleep_ms(ms);
    return ready;
}

TestClock::TestClock(LocalTime start) : base_(start) {}

LocalTime TestClock::now() {
    const std::int64_t elapsed = static_cast<std::int64_t>(ms_ - base_ms_);
    const std::int64_t base_day = days_from_civil(base_.year, static_cast<unsigned>(base_.month),
                                                  static_cast<unsigned>(base_.day));
    const std::int64_t in_day =
        ((static_cast<std::int64_t>(base_.hour) * 60 + base_.minute) * 60 + base_.second) * 1000 +
        static_cast<std::int64_t>(base_.hundredths) * 10 + elapsed;
    // Carries whole days over: 23:59:59.50 plus 1000 ms is 86,400,500 ms, so the shift is 1 and
    // 500 ms remain, 00:00:00.50 on the next day.
    const std::int64_t day_shift = floor_div(in_day, MS_PER_DAY);
    const std::int64_t ms = in_day - day_shift * MS_PER_DAY;
    const CivilDate date = civil_from_days(base_day + day_shift);

    LocalTime t;
    t.year = static_cast<int>(date.year);
    t.month = static_cast<int>(date.month);
    t.day = static_cast<int>(date.day);
    t.hour = static_cast<int>(ms / 3'600'000);
    t.minute = static_cast<int>(ms / 60'000 % 60);
    t.second = static_cast<int>(ms / 1000 % 60);
    t.hundredths = static_cast<int>(ms % 1000 / 10);
    // The weekday moves on from the one given, so a test's own choice stays.
    t.weekday = static_cast<int>(((base_.weekday + day_shift) % 7 + 7) % 7);
    return t;
}

void TestClock::set(LocalTime t) {
    base_ = t;
    // Only the base moves; ms_ is left alone so that monotonic_ms never jumps, and elapsed time
    // counts from here.
    base_ms_ = ms_;
}

void TestClock::advance_ms(std::uint64_t ms) {
    ms_ += ms;
}

} // namespace trevanti::platform
