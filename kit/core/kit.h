// The one context of a kit run: the platform it stands on and every record of the visit.
// main() builds one and passes it down; a test builds a fresh one.
#pragma once

#include "kit/core/caller_state.h"
#include "kit/core/connection.h"
#include "kit/core/dos_file.h"
#include "kit/core/host_images.h"
#include "kit/core/kit_text.h"
#include "kit/core/message_params.h"
#include "kit/core/readbas.h"
#include "kit/core/sides.h"
#include "kit/core/terminal_state.h"
#include "kit/core/trevanti_ini.h"
#include "platform/clock.h"
#include "platform/environment.h"
#include "platform/file_system.h"
#include "platform/printer.h"
#include "platform/process_exit.h"
#include "screen/local_console.h"

#include <cstdint>

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace trevanti::kit {

struct KitPlatform {
    platform::FileSystem& files;
    platform::Clock& clock;
    const platform::Environment& env;
    screen::LocalConsole& console;
    platform::Printers* printers = nullptr; // none: every print fails like a printer off line
    platform::ProcessExit* process_exit = nullptr; // none: the process really ends
};

// Steps of the kit that belong to the serial port. Until one is connected, the step it
// stands for is left out.
struct KitSeams {
    std::function<void()> close_port;
    std::function<std::string()> open_port; // "" or why the port could not be opened
    std::function<void()> hang_up;
    std::function<void()> take_off_hook;
    // The program's own step on every way out, before the port is released.
    std::function<void()> before_end;
};

// The sysop's console for the run: the status area at the bottom of the node's screen, the
// chat, and what the console keys have done to the call.
struct ConsoleState {
    std::uint8_t status_mode = 0;   // the mode the status area was last drawn in, 0 to 3
    std::uint16_t areas_offset = 0; // first conference of the areas line, in steps of 70
    char activity_code = '0';
    bool chat_active = false;
    bool chat_requests_on = true; // other nodes' chat requests are still announced
    std::int32_t last_request_check = 0;
    // The lock-out or disconnect key ended the call: the way out must close it properly.
    bool ended_by_sysop = false;
    // When output last looked at the node's keyboard; it looks on a time basis, not per write.
    std::uint64_t keyboard_looked_ms = 0;
    bool keyboard_looked = false;
};

class Kit {
  public:
    explicit Kit(KitPlatform platform);
    Kit(const Kit&) = delete;
    Kit& operator=(const Kit&) = delete;

    KitPlatform os;
    DosFiles dos;
    CallerState caller;
    PcboardSys pcboard_sys;
    UserRecord user;
    BoardSettings board;
    TrevantiSettings settings; // TREVANTI.INI for this node
    MessageParams params;
    TerminalState term;
    ReadBas readbas;
    KitText capture;    // the debug capture file, open while caller.capture_on
    KitText input_file; // read in place of the keyboard while term.input_file_on
    // RUNDOOR.BAT of a launch, until the closing puts it in place (launch_files.h).
    KitText handoff;
    Connection* port = nullptr; // the caller's connection; none for a call at the node
    // Between the port and the kit when the caller's terminal speaks UTF-8.
    std::unique_ptr<Connection> translation;
    ConsoleState sysop;
    KitSeams seams;
    TerminalSteps terminal;  // what the core and the caller side ask of the terminal side
    CallerSteps caller_side; // what the terminal side asks of the caller side

    // Writes a line to the node's screen.
    void local_line(std::string_view text);
    // Expands a text the way kit messages are expanded.
    std::string expand(std::string_view text);
    // Closes the capture file (if open) and turns capture off.
    void close_capture();
    // How the process ends (end_program is the only caller).
    platform::ProcessExit& exit() {
        return os.process_exit != nullptr ? *os.process_exit : platform::system_exit();
    }
};

} // namespace trevanti::kit
