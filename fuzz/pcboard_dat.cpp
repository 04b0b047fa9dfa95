// A host configuration of arbitrary bytes loads without fault: the port stays 0 to 8, the
// reader is closed afterwards, and every text fits its field.
#include "kit/caller/host_files.h"
#include "kit/kit.h"
#include "kit/terminal/headless_console.h"
#include "platform/clock.h"
#include "platform/environment.h"
#include "platform/posix_file_system.h"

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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    {
        std::ofstream out(scratch() + "/PCBOARD.DAT", std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    platform::PosixFileSystem fs(platform::DriveMap::parse("C=" + scratch()));
    platform::TestClock clock;
    platform::TestEnvironment env;
    kit::HeadlessConsole console(false);
    kit::Kit kit(kit::KitPlatform{fs, clock, env, console});
    kit.caller.SystemDir = "C:";
    kit::load_pcboard_dat(kit);

    if (kit.readbas.buffer != nullptr) std::abort();
    if (kit.caller.ComPort < 0 || kit.caller.ComPort > 8) std::abort();
    const kit::BoardSettings& b = kit.board;
    if (b.version_line.size() > 255 || b.serial_port.size() > 255) std::abort();
    if (b.name_extension.size() > 4) std::abort();
    if (b.default_colour.size() > 10 || b.default_intensity.size() > 4) std::abort();
    if (b.event_time.size() > 7) std::abort();
    if (b.users_path.view().size() > 254 || b.function_keys[9].view().size() > 254) std::abort();
    return 0;
}
