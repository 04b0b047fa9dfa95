// Every way out of the program takes the one end: the caller's line is put back in the mode
// it had, the node's terminal is given back, and only then does the sysop read on standard
// error why the program stopped.
#include "kit/caller/caller_steps.h"
#include "kit/caller/closing.h"
#include "kit/caller/fatal.h"
#include "kit/caller/start.h"
#include "kit/core/program_end.h"
#include "kit/terminal/key_wait.h"
#include "kit/terminal/terminal_steps.h"
#include "platform/runtime_error.h"
#include "tests/kit/host_fixture.h"
#include "tests/kit/serial_fixture.h"

#include <gmock/gmock.h>

#include <functional>

#include <termios.h>
#include <unistd.h>

namespace trevanti {
namespace {

using namespace testing::host;

// The node's terminal: it notes on standard error when it is given back.
class ReturningConsole : public testing::RecordingConsole {
  public:
    void suspend() override {
        std::fputs("<terminal given back>", stderr);
        std::fflush(stderr);
    }
};

bool same_mode(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::equal(std::begin(a.c_cc), std::end(a.c_cc), b.c_cc);
}

// A caller online on COM2, a pseudo-terminal, through the interrupt driver.
class WayOutTest : public testing::KitFixture {
  protected:
    WayOutTest() : line(testing::LineKind::Pty) {
        kit::PcboardSys sys = caller_record({});
        sys.set_word(kit::sys::LOGON_MINUTE, 9 * 60);
        sys.set_text(kit::sys::LOGON_TIME, "09:00");
        sys.set_word(kit::sys::ALLOWED, 60);
        dir.write("PCB/PCBOARD.SYS", bytes_of(sys));
        std::vector<std::string> lines = board_lines(150);
        lines[112 - 1] = " 0";
        dir.write("PCB/PCBOARD.DAT", joined(lines));
        std::string users;
        for (unsigned n = 1; n <= 3; ++n) users += bytes_of(user_record(n, 21, "000000", 5));
        dir.write("PCB/MAIN/USERS", users);
        dir.write("TREV/TR1.CNF", "INTERRUPT\r\nTHE BOARD\r\n");
        if (chdir(dir.file("TREV").c_str()) != 0) std::abort();
        env.set("COM2", line.com);
    }
    ~WayOutTest() override {
        kit::remove_exit_hook();
        port_.reset();
    }

    // The call started as TREVNTI starts it, the port open.
    kit::Kit& online() {
        port_.reset(); // the port of an earlier call goes first: it refers to its kit
        kit_ = std::make_unique<kit::Kit>(
            kit::KitPlatform{files, clock, env, terminal, nullptr, &test_exit});
        kit::connect_terminal(*kit_);
        kit::connect_caller(*kit_);
        port_ = std::make_unique<kit::SerialPort>(*kit_);
        kit::install_serial_port(*kit_, *port_);
        const std::vector<std::string> args{"TR1.CNF", "C:\\PCB"};
        kit::prepare_kit(*kit_, args);
        kit::start_call(*kit_, args);
        return *kit_;
    }
    termios mode() const {
        termios t{};
        EXPECT_EQ(tcgetattr(line.kit_fd, &t), 0);
        return t;
    }

    testing::CallerEnd line;
    ReturningConsole terminal;

  private:
    std::unique_ptr<kit::Kit> kit_;
    std::unique_ptr<kit::SerialPort> port_;
};

TEST_F(WayOutTest, EveryWayOutPutsTheLineBackAndTellsWhyAfterTheTerminal) {
    const struct Case {
        const char* name;
        std::function<void(kit::Kit&)> way_out;
        int code;
        const char* told; // what standard error holds after the terminal is given back
    } cases[] = {
        {"closing", [](kit::Kit& k) { kit::close_call(k); }, 0, ""},
        {"plain end", [](kit::Kit& k) { kit::end_program(k, 0); }, 0, ""},
        {"fatal error", [](kit::Kit& k) { kit::fatal_error(k, "The sky fell"); }, 99,
         "Fatal error: 12-22-26 09:05 \\(2\\) MARY JONES in .*\n Error: The sky fell\n"},
        {"run-time error",
         [](kit::Kit&) { platform::runtime_error_at(100, 0x12345678u, "X.DAT: Disk read error"); },
         99, "Fatal error: .*\n Runtime error: 100 PC=1234:5678: X.DAT: Disk read error\n"},
        {"memory", [](kit::Kit& k) { k.dos.set_memory_pool(64), k.dos.dos_getmem(4096); }, 99,
         "dos_getmem: Can't allocate 4096 bytes.\r\nLargest available block is 64 bytes.\n"},
    };
    for (const Case& c : cases) {
        const termios before = mode();
        kit::Kit& kit = online();
        ASSERT_FALSE(same_mode(mode(), before)) << c.name << ": the port did not take the line";
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(testing::exit_code_of([&] { c.way_out(kit); }), c.code) << c.name;
        const std::string told = ::testing::internal::GetCapturedStderr();
        EXPECT_TRUE(same_mode(mode(), before)) << c.name;
        EXPECT_THAT(told, ::testing::MatchesRegex(std::string(".*<terminal given back>") + c.told))
            << c.name;
    }
}

// A host such as socat ends the moment the caller's line goes, and the sysop's shell keeps
// the mode the terminal has then: the terminal goes back first, on a hang-up by the kit and
// on a line the caller dropped alike.
TEST_F(WayOutTest, TheTerminalGoesBackBeforeTheKitLetsTheLineGo) {
    kit::Kit& kit = online();
    kit.caller.CallEnded = true; // the caller's G, a time limit, the sysop's key, a signal
    const std::function<void()> hang_up = kit.seams.hang_up;
    kit.seams.hang_up = [hang_up] {
        std::fputs("<line let go>", stderr);
        hang_up();
    };
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(testing::exit_code_of([&] { kit::close_call(kit); }), 0);
    EXPECT_THAT(::testing::internal::GetCapturedStderr(),
                ::testing::MatchesRegex("<terminal given back>.*<line let go>.*"));
}

TEST_F(WayOutTest, TheTerminalGoesBackAsSoonAsTheCallerHasDroppedTheLine) {
    kit::Kit& dropped = online();
    line.hang_up();
    // The port's thread finds the line gone on its own.
    for (int tries = 0; tries < 500 && dropped.port->carrier(); ++tries) ::usleep(10000);
    ASSERT_FALSE(dropped.port->carrier());
    terminal.mirror = true; // the node's screen in the same stream, in order
    ::testing::internal::CaptureStderr();
    kit::check_carrier(dropped); // before its pause and its "Carrier Lost"
    EXPECT_THAT(::testing::internal::GetCapturedStderr(),
                ::testing::MatchesRegex("<terminal given back>.*Carrier Lost.*"));
    EXPECT_TRUE(dropped.caller.CallEnded);
}

} // namespace
} // namespace trevanti
