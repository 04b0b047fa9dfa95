// TREVNTI: the door menu a caller meets on a node.
#include "kit/caller/caller_steps.h"
#include "kit/caller/drop_file_call.h"
#include "kit/caller/start.h"
#include "kit/core/kit.h"
#include "kit/terminal/serial_port.h"
#include "kit/terminal/terminal_steps.h"
#include "menu/menu.h"
#include "platform/clock.h"
#include "platform/environment.h"
#include "platform/master_environment.h"
#include "platform/posix_file_system.h"
#include "platform/printer.h"
#include "platform/program_info.h"
#include "platform/runtime_error.h"
#include "screen/local_console_tty.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace trevanti;

namespace {

constexpr platform::ProgramInfo PROGRAM{
    "TREVNTI", "Usage: TREVNTI CONFIG_FILE SYSTEM_DIR [LOCAL]\n"
               "       TREVNTI CONFIG_FILE DROP_FILE\n"
               "The door menu of a BBS node. The caller picks a category, then a door; the\n"
               "menu writes RUNDOOR.BAT (and the door's information file) and ends, so the\n"
               "node's door batch runs the door and starts the menu again.\n"
               "\n"
               "  CONFIG_FILE  the node's configuration file, TR<n>.CNF\n"
               "  SYSTEM_DIR   the node's PCBoard directory, as a drive path (C:\\PCB)\n"
               "  DROP_FILE    a Linux board's DOOR32.SYS or DOOR.SYS, instead of SYSTEM_DIR\n"
               "  LOCAL        a visit at the node's own screen, without the host's files\n"
               "  --help       show this help and end\n"
               "  --version    show the version and end\n"
               "\n"
               "Environment: DOSDRIVES (the drive map), COM1-COM8 (the caller's connection),\n"
               "LOCALTTY, RETRY_COUNT, PRODEBUG, CAPFILE, COMSPEC, LPT<n>, OVCRT, PCB.\n"
               "The node's batch starts it from the product directory under trshell.\n"
               "See TREVNTI(1).\n"};

// What early_runtime_error needs, handed to it through an untyped pointer. It holds references
// only, so the console and the environment must outlive it.
struct EarlyExit {
    screen::LocalConsole& console;
    const platform::Environment& env;
};

// Before the kit has started, a run-time error still gives the node's terminal back, and
// the commands stacked for this node go with the visit.
void early_runtime_error(void* context, int code, std::uint32_t site, std::string_view what) {
    const auto* early = static_cast<const EarlyExit*>(context);
    // Comes first, so that the terminal is back in its normal state before the error is reported.
    early->console.suspend();
    platform::SetMasterVariable(platform::FindMasterEnvironment(early->env), menu::STACK_VARIABLE,
                                "");
    // Removed before the error is raised again; otherwise runtime_error_at would call back into
    // this function.
    platform::clear_runtime_error_handler();
    platform::runtime_error_at(code, site, what);
}

// True when one of COM1 to COM8 is set to exactly "stdio": the caller is then reached through
// standard input and output, which the console has to know when it is opened.
bool stdio_is_callers_connection(const platform::Environment& env) {
    for (int n = 1; n <= 8; ++n)
        if (env.get("COM" + std::to_string(n)).value_or("") == "stdio") return true;
    return false;
}

} // namespace

int main(int argc, char** argv) {
    // Requests such as --help and --version end here, before a terminal or file is touched.
    if (const std::optional<int> answered = platform::program_standard_option(argc, argv, PROGRAM))
        return *answered;
    // The program's name is dropped, so args[0] is the configuration file.
    const std::vector<std::string> args(argv + 1, argv + argc);
    platform::ProcessEnvironment env;
    platform::PosixFileSystem files = platform::PosixFileSystem::from_environment();
    // A visit is short, and the board's directories stay where they are for it.
    files.hold_directories();
    // The caller's descriptor is looked at before the program opens any of its own.
    const kit::DropHandleCheck drop_handle = kit::check_drop_handle(files, args);
    platform::SystemClock clock;
    std::unique_ptr<screen::LocalConsole> console = screen::open_local_console(
        env, clock, stdio_is_callers_connection(env) || kit::drop_file_uses_stdio(files, args));
    // The error handler keeps a pointer to this object, so it lives in main, which lasts as long
    // as the program runs.
    EarlyExit early{*console, env};
    // Set only once the console exists, because the handler suspends it.
    platform::set_runtime_error_handler(early_runtime_error, &early);
    platform::SystemPrinters printers(env);
    // Built from the objects declared above; locals are destroyed in reverse order, so those
    // outlive the kit.
    kit::Kit kit(kit::KitPlatform{files, clock, env, *console, &printers});
    kit::connect_terminal(kit);
    kit::connect_caller(kit);
    kit.dos.clear_handle_names();
    kit::prepare_kit(kit, args);
    // Hands over the result taken at the top of main, since by now the program may have opened
    // descriptors of its own.
    kit.caller.drop_handle_at_start = drop_handle;
    kit::SerialPort port(kit);
    kit::install_serial_port(kit, port);
    menu::CommandStack stack(kit);
    // The constructor installs an end-of-program hook that captures this object's address, so menu
    // must neither move nor go out of scope before the program ends.
    menu::Menu menu(kit, stack);
    // Does not return: each way out of the visit ends the program from inside, so main needs no
    // exit code here.
    menu::MenuMain(menu, args);
}
