// TRConfig: the sysop's full-screen editor of the node configuration files, CATEGORY.DAT and
// the door files, in the current directory.
#include "editor/editor.h"
#include "platform/clock.h"
#include "platform/end_signals.h"
#include "platform/environment.h"
#include "platform/posix_file_system.h"
#include "platform/printer.h"
#include "platform/program_info.h"
#include "platform/runtime_error.h"
#include "platform/terminal_modes.h"
#include "toolkit/screen.h"
#include "toolkit/toolkit_tty.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace {

// Runs the editor from the command line to exit status and gives the terminal back on the way out.
// main answers the standard options first, opens the terminal, and only then installs the handlers
// that depend on it; the files, clock, printers and screen follow and go to RunEditor as one
// context. A normal end closes the terminal in main, while a run-time error closes it in
// close_terminal_and_report, which never returns.
constexpr trevanti::platform::ProgramInfo PROGRAM{
    "TRConfig", "Usage: TRConfig\n"
                "The sysop's full-screen editor of the menu's files in the current directory\n"
                "(the product directory): the nodes' TR<n>.CNF, CATEGORY.DAT and the door\n"
                "files; it arranges the categories and prints listings. It wants a terminal of\n"
                "80x25 or more.\n"
                "\n"
                "  --help     show this help and end\n"
                "  --version  show the version and end\n"
                "\n"
                "Environment: DOSDRIVES (the drive map), LPT1 (the printer PRN), TRMONO\n"
                "(monochrome screen), TERM. See TRConfig(1).\n"};

// The terminal goes back to normal before the run-time error report is written.
void close_terminal_and_report(void* terminal, int code, std::uint32_t site,
                               std::string_view what) {
    // The cast holds because main registers this handler with a ToolkitTty pointer; any other type
    // passed there would break it.
    static_cast<trevanti::toolkit::ToolkitTty*>(terminal)->close();
    std::fprintf(stderr, "%s\n", trevanti::platform::runtime_error_line(code, site, what).c_str());
    std::fflush(stderr);
    // _Exit runs no destructors and flushes no streams, so main's unique_ptr does not touch the
    // terminal again and the report has to be flushed beforehand.
    std::_Exit(code);
}

} // namespace

int main(int argc, char** argv) {
    using namespace trevanti;
    // Answered before the terminal is opened, so --help works even where the editor itself could
    // not run.
    if (const std::optional<int> answered = platform::program_standard_option(argc, argv, PROGRAM))
        return *answered;
    platform::ignore_write_signals();
    std::unique_ptr<toolkit::ToolkitTty> terminal = toolkit::ToolkitTty::open();
    if (!terminal) {
        // getenv gives null when TERM is unset, and null must not reach %s; the message then shows
        // an empty name.
        const char* term = std::getenv("TERM");
        if (platform::stdio_is_terminal())
            std::fprintf(stderr,
                         "TRConfig cannot use the terminal type \"%s\": set TERM to one it "
                         "knows, such as xterm or linux.\n",
                         term ? term : "");
        else
            std::fprintf(stderr, "TRConfig is a full-screen program: run it on a terminal.\n");
        return 1;
    }
    platform::install_fault_signals();
    // The handler only borrows the pointer: terminal stays the owner and must outlive every error
    // that can be reported.
    platform::set_runtime_error_handler(close_terminal_and_report, terminal.get());
    // Every save is finished before a signal ends the editor, and the edit under way is
    // dropped.
    terminal->set_end_line([](int signal) {
        return std::string("TRConfig ended by ") + platform::end_signal_name(signal) +
               ". The files are as last saved.";
    });
    platform::PosixFileSystem fs = platform::PosixFileSystem::from_environment();
    platform::SystemClock clock;
    const platform::ProcessEnvironment env;
    platform::SystemPrinters printers(env);
    toolkit::Screen screen(*terminal);
    editor::EditorContext ctx{screen, fs, clock, printers};
    editor::RunEditor(ctx);
    screen.show();
    // Closed here rather than left to the destructor, which would run only after the farewell had
    // been printed.
    terminal->close();
    std::printf("%s\n", editor::FAREWELL);
    return 0;
}
