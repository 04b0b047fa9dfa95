// trshell: the node's command processor. It runs a batch file and keeps the master
// environment, the block that outlives every program the batch starts.
//
//   trshell [/E:n] BATCHFILE [ARGS]
#include "platform/environment.h"
#include "platform/master_environment.h"
#include "platform/program_info.h"
#include "platform/shell_signals.h"
#include "shell/executor.h"
#include "shell/programs.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>

using namespace trevanti;

namespace {

constexpr int USAGE_EXIT = 1;
constexpr platform::ProgramInfo PROGRAM{
    "trshell", "Usage: trshell [/E:n] BATCHFILE [ARGS]\n"
               "The node's command processor: it runs a batch file (a DOS path on the drive\n"
               "map or a Linux path; .BAT may be left off) and keeps the master environment,\n"
               "which outlives every program the batch starts, such as the commands the door\n"
               "menu keeps typed ahead while a door runs.\n"
               "\n"
               "  /E:n       the size of the master environment, 160 to 32768 bytes\n"
               "  --help     show this help and end\n"
               "  --version  show the version and end\n"
               "\n"
               "Environment: DOSDRIVES (the drive map), PATH, XDG_RUNTIME_DIR (where the\n"
               "master environment's file lives), TRSHELL_DOS (the command that runs DOS\n"
               "programs). Programs get TRSHELL_ENV, the master environment's file.\n"
               "See trshell(1).\n"};
constexpr char DEFAULT_NATIVE_PATH[] = "/usr/local/bin:/usr/bin:/bin";

// The starting environment, without a TRSHELL_ENV of an outer trshell.
std::vector<std::string> starting_entries() {
    // The "=" belongs to the prefix, so a variable whose name merely begins the same way is kept.
    const std::string own = std::string(platform::MASTER_ENVIRONMENT_VARIABLE) + "=";
    std::vector<std::string> entries;
    for (std::string& e : platform::ProcessEnvironment::entries())
        if (!e.starts_with(own)) entries.push_back(std::move(e));
    return entries;
}

// The size /E:n asks for; nothing for a text that is not a size in range.
std::optional<std::size_t> environment_size(std::string_view text) {
    // At most five digits, so the largest value atoi can meet is 99999 and it cannot overflow.
    // Signs and blanks are refused here too, while leading zeros pass: 00160 is 160.
    if (text.empty() || text.size() > 5 ||
        text.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    const auto n = static_cast<std::size_t>(std::atoi(std::string(text).c_str()));
    if (n < platform::MASTER_MIN_SIZE || n > platform::MASTER_MAX_SIZE) return std::nullopt;
    return n;
}

// "/E:" with nothing after it counts as a switch as well, so it is reported as an invalid size and
// not taken for a batch file's path.
bool is_size_switch(std::string_view arg) {
    return arg.size() >= 3 && arg[0] == '/' && (arg[1] == 'E' || arg[1] == 'e') && arg[2] == ':';
}

} // namespace

int main(int argc, char** argv) {
    if (const std::optional<int> answered = platform::program_standard_option(argc, argv, PROGRAM))
        return *answered;
    int first = 1;
    std::optional<std::size_t> requested;
    while (first < argc && is_size_switch(argv[first])) {
        // Of several switches the last one decides. A bad one is reported but does not stop
        // trshell: it empties requested, even after a good one, and the default size below
        // applies.
        requested = environment_size(std::string_view(argv[first]).substr(3));
        if (!requested) shell::shell_message("Invalid environment size specified");
        ++first;
    }
    if (first >= argc) {
        shell::shell_message("Usage: trshell [/E:n] BATCHFILE [ARGS]");
        return USAGE_EXIT;
    }

    const std::vector<std::string> entries = starting_entries();
    // Built with size 0, the block shows how many bytes the entries need. A request below that is
    // raised to it: with 900 bytes used, /E:160 gives 900, which leaves no entry out but adds no
    // room.
    const std::size_t used = platform::env_block_build(entries, 0).size();
    const std::size_t size =
        requested ? std::max(*requested, used) : used + platform::MASTER_FREE_ROOM;
    const std::string starting_block = platform::env_block_build(entries, size);
    std::optional<platform::MasterEnvironmentFile> block =
        platform::MasterEnvironmentFile::create(starting_block);
    if (!block) {
        shell::shell_message(std::string("Cannot create the master environment: ") +
                             std::strerror(errno));
        return USAGE_EXIT;
    }
    // Shared by the signal handlers, the context and main: run_on_console records the running
    // child in it, and main reads ending from it after the batches. It is declared before ctx, so
    // it outlives it.
    shell::ShellSignals signals;
    // Ctrl-C and Ctrl-\ at the node's terminal reach the running program; the node's loop
    // goes on.
    platform::install_shell_signals(signals, block->path());

    const char* drive_text = std::getenv("DOSDRIVES");
    platform::SystemClock clock;
    shell::ShellContext ctx(drive_text ? platform::DriveMap::parse(drive_text)
                                       : platform::DriveMap(),
                            block->path(), signals, clock);
    ctx.master_copy = starting_block;
    const char* path = std::getenv("PATH");
    // Only an unset PATH gets the default; one that is set but empty stays empty.
    ctx.native_path = path != nullptr ? path : DEFAULT_NATIVE_PATH;
    const std::string name = argv[first];
    shell::BatchFrame frame;
    // The context has to exist by now, because a DOS path is resolved through its drive map.
    const std::string host = shell::find_batch_file(ctx, name);
    if (host.empty() || !shell::load_batch(host, frame)) {
        shell::shell_message("Batch file missing: " + name);
        return USAGE_EXIT;
    }
    // The first parameter is the batch file's name as typed and the arguments follow it, the same
    // layout run_program gives a batch started from another.
    frame.params.assign(argv + first, argv + argc);
    frame.id = ++ctx.batches_started;
    ctx.frames.push_back(std::move(frame));
    shell::run_batches(ctx);

    const int ending = signals.ending;
    // Reset by hand because a process that dies by a signal runs no destructors, so block has to
    // go before end_by_signal. The signal number is copied first and used after that.
    block.reset(); // the block goes however trshell ends
    if (ending != 0) platform::end_by_signal(ending);
    return ctx.errorlevel;
}
