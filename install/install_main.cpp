// install: sets up the nodes of a new system, from the product directory.
#include "install/installer.h"
#include "platform/end_signals.h"
#include "platform/posix_file_system.h"
#include "platform/program_info.h"
#include "platform/runtime_error.h"
#include "toolkit/screen.h"
#include "toolkit/toolkit_tty.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

using namespace trevanti;

namespace {

constexpr platform::ProgramInfo PROGRAM{
    "install", "Usage: install\n"
               "Sets up the nodes of a new system: it asks for the board's name, the product\n"
               "directory, the number of nodes and each node's PCBoard directory and board\n"
               "batch, then writes TR<n>.CNF per node into the current directory and each\n"
               "node's door batch TREVNTI into its PCBoard directory. Run it from the product\n"
               "directory, on a terminal of 80x25 or more; it is never put on PATH.\n"
               "\n"
               "  --help     show this help and end\n"
               "  --version  show the version and end\n"
               "\n"
               "Environment: DOSDRIVES (the drive map; it must hold the product directory and\n"
               "the nodes' directories), TRMONO (monochrome screen), TERM.\n"
               "See trevanti-install(1).\n"};

// A run-time error gives the terminal back before its report is written.
void close_terminal_first(void* terminal, int code, std::uint32_t site, std::string_view what) {
    static_cast<toolkit::ToolkitTty*>(terminal)->close();
    platform::clear_runtime_error_handler();
    platform::runtime_error_at(code, site, what);
}

} // namespace

int main(int argc, char** argv) {
    if (const std::optional<int> answered = platform::program_standard_option(argc, argv, PROGRAM))
        return *answered;
    platform::install_fault_signals();
    platform::PosixFileSystem files = platform::PosixFileSystem::from_environment();
    if (const std::string refused = installer::CannotWriteHere(files); !refused.empty()) {
        std::fprintf(stderr, "%s\n", refused.c_str());
        return installer::CANNOT_WRITE_EXIT;
    }
    std::unique_ptr<toolkit::ToolkitTty> terminal = toolkit::ToolkitTty::open();
    if (!terminal) {
        std::fprintf(stderr, "install: standard input and output must be a terminal\n");
        return 1;
    }
    platform::set_runtime_error_handler(close_terminal_first, terminal.get());
    installer::InstallProgress progress;
    terminal->set_end_line([&progress](int signal) {
        return std::string("install ended by ") + platform::end_signal_name(signal) + ". " +
               installer::UnfinishedLine(progress);
    });
    toolkit::Screen screen(*terminal);
    const installer::InstallOutcome outcome = installer::RunInstaller(screen, files, progress);
    // A signal during the last node's save ends the run once that save is done, as one during
    // an earlier node's save does at the next question.
    terminal->end_if_signalled();
    terminal->close();
    platform::clear_runtime_error_handler();
    // The screen is gone with the terminal; what the run did stays in view.
    if (outcome == installer::InstallOutcome::Created)
        std::printf("%s\n%s\n", installer::CREATED_LINE, installer::USE_TRCONFIG_LINE);
    else
        std::printf("%s\n", installer::UnfinishedLine(progress).c_str());
    return 0;
}
