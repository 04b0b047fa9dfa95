#include "kit/core/clock_time.h"

#include "kit/core/kit.h"

#include <algorithm>
#include <array>

namespace trevanti::kit {

namespace {
constexpr std::int32_t MS_PER_SECOND = 1000;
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

void give_up_slice(Kit& kit, std::uint32_t at_most_ms) {
    if (kit.port) kit.port->push();
    kit.os.console.present();
    const std::array<int, 2> fds{kit.os.console.wait_fd(), kit.port ? kit.port->wait_fd() : -1};
    // The clock counts in hundredths, so this ends at the turn of the second or just after.
    const auto to_next_second =
        static_cast<std::uint32_t>(MS_PER_SECOND - ms_of_day(kit) % MS_PER_SECOND);
    kit.os.clock.wait_readable(fds, std::min(to_next_second, at_most_ms));
}

void delay_ms(Kit& kit, std::uint32_t ms) {
    if (kit.port) kit.port->push();
    kit.os.console.present();
    const std::int64_t start = ms_of_day(kit);
    const std::int64_t end = start + ms;
    for (;;) {
        // Sleeping the rest in one go is the same wait without waking every slice.
        const std::int64_t now = ms_of_day(kit);
        if (now > end || now < start) return;
        kit.os.clock.sleep_ms(
            static_cast<std::uint32_t>(std::min<std::int64_t>(end - now + 1, 100)));
    }
}

} // namespace trevanti::kit
