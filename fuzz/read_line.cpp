// The line editor on whatever a caller may type: the line never outgrows its field.
#include "fuzz/fuzz_support.h"
#include "kit/terminal/command_words.h"
#include "kit/terminal/line_input.h"

#include <cstdint>
#include <cstdlib>
#include <string>

using namespace trevanti;

// The first byte's low three bits switch graphics, pass_all_chars and read_line's last argument;
// the bytes from the third on are the typed keys.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    fuzzing::FuzzKit fuzz;
    kit::Kit& kit = fuzz.kit;
    fuzzing::TypedOnce line;
    kit.caller.LocalLogin = false;
    kit.caller.AnsiGraphics = data[0] & 1;
    kit.board.pass_all_chars = data[0] & 2;
    kit.port = &line;
    // The remainder keeps the width within 1 to 255: 0 gives 1, 254 gives 255 and 255 wraps to 1.
    const std::size_t max = 1 + data[1] % 255;
    line.type(std::string_view(reinterpret_cast<const char*>(data + 2), size - 2));
    std::string s;
    kit::read_line(kit, s, max, (data[0] & 4) == 0);
    if (s.size() > max && s != "\xE3") std::abort();
    kit::next_command(kit);
    return 0;
}
