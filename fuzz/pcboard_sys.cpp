// A caller record of arbitrary bytes: the values worked out from it stay within their
// fields, and saving it gives back every byte (or the kept flags and blanks).
#include "fuzz/fuzz_support.h"
#include "kit/caller/host_files.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace trevanti;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < kit::PcboardSys::SIZE) return 0;
    const std::string path = fuzzing::scratch_file("PCBOARD.SYS");
    const std::string image(reinterpret_cast<const char*>(data), kit::PcboardSys::SIZE);
    const bool blank = size > kit::PcboardSys::SIZE && (data[kit::PcboardSys::SIZE] & 1);
    fuzzing::write_file(path, image);
    fuzzing::FuzzKit fuzz;
    kit::Kit& kit = fuzz.kit;
    kit.caller.SystemDir = "C:\\";

    std::memcpy(kit.pcboard_sys.bytes.data(), data, kit::PcboardSys::SIZE);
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
    const std::string saved = fuzzing::read_file(path);
    const std::string expected =
        blank ? image.substr(0, 9) + std::string(kit::PcboardSys::SIZE - 9, ' ') : image;
    if (saved != expected) std::abort();
    return 0;
}
