#include "kit/terminal/dos_shell.h"

#include "kit/core/call_log.h"
#include "kit/core/kit.h"
#include "kit/terminal/line_input.h"
#include "kit/terminal/output.h"
#include "platform/command_processor.h"
#include "screen/local_screen.h"

#include <string>

namespace trevanti::kit {

namespace {

constexpr std::string_view DEFAULT_SHELL = "/bin/sh";

// COMSPEC, else SHELL, else the system's shell; a DOS path is found on the drive map.
std::string command_processor(Kit& kit) {
    std::string program(kit.caller.comspec.view());
    if (program.size() >= 2 && program[1] == ':') return kit.os.files.native_path(program);
    if (program.empty()) program = kit.os.env.get("SHELL").value_or("");
    if (program.empty()) program = DEFAULT_SHELL;
    return program;
}

} // namespace

void dos_shell(Kit& kit) {
    screen::LocalScreen& screen = kit.os.console.screen();
    screen.full_window();
    screen.clear_window();
    out_newline(kit);
    out_newline(kit);
    show_and_log(kit, "Sysop exited to DOS at @SYSTIME@", true);
    if (kit.port) kit.port->drain();
    kit.os.console.write("\r\nType EXIT to return to " + kit.caller.ProgramName.str() + "\r\n");
    // The caller's line stays open meanwhile; what the caller types waits in its queue.
    const std::string directory = kit.os.files.native_path(kit.caller.StartDir.view());
    kit.os.console.suspend();
    // The full-screen console went with the terminal's alternate screen: the sysop reads why
    // on the normal one while the command processor runs.
    kit.os.console.write_given_back(kit.expand("\r\nSysop exited to DOS at @SYSTIME@\r\n") +
                                    "Type EXIT to return to " + kit.caller.ProgramName.str() +
                                    "\r\n");
    // A shell that cannot be started gives the console back at once.
    platform::run_command_processor(command_processor(kit), directory, kit.os.console.wait_fd());
    kit.os.console.resume();
    // The shell ran as a process of its own, so the door is still in its start directory.
    screen.clear_window();
    kit.term.line_count = PAGE_START;
    out_newline(kit);
    out_newline(kit);
    show_and_log(kit, "Sysop back from DOS at @SYSTIME@", true);
    out_newline(kit);
    force_redisplay(kit);
}

} // namespace trevanti::kit
