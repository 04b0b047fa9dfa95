// Local time and waiting, behind one interface so tests can move time without waiting.
#pragma once

#include <cstdint>
#include <mutex>
#include <span>
#include <string>

namespace trevanti::platform {

struct LocalTime {
    int year = 1991; // four digits
    int month = 1;   // 1-12
    int day = 1;     // 1-31
    int hour = 0;
    int minute = 0;
    int second = 0;
    int hundredths = 0;
    int weekday = 0; // 0 = Sunday
};

class Clock {
  public:
    virtual ~Clock() = default;
    virtual LocalTime now() = 0;
    // Milliseconds on a clock that never goes back.
    virtual std::uint64_t monotonic_ms() = 0;
    // Blocks (never spins) for the given time.
    virtual void sleep_ms(std::uint32_t ms) = 0;
    // Blocks until one of the descriptors (-1 entries are skipped) has input or the time is
    // up; true when input is waiting.
    virtual bool wait_readable(std::span<const int> fds, std::uint32_t ms) = 0;
};

class SystemClock : public Clock {
  public:
    // The calendar conversion (and its look at the time zone) happens once per second of the
    // clock; within that second only the hundredths move, and a change of TZ counts from the
    // next second.
    LocalTime now() override;
    std::uint64_t monotonic_ms() override;
    void sleep_ms(std::uint32_t ms) override;
    bool wait_readable(std::span<const int> fds, std::uint32_t ms) override;

  private:
    std::mutex m_;
    std::int64_t converted_second_ = -1; // the second of the epoch of converted_
    LocalTime converted_;
};

// A clock that stands still until moved; sleeping moves it.
class TestClock : public Clock {
  public:
    explicit TestClock(LocalTime start = {});
    LocalTime now() override;
    std::uint64_t monotonic_ms() override { return ms_; }
    void sleep_ms(std::uint32_t ms) override {
        slept_ += ms;
        advance_ms(ms);
    }
    // Looks at the descriptors without waiting, then moves the clock on as a wait would.
    bool wait_readable(std::span<const int> fds, std::uint32_t ms) override;

    void set(LocalTime t); // also keeps the monotonic count going
    void advance_ms(std::uint64_t ms);
    std::uint64_t slept_ms() const { return slept_; }

  private:
    LocalTime base_;
    std::uint64_t base_ms_ = 0; // monotonic count at which base_ held
    std::uint64_t ms_ = 0;
    std::uint64_t slept_ = 0;
};

} // namespace trevanti::platform
