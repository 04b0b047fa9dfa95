// A file-security list of arbitrary bytes, and whatever the caller types at its password
// prompt: the check always ends and closes the list.
#include "kit/caller/file_security.h"
#include "kit/kit.h"
#include "kit/terminal/headless_console.h"
#include "platform/clock.h"
#include "platform/environment.h"
#include "platform/posix_file_system.h"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

using namespace trevanti;

namespace {

const std::string& scratch() {
    static const std::string dir = [] {
        char templ[] = "/tmp/trevanti-fuzz-XXXXXX";
        const char* d = mkdtemp(templ);
        return std::string(d ? d : "/tmp");
    }();
    return dir;
}

// The caller hangs up once everything typed has arrived, so every prompt ends.
class TypedOnce : public kit::MemoryConnection {
  public:
    bool carrier() override { return has_byte(); }
};

constexpr std::array<std::string_view, 6> FILES = {
    "\\UTIL\\A.ZIP", "C:\\PCB\\GEN\\SECRET.TXT", "README", "\\", "", "c:/docs/x.txt",
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::string_view rest(reinterpret_cast<const char*>(data + 2), size - 2);
    // The list, then after a NUL byte the caller's typing.
    const std::size_t split = rest.find('\0');
    const std::string_view list = rest.substr(0, split);
    const std::string_view typed =
        split == std::string_view::npos ? std::string_view() : rest.substr(split + 1);
    {
        std::ofstream out(scratch() + "/FSEC", std::ios::binary | std::ios::trunc);
        out.write(list.data(), static_cast<std::streamsize>(list.size()));
    }
    platform::PosixFileSystem fs(platform::DriveMap::parse("C=" + scratch()));
    platform::TestClock clock;
    platform::TestEnvironment env;
    kit::HeadlessConsole console(false);
    kit::Kit kit(kit::KitPlatform{fs, clock, env, console});
    TypedOnce line;
    kit.caller.LocalLogin = false;
    kit.caller.Security = data[0];
    kit.user.bytes[kit::usr::EXPERT] = (data[1] & 0x80) ? 'Y' : 'N';
    kit.user.bytes[kit::usr::PAGE_LENGTH] = 23;
    kit.port = &line;
    line.type(typed);

    kit::check_file_access(kit, FILES[data[1] % FILES.size()], "C:\\FSEC");
    if (kit.readbas.buffer != nullptr) std::abort();
    return 0;
}
