// A caller record of arbitrary bytes: the values worked out from it stay within their
// fields, and saving it gives back every byte (or the kept flags and blanks).
#include "kit/caller/host_files.h"
#include "kit/kit.h"
#include "kit/terminal/headless_console.h"
#include "platform/clock.h"
#include "platform/environment.h"
#include "platform/posix_file_system.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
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

std::string read_back(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < kit::PcboardSys::size) return 0;
    const std::string path = scratch() + "/PCBOARD.SYS";
    const std::string image(reinterpret_cast<const char*>(data), kit::PcboardSys::size);
    const bool blank = size > kit::PcboardSys::size && (data[kit::PcboardSys::size] & 1);
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(image.data(), static_cast<std::streamsize>(image.size()));
    }
    platform::PosixFileSystem fs(platform::DriveMap::parse("C=" + scratch()));
    platform::TestClock clock;
    platform::TestEnvironment env;
    kit::HeadlessConsole console(false);
    kit::Kit kit(kit::KitPlatform{fs, clock, env, console});
    kit.caller.SystemDir = "C:\\";

    std::memcpy(kit.pcboard_sys.bytes.data(), data, kit::PcboardSys::size);
    // Nobody logged in ends the program; only a record with a caller goes through the loader.
    if (kit::nobody_logged_in(kit.pcboard_sys))
        kit::derive_from_pcboard_sys(kit);
    else
        kit::load_pcboard_sys(kit);
    if (kit.caller.LocalLogin != (data[kit::sys::CONNECT_SPEED] == 'L')) std::abort();
    if (kit.caller.AnsiGraphics && kit.caller.SevenBit) std::abort();
    for (std::string_view s : {kit.caller.BaudText.view(), kit.caller.FirstName.view(),
                               kit.caller.FullName.view(), kit.caller.Language.view()})
        if (!s.empty() && static_cast<unsigned char>(s.back()) <= 32) std::abort();

    kit::save_pcboard_sys(kit, blank);
    const std::string saved = read_back(path);
    const std::string expected =
        blank ? image.substr(0, 9) + std::string(kit::PcboardSys::size - 9, ' ') : image;
    if (saved != expected) std::abort();
    return 0;
}
