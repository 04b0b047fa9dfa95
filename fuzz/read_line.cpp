// The line editor on whatever a caller may type: the line never outgrows its field.
#include "kit/kit.h"
#include "kit/terminal/headless_console.h"
#include "kit/terminal/input.h"
#include "platform/clock.h"
#include "platform/environment.h"
#include "platform/posix_file_system.h"

#include <cstdint>
#include <cstdlib>
#include <string>

using namespace trevanti;

namespace {

// The caller hangs up once everything typed has arrived, so every input ends.
class TypedOnce : public kit::MemoryConnection {
  public:
    bool carrier() override { return has_byte(); }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    platform::PosixFileSystem fs(platform::DriveMap::parse("C=/nonexistent-fuzz-drive"));
    platform::TestClock clock;
    platform::TestEnvironment env;
    kit::HeadlessConsole console;
    kit::Kit kit(kit::KitPlatform{fs, clock, env, console});
    TypedOnce line;
    kit.caller.LocalLogin = false;
    kit.caller.AnsiGraphics = data[0] & 1;
    kit.board.pass_all_chars = data[0] & 2;
    kit.port = &line;
    const std::size_t max = 1 + data[1] % 255;
    line.type(std::string_view(reinterpret_cast<const char*>(data + 2), size - 2));
    std::string s;
    kit::read_line(kit, s, max, (data[0] & 4) == 0);
    if (s.size() > max && s != "\xE3") std::abort();
    kit::next_command(kit);
    return 0;
}
