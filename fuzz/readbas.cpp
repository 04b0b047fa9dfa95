// The host text reader on arbitrary bytes: lines, clean lines, numbers and fields.
#include "kit/core/readbas.h"
#include "fuzz/fuzz_support.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

using namespace trevanti;

// The first byte is the plan and the rest becomes the file, so a single byte of input gives an
// empty HOST.TXT.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    fuzzing::write_file(fuzzing::scratch_file("HOST.TXT"),
                        std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
    fuzzing::FuzzKit fuzz;
    kit::Kit& kit = fuzz.kit;
    kit::openfile(kit, "C:\\HOST.TXT");
    if (!kit.readbas.opened) return 0;
    const std::uint8_t plan = data[0];
    // The step limit ends the loop even when a reader takes nothing from the file.
    for (int step = 0; step < 4096 && !kit::rb_at_end(kit); ++step) {
        std::string got;
        // The plan sets where the cycle of six readers starts: plan 4 gives rb_word,
        // rb_number_field, then rb_text with width 5.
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
        // The readers that return no text leave got empty, so they pass here.
        if (got.size() > 255) std::abort();
    }
    kit::closefile(kit);
    return 0;
}
