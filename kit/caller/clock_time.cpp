/*
 * Reads the kit's clock as a count since midnight and waits on it. The counts fall back to 0 at
 * midnight, so code that subtracts two of them must allow for that.
 */
#include "kit/caller/clock_time.h"

#include "kit/kit.h"

#include <array>

namespace trevanti::kit {

namespace {
constexpr std::uint32_t SLICE_MS = 10;
}

int minute_of_day(Kit& kit) {
    platform::LocalTime t = kit.os.clock.now();
    return t.hour * 60 + t.minute;
}

std::int32_t second_of_day(Kit& kit) {
    platform::LocalTime t = kit.os.clock.now();
    return t.hour * 3600 + t.minute * 60 + t.second;
}

std::int32_t ms_of_day(Kit& kit) {
    platform::LocalTime t = kit.os.clock.now();
    return ((t.hour * 60 + t.minute) * 60 + t.second) * 1000 + t.hundredths * 10;
}

void give_up_slice(Kit& kit) {
    const std::array<int, 2> fds{kit.os.console.wait_fd(), kit.port ? kit.port->wait_fd() : -1};
    kit.os.clock.wait_readable(fds, SLICE_MS);
}

void delay_ms(Kit& kit, std::uint32_t ms) {
    const std::int64_t start = ms_of_day(kit);
    const std::int64_t end = start + ms;
    for (;;) {
        // Sleeping the rest in one go is the same wait without waking every slice.
        const std::int64_t now = ms_of_day(kit);
        // The second test catches midnight, when now drops below start; an end beyond the day's
        // last millisecond would otherwise never be reached.
        if (now > end || now < start) return;
        kit.os.clock.sleep_ms(
            static_cast<std::uint32_t>(std::min<std::int64_t>(end - now + 1, 100)));
    }
}

} // namespace trevanti::kit
