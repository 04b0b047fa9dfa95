// A file-security list of arbitrary bytes, and whatever the caller types at its password
// prompt: the check always ends and closes the list.
#include "kit/caller/file_security.h"
#include "fuzz/fuzz_support.h"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <string_view>

using namespace trevanti;

namespace {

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
    fuzzing::write_file(fuzzing::scratch_file("FSEC"), list);
    fuzzing::FuzzKit fuzz;
    kit::Kit& kit = fuzz.kit;
    fuzzing::TypedOnce line;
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
