// What a caller who types nothing costs: processor time per second of waiting for a key.
#include "kit/caller/caller_steps.h"
#include "kit/core/kit.h"
#include "kit/terminal/key_wait.h"
#include "kit/terminal/terminal_steps.h"
#include "platform/clock.h"
#include "platform/environment.h"
#include "platform/posix_file_system.h"
#include "screen/headless_console.h"
#include "tests/support/memory_connection.h"

#include <benchmark/benchmark.h>

#include <ctime>

using namespace trevanti;

namespace {

// Delivers one key after the given wall time.
class LateKey : public testing::MemoryConnection {
  public:
    // The time is a point on the clock's monotonic count in milliseconds, not a delay from now.
    LateKey(platform::Clock& clock, std::uint64_t at) : clock_(clock), at_(at) {}
    // True only between the due time and the first get_byte, so the key is offered once.
    bool has_byte() override { return clock_.monotonic_ms() >= at_ && !sent_; }
    int get_byte() override {
        sent_ = true;
        return 'k';
    }

  private:
    platform::Clock& clock_;
    std::uint64_t at_;
    bool sent_ = false;
};

// Counts the processor time of all threads of this process, which stands still while they sleep: 2
// s and 500000000 ns give 2500.
double cpu_ms() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_nsec) / 1e6;
}

void idle_caller(benchmark::State& state) {
    platform::PosixFileSystem fs(platform::DriveMap::parse("C=/tmp"));
    platform::SystemClock clock;
    platform::TestEnvironment env;
    screen::HeadlessConsole console(false);
    double cpu = 0, wall = 0;
    for (auto _ : state) {
        kit::Kit kit(kit::KitPlatform{fs, clock, env, console});
        kit::connect_terminal(kit);
        kit::connect_caller(kit);
        LateKey line(clock, clock.monotonic_ms() + 1000);
        kit.caller.LocalLogin = false;
        kit.port = &line;
        // Both clocks are read after the kit is set up, so only the wait itself is counted.
        const double c0 = cpu_ms();
        const std::uint64_t w0 = clock.monotonic_ms();
        benchmark::DoNotOptimize(kit::get_key(kit));
        cpu += cpu_ms() - c0;
        wall += static_cast<double>(clock.monotonic_ms() - w0);
    }
    // Scaled to one second of waiting: 6 ms of processor time over 3000 ms gives 2.
    state.counters["cpu_ms_per_idle_s"] = wall > 0 ? cpu * 1000.0 / wall : 0;
}
// Each iteration lasts about a second, so the count is fixed and not left to the library.
BENCHMARK(idle_caller)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
