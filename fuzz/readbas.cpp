// The host text reader on arbitrary bytes: lines, clean lines, numbers and fields.
#include "kit/caller/readbas.h"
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
    if (size == 0) return 0;
    {
        std::ofstream out(scratch() + "/HOST.TXT", std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
    }
    platform::PosixFileSystem fs(platform::DriveMap::parse("C=" + scratch()));
    platform::TestClock clock;
    platform::TestEnvironment env;
    kit::HeadlessConsole console;
    kit::Kit kit(kit::KitPlatform{fs, clock, env, console});
    kit::openfile(kit, "C:\\HOST.TXT");
    if (!kit.readbas.opened) return 0;
    const std::uint8_t plan = data[0];
    for (int step = 0; step < 4096 && !kit::rb_at_end(kit); ++step) {
        std::string got;
        switch ((plan + step) % 6) {
        case 0:
            got = kit::rb_text(kit, 1 + (plan % 255));
            break;
        case 1:
            got = kit::rb_clean(kit, 255);
            break;
        case 2:
            kit::rb_flag(kit);
            break;
        case 3:
            kit::rb_int(kit);
            break;
        case 4:
            got = kit::rb_word(kit);
            break;
        case 5:
            kit::rb_number_field(kit);
            break;
        }
        if (got.size() > 255) std::abort();
    }
    kit::closefile(kit);
    return 0;
}
