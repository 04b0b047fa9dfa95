// A small program on the kit for the connection tests: a caller online on COM1 as the
// environment names it, a greeting through the kit's output, then every key the kit's input
// gets reported as its code, one a line, on the descriptor given, until "q" or the carrier
// is gone.
//
//   serial_probe interrupt|bios REPORT_FD
#include "kit/caller/caller_steps.h"
#include "kit/core/clock_time.h"
#include "kit/core/kit.h"
#include "kit/terminal/key_wait.h"
#include "kit/terminal/output.h"
#include "kit/terminal/serial_port.h"
#include "kit/terminal/terminal_steps.h"
#include "platform/clock.h"
#include "platform/environment.h"
#include "platform/posix_file_system.h"
#include "platform/runtime_error.h"
#include "screen/headless_console.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

using namespace trevanti;

// The greeting; its 0xFF bytes must reach the caller as they are.
constexpr char GREETING[] = "Welcome \xFF to \xFE\xFF the door";

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: serial_probe interrupt|bios REPORT_FD\n");
        return 2;
    }
    const bool interrupt = std::string(argv[1]) == "interrupt";
    const int report = std::atoi(argv[2]);
    platform::install_call_signals();

    platform::ProcessEnvironment env;
    platform::PosixFileSystem files = platform::PosixFileSystem::from_environment();
    platform::SystemClock clock;
    screen::HeadlessConsole console(false);
    kit::Kit kit(kit::KitPlatform{files, clock, env, console});
    kit::connect_terminal(kit);
    kit::connect_caller(kit);
    kit.caller.LocalLogin = false;
    kit.caller.ComPort = 1;
    kit.caller.use_bios = !interrupt;
    kit.board.keyboard_timeout = 1;
    kit.pcboard_sys.set_word(kit::sys::ALLOWED, 120);
    kit.pcboard_sys.set_word(kit::sys::LOGON_MINUTE,
                             static_cast<std::uint16_t>(kit::minute_of_day(kit)));

    kit::SerialPort port(kit);
    kit::install_serial_port(kit, port);
    kit.seams.open_port();
    kit::out_line(kit, GREETING);

    for (;;) {
        const std::uint8_t key = kit::get_key(kit);
        const std::string line = std::to_string(key) + "\n";
        if (::write(report, line.data(), line.size()) < 0) break;
        if (key == 'q' || key == kit::KEY_CARRIER_LOST) break;
        // As the line editor does, the next wait starts a fresh page after an abort.
        if (key == kit::KEY_ABORT) kit.term.line_count = kit::PAGE_START;
    }
    kit.seams.close_port();
    return 0;
}
