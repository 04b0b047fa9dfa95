// The kit's output on real lines: what the caller receives through the output path with both
// drivers, which hand it to the line in batches.
#include "kit/terminal/key_wait.h"
#include "kit/terminal/output.h"
#include "tests/kit/serial_fixture.h"

#include <atomic>
#include <thread>
#include <tuple>

namespace trevanti {
namespace {

using testing::LineKind;
using testing::SerialFixture;
using namespace std::chrono_literals;

using DriverLine = std::tuple<bool, LineKind>; // interrupt driver?, line

class SerialOutput : public SerialFixture, public ::testing::WithParamInterface<DriverLine> {
  protected:
    kit::Kit& start() {
        kit::Kit& kit = online(std::get<1>(GetParam()), std::get<0>(GetParam()));
        // The node's screen is not what these tests look at.
        kit.pcboard_sys.set_flag(kit::sys::DISPLAY, false);
        return kit;
    }
};

// Lines of every length, and a long line that goes out in pieces without a line end.
std::string numbered_lines(int n) {
    std::string all;
    for (int i = 0; i < n; ++i)
        all += std::to_string(i) + std::string(static_cast<std::size_t>(i % 97), '.') + "\r\n";
    return all;
}

TEST_P(SerialOutput, LinesArriveWholeAndInOrder) {
    kit::Kit& kit = start();
    const int lines = 3000;
    std::thread main_flow([&] {
        for (int i = 0; i < lines; ++i)
            kit::out_line(kit,
                          std::to_string(i) + std::string(static_cast<std::size_t>(i % 97), '.'));
        kit::out_text(kit, "end");
        port().wait_transmit_empty();
    });
    const std::string expected = numbered_lines(lines) + "end";
    const std::string got = caller->read_n(expected.size(), 20000ms);
    main_flow.join();
    EXPECT_EQ(got.size(), expected.size());
    EXPECT_TRUE(got == expected) << "output changed on the way";
}

// The caller answers only what it has seen: a prompt left without a line end must reach the
// line before the kit waits for the key.
TEST_P(SerialOutput, APromptWithoutALineEndArrivesBeforeTheKeyWait) {
    kit::Kit& kit = start();
    std::atomic<int> key{-1};
    std::thread main_flow([&] {
        kit::out_line(kit, "Main Menu");
        kit::out_text(kit, "Your choice? ");
        key = kit::get_key(kit);
    });
    const std::string got = caller->read_until(
        [](const std::string& s) { return s.find("Your choice? ") != std::string::npos; });
    caller->write("y");
    main_flow.join();
    EXPECT_EQ(got, "Main Menu\r\nYour choice? ");
    EXPECT_EQ(key.load(), 'y');
}

INSTANTIATE_TEST_SUITE_P(Serial, SerialOutput,
                         ::testing::Combine(::testing::Bool(),
                                            ::testing::Values(LineKind::Pty, LineKind::Socket)),
                         [](const ::testing::TestParamInfo<DriverLine>& info) {
                             return std::string(std::get<0>(info.param) ? "Interrupt" : "Bios") +
                                    testing::line_name(std::get<1>(info.param));
                         });

} // namespace
} // namespace trevanti
