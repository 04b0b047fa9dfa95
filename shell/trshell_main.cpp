// trshell: the node's command processor. It runs a batch file and keeps the master
// environment, the block that outlives every program the batch starts.
//
//   trshell [/E:n] BATCHFILE [ARGS]
#include "platform/master_environment.h"
#include "platform/program_info.h"
#include "shell/executor.h"
#include "shell/programs.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <optional>

#include <unistd.h>

extern char** environ;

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
constexpr std::size_t PATH_BUFFER = 4096;
constexpr char DEFAULT_NATIVE_PATH[] = "/usr/local/bin:/usr/bin:/bin";
constexpr std::array<int, 2> END_SIGNALS = {SIGTERM, SIGHUP};
constexpr std::array<int, 5> FAULT_SIGNALS = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

// A signal handler can reach nothing else: the run's signal state and the block file's name.
shell::ShellSignals* g_signals = nullptr;
std::array<char, PATH_BUFFER> g_block_path{};

// SIGTERM and SIGHUP go to the running program first; trshell ends when it has ended.
void on_end_signal(int sig) {
    g_signals->ending = sig;
    // The program leads its own group: whatever it started hears the signal too.
    const pid_t child = g_signals->child.load();
    if (child > 0) ::kill(-child, sig);
}

// A crash still removes the block file.
void on_fault(int sig) {
    if (g_block_path[0] != '\0') ::unlink(g_block_path.data());
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}

void install_signals(shell::ShellSignals& signals, const std::string& block_path) {
    g_signals = &signals;
    std::strncpy(g_block_path.data(), block_path.c_str(), g_block_path.size() - 1);
    struct sigaction end {};
    end.sa_handler = on_end_signal;
    sigemptyset(&end.sa_mask);
    for (int s : END_SIGNALS) sigaction(s, &end, nullptr);
    struct sigaction fault {};
    fault.sa_handler = on_fault;
    sigemptyset(&fault.sa_mask);
    for (int s : FAULT_SIGNALS) sigaction(s, &fault, nullptr);
    // Ctrl-C and Ctrl-\ at the node's terminal reach the running program; the node's loop
    // goes on. Programs start with the defaults again.
    ::signal(SIGINT, SIG_IGN);
    ::signal(SIGQUIT, SIG_IGN);
    ::signal(SIGPIPE, SIG_IGN);
}

// The starting environment, without a TRSHELL_ENV of an outer trshell.
std::vector<std::string> starting_entries() {
    const std::string own = std::string(platform::MASTER_ENVIRONMENT_VARIABLE) + "=";
    std::vector<std::string> entries;
    for (char** e = environ; *e != nullptr; ++e)
        if (!std::string_view(*e).starts_with(own)) entries.emplace_back(*e);
    return entries;
}

// The size /E:n asks for; nothing for a text that is not a size in range.
std::optional<std::size_t> environment_size(std::string_view text) {
    if (text.empty() || text.size() > 5 ||
        text.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    const auto n = static_cast<std::size_t>(std::atoi(std::string(text).c_str()));
    if (n < platform::MASTER_MIN_SIZE || n > platform::MASTER_MAX_SIZE) return std::nullopt;
    return n;
}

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
        requested = environment_size(std::string_view(argv[first]).substr(3));
        if (!requested) shell::shell_message("Invalid environment size specified");
        ++first;
    }
    if (first >= argc) {
        shell::shell_message("Usage: trshell [/E:n] BATCHFILE [ARGS]");
        return USAGE_EXIT;
    }

    const std::vector<std::string> entries = starting_entries();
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
    shell::ShellSignals signals;
    install_signals(signals, block->path());

    const char* drive_text = std::getenv("DOSDRIVES");
    platform::SystemClock clock;
    shell::ShellContext ctx(drive_text ? platform::DriveMap::parse(drive_text)
                                       : platform::DriveMap(),
                            block->path(), signals, clock);
    ctx.master_copy = starting_block;
    const char* path = std::getenv("PATH");
    ctx.native_path = path != nullptr ? path : DEFAULT_NATIVE_PATH;
    const std::string name = argv[first];
    shell::BatchFrame frame;
    const std::string host = shell::find_batch_file(ctx, name);
    if (host.empty() || !shell::load_batch(host, frame)) {
        shell::shell_message("Batch file missing: " + name);
        return USAGE_EXIT;
    }
    frame.params.assign(argv + first, argv + argc);
    frame.id = ++ctx.batches_started;
    ctx.frames.push_back(std::move(frame));
    shell::run_batches(ctx);

    const int ending = signals.ending;
    block.reset(); // the block goes however trshell ends
    if (ending != 0) {
        ::signal(ending, SIG_DFL);
        ::raise(ending);
    }
    return ctx.errorlevel;
}
