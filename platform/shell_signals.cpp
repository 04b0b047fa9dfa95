#include "platform/shell_signals.h"

#include "platform/process.h"

#include <array>
#include <cstring>

#include <unistd.h>

namespace trevanti::platform {

namespace {

constexpr std::size_t PATH_BUFFER = 4096;
constexpr std::array<int, 2> END_SIGNALS = {SIGTERM, SIGHUP};
constexpr std::array<int, 5> FAULT_SIGNALS = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

// A signal handler can reach nothing else: the run's signal state and the block file's name.
ShellSignals* g_signals = nullptr;
std::array<char, PATH_BUFFER> g_block_path{};

// SIGTERM and SIGHUP go to the running program first; the run ends when it has ended.
void on_end_signal(int sig) {
    g_signals->ending = sig;
    // The program leads its own group: whatever it started hears the signal too.
    const pid_t child = g_signals->child.load();
    if (child > 0) signal_program_group(child, sig);
}

// A crash still removes the block file.
void on_fault(int sig) {
    if (g_block_path[0] != '\0') ::unlink(g_block_path.data());
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}

} // namespace

void install_shell_signals(ShellSignals& signals, const std::string& block_path) {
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
    ::signal(SIGINT, SIG_IGN);
    ::signal(SIGQUIT, SIG_IGN);
    ::signal(SIGPIPE, SIG_IGN);
}

void end_by_signal(int signal) {
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

} // namespace trevanti::platform
