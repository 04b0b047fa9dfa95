// The modem's part at the end of a call, with a fake modem on the far side of a
// pseudo-terminal.
#include "kit/core/memory.h"
#include "kit/terminal/serial_port.h"
#include "tests/kit/serial_fixture.h"

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace trevanti {
namespace {

using testing::LineKind;
using testing::SerialFixture;

constexpr char OFF_HOOK[] = "ATH1M0";

// Takes commands ended by CR; with answers on, it echoes each AT command and says OK, as a
// Hayes modem does, and ignores an empty command.
class FakeModem {
  public:
    FakeModem(int fd, bool answers) : fd_(fd), answers_(answers), thread_([this] { run(); }) {}
    ~FakeModem() {
        stop_ = true;
        thread_.join();
    }
    std::vector<std::string> commands() {
        std::lock_guard lock(m_);
        return commands_;
    }

  private:
    void run() {
        std::string pending;
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, 10) <= 0) continue;
            char buf[256];
            const ssize_t n = ::read(fd_, buf, sizeof buf);
            if (n <= 0) continue;
            pending.append(buf, static_cast<std::size_t>(n));
            for (std::size_t cr; (cr = pending.find('\r')) != std::string::npos;) {
                const std::string command = pending.substr(0, cr);
                pending.erase(0, cr + 1);
                {
                    std::lock_guard lock(m_);
                    commands_.push_back(command);
                }
                if (answers_ && command.starts_with("AT")) {
                    const std::string answer = command + "\r\r\nOK\r\n";
                    if (::write(fd_, answer.data(), answer.size()) < 0) return;
                }
            }
        }
    }

    int fd_;
    bool answers_;
    std::atomic<bool> stop_{false};
    std::mutex m_;
    std::vector<std::string> commands_;
    std::thread thread_;
};

class SerialModemTest : public SerialFixture, public ::testing::WithParamInterface<bool> {
  protected:
    kit::Kit& with_modem(bool moved_time) {
        kit::Kit& kit = connect(LineKind::Pty, GetParam(), moved_time);
        kit::savestr(kit, kit.board.off_hook_command, OFF_HOOK);
        kit.seams.open_port();
        console.clear_written();
        return kit;
    }
};

TEST_P(SerialModemTest, OffHookCommandIsSentAndTheModemsOkEndsIt) {
    kit::Kit& kit = with_modem(false);
    FakeModem modem(caller->fd, true);
    kit.seams.take_off_hook();
    EXPECT_EQ(modem.commands(), (std::vector<std::string>{"", OFF_HOOK}));
    EXPECT_EQ(console.written(), "Going Off-Hook ...OK \r\n");
    // The response line went through the command buffers.
    EXPECT_EQ(kit.term.command_line, "OK");
}

TEST_P(SerialModemTest, SilentModemGetsSixAttempts) {
    kit::Kit& kit = with_modem(true);
    FakeModem modem(caller->fd, false);
    kit.seams.take_off_hook();
    std::vector<std::string> expected;
    for (int i = 0; i < 6; ++i) {
        expected.push_back("");
        expected.push_back(OFF_HOOK);
    }
    EXPECT_TRUE(testing::eventually([&] { return modem.commands().size() >= expected.size(); }));
    EXPECT_EQ(modem.commands(), expected);
    EXPECT_EQ(console.written(), "Going Off-Hook ...      \r\n");
    // Each attempt drops DTR for half a second while the carrier is there, and listens.
    EXPECT_GE(test_clock.slept_ms(), 6u * 700u);
}

// A response gets a whole second, even when the clock's second is about to turn over.
TEST_P(SerialModemTest, ResponseWaitIsAFullSecond) {
    with_modem(true);
    FakeModem modem(caller->fd, false);
    test_clock.set(platform::LocalTime{2026, 12, 22, 9, 5, 7, 99, 2});
    const std::uint64_t start = test_clock.monotonic_ms();
    EXPECT_EQ(port().read_response_line(), "");
    EXPECT_GE(test_clock.monotonic_ms() - start, 1000u);
}

// Within its second a modem may say more than one line ("RING", then the answer): the last one
// is the response.
TEST_P(SerialModemTest, TheResponseIsTheLastLineOfTheSecond) {
    with_modem(false);
    caller->write("RING\r\nX\r\nNO CARRIER\r\nOK\r\npartial");
    EXPECT_EQ(port().read_response_line(), "OK");
}

TEST_P(SerialModemTest, NothingForALocalLogin) {
    kit::Kit& kit = connect(LineKind::Pty, GetParam());
    kit.seams.open_port();
    kit.caller.LocalLogin = true;
    console.clear_written();
    FakeModem modem(caller->fd, true);
    kit.seams.take_off_hook();
    EXPECT_EQ(console.written(), "");
}

INSTANTIATE_TEST_SUITE_P(Serial, SerialModemTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "Interrupt" : "Bios";
                         });

} // namespace
} // namespace trevanti
