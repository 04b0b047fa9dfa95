// A host configuration of arbitrary bytes loads without fault: the port stays 0 to 8, the
// reader is closed afterwards, and every text fits its field.
#include "fuzz/fuzz_support.h"
#include "kit/caller/host_files.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

using namespace trevanti;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzing::write_file(fuzzing::scratch_file("PCBOARD.DAT"),
                        std::string_view(reinterpret_cast<const char*>(data), size));
    fuzzing::FuzzKit fuzz;
    kit::Kit& kit = fuzz.kit;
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
