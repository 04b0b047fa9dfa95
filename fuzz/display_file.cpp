// Any bytes as a display file, shown to a caller who answers "More:" prompts from the
// input: the display always ends, gives its block back and leaves no Ctrl-K state behind.
#include "kit/terminal/display_file.h"
#include "fuzz/fuzz_support.h"
#include "tests/support/memory_connection.h"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <string_view>

using namespace trevanti;

namespace {

// Pools in whole paragraphs, as DOS gives them; 0 stands for no limit of our own.
constexpr std::array<std::uint32_t, 4> POOLS = {0, 16, 64, 160};

// The caller stays on the line until a prompt waits for a key that never comes.
class AnswersThenHangUp : public testing::MemoryConnection {
  public:
    bool has_byte() override {
        const bool waiting = MemoryConnection::has_byte();
        if (!waiting) starved_ = true;
        return waiting;
    }
    bool carrier() override { return !starved_; }

  private:
    bool starved_ = false;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::uint8_t flags = data[0];
    const std::string_view rest(reinterpret_cast<const char*>(data + 2), size - 2);
    const std::string_view answers = rest.substr(0, data[1] % 16);
    const std::string_view screen = rest.substr(answers.size());
    fuzzing::write_file(fuzzing::scratch_file("SCREEN"), screen);

    fuzzing::FuzzKit fuzz;
    kit::Kit& kit = fuzz.kit;
    AnswersThenHangUp line;
    kit.caller.LocalLogin = false;
    kit.caller.RunMode = 'R'; // no time limit on a record the fuzzer never filled
    kit.caller.AnsiGraphics = flags & 1;
    kit.caller.Security = 20;
    kit.user.bytes[kit::usr::PAGE_LENGTH] = static_cast<std::uint8_t>(6 + ((flags >> 4) & 7));
    const std::uint32_t pool = POOLS[(flags >> 2) & 3];
    if (pool != 0) kit.dos.set_memory_pool(pool);
    kit.port = &line;
    line.type(answers);

    kit::display_file(kit, "C:\\SCREEN",
                      (flags & 2) ? kit::DISPLAY_COMMENTED : kit::DISPLAY_SCREEN);
    if (pool != 0 && kit.dos.dos_maxavail() != pool) std::abort();
    if (kit.term.line_count.output_aborted()) std::abort();
    return 0;
}
