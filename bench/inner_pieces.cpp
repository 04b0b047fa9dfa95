// The hot pieces under a display, one at a time: a whole display file into a connection that
// keeps nothing, macro expansion of a line, the local screen's ANSI interpreter and reading
// door records through the record file.
#include "bench/harness.h"
#include "kit/caller/caller_steps.h"
#include "kit/terminal/terminal_steps.h"
#include "tests/support/temp_dir.h"

#include "kit/core/kit.h"
#include "kit/terminal/display_file.h"
#include "kit/terminal/macros.h"
#include "platform/clock.h"
#include "platform/environment.h"
#include "platform/posix_file_system.h"
#include "screen/headless_console.h"
#include "shared/record_file.h"
#include "shared/records.h"
#include "tests/support/memory_connection.h"

#include <benchmark/benchmark.h>

#include <string>

using namespace trevanti;

namespace {

// Large enough that the work per byte outweighs opening the file.
constexpr std::size_t SCREEN_BYTES = 2UL * 1024 * 1024;

// A caller's line that takes everything at once and keeps nothing.
class NullConnection : public testing::MemoryConnection {
  public:
    // Only the length is added up, so neither copying nor a growing buffer gets into the figures.
    void send(std::string_view bytes) override { sent += bytes.size(); }
    std::size_t sent = 0;
};

// A kit set up for a remote caller with ANSI graphics, on a directory of its own as drive C.
// kit.port points at the line inside the same object, so a Scratch has to stay where it was made.
struct Scratch {
    Scratch()
        : files(platform::DriveMap::parse("C=" + dir.path())),
          kit(kit::KitPlatform{files, clock, env, console}) {
        kit::connect_terminal(kit);
        kit::connect_caller(kit);
        kit.caller.LocalLogin = false;
        kit.caller.AnsiGraphics = true;
        kit.pcboard_sys.set_flag(kit::sys::DISPLAY, true);
        kit.port = &line;
    }
    // Members are built in this order: files needs the path of dir, and kit needs files, clock,
    // env and console. Moving kit up would hand it members not yet built.
    testing::TempDir dir;
    platform::PosixFileSystem files;
    platform::SystemClock clock;
    platform::TestEnvironment env;
    screen::HeadlessConsole console{false};
    NullConnection line;
    kit::Kit kit;
};

void display_file(benchmark::State& state) {
    Scratch s;
    const std::string screen = bench::ansi_screen(SCREEN_BYTES);
    testing::write_native_file(s.dir.path() + "/SCREEN", screen);
    for (auto _ : state) {
        // Put back before each pass, so the line count left by one display doesn't carry over into
        // the next.
        s.kit.term.line_count = kit::PAGE_START;
        kit::display_file(s.kit, "C:\\SCREEN", kit::DISPLAY_SCREEN);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * screen.size()));
}
BENCHMARK(display_file)->Unit(benchmark::kMillisecond);

// Argument 1 takes a line full of macros and colour codes. Argument 0 takes one with escape
// sequences and no @ or $, which shows what the search alone costs.
void expand_macros(benchmark::State& state) {
    Scratch s;
    const std::string line = state.range(0) ? "@X0BWelcome to @BOARDNAME@, @FIRST@! You have "
                                              "@TIMELEFT@ minutes left. $YELLOW$Enjoy."
                                            : "\x1b[1;33m\xdb\xdb\xb1\xb1 door \x1b[0;36m\xb0\xb0"
                                              " caller \x1b[1;31m\xdf\xdf\xdc sysop games\x1b[0m";
    for (auto _ : state) benchmark::DoNotOptimize(kit::expand_macros(s.kit, line));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * line.size()));
}
BENCHMARK(expand_macros)->Arg(0)->Arg(1);

// Needs no kit. The same screen is used throughout, so each pass begins with the cursor and
// colours the last one left.
void local_screen_ansi(benchmark::State& state) {
    const std::string screen = bench::ansi_screen(256UL * 1024);
    screen::LocalScreen local;
    for (auto _ : state) local.local_write(screen);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * screen.size()));
}
BENCHMARK(local_screen_ansi);

void read_door_records(benchmark::State& state) {
    Scratch s;
    DoorRecord door;
    door.Name = "Guess the Number";
    const std::string one = RecordBytes(door);
    std::string all;
    // 255 equal records, so each one costs the same to read; the item count below rests on this
    // number.
    for (int i = 0; i < 255; ++i) all += one;
    testing::write_native_file(s.dir.path() + "/DOORS.DAT", all);
    RecordFileState file_state;
    for (auto _ : state) {
        // The file is opened anew in each pass, so the time per record includes its share of the
        // opening, while file_state lives on across the passes.
        RecordFile file(s.kit.dos, file_state);
        file.Open("C:\\DOORS.DAT", -1, DoorRecord::SIZE);
        DoorRecord r;
        while (file.read_next_record(r)) benchmark::DoNotOptimize(r);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * 255));
}
BENCHMARK(read_door_records);

} // namespace

BENCHMARK_MAIN();
