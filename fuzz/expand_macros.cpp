// Macro expansion on any text and any caller data: the result never outgrows 255 and every
// expansion ends.
#include "fuzz/fuzz_support.h"
#include "kit/core/memory.h"
#include "kit/terminal/macros.h"
#include "kit/terminal/output.h"
#include "tests/support/memory_connection.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

using namespace trevanti;

namespace {

// The input is fields split at a zero byte: switches (with host record bytes), full name,
// first name, the three message texts, the start directory, the sysop's name; whatever
// follows is the text.
std::string_view next_field(std::string_view& rest) {
    const std::size_t end = rest.find('\0');
    std::string_view field = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    return field;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    const std::string_view switches = next_field(rest);
    const auto bit = [&](std::size_t i) {
        return !switches.empty() && (static_cast<unsigned char>(switches[0]) >> i & 1);
    };

    fuzzing::FuzzKit fuzz;
    kit::Kit& kit = fuzz.kit;
    testing::MemoryConnection line;
    // Every pause returns at once: the call is over.
    kit.caller.CallEnded = true;
    kit.caller.AnsiGraphics = bit(0);
    kit.caller.capture_on = bit(1);
    if (bit(2)) {
        kit.caller.LocalLogin = false;
        kit.port = &line;
    }
    if (switches.size() > 1) kit.pcboard_sys.bytes[kit::sys::LANGUAGE] = switches[1];
    if (switches.size() > 2) kit.user.bytes[kit::usr::SHOWN_CONFERENCE] = switches[2];
    // The rest of the switches overwrite the host records from their first byte on.
    for (std::size_t i = 3; i < switches.size(); ++i) {
        const std::size_t at = i - 3;
        const auto byte = static_cast<std::uint8_t>(switches[i]);
        if (at < kit::PcboardSys::SIZE)
            kit.pcboard_sys.bytes[at] = byte;
        else if (at - kit::PcboardSys::SIZE < kit::UserRecord::SIZE)
            kit.user.bytes[at - kit::PcboardSys::SIZE] = byte;
    }

    kit.caller.FullName = next_field(rest);
    kit.caller.FirstName = next_field(rest);
    kit.params.text2 = next_field(rest);
    kit.params.text3 = next_field(rest);
    kit.params.text4 = next_field(rest);
    kit.caller.StartDir = next_field(rest);
    kit::savestr(kit, kit.board.sysop_name, next_field(rest));

    const std::string expanded = kit::expand_macros(kit, rest);
    if (expanded.size() > 255) std::abort();
    kit::out_macro_line(kit, rest);
    if (kit.term.current_line.size() > 255) std::abort();
    return 0;
}
