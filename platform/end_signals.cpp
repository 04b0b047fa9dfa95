#include "platform/end_signals.h"

#include <array>
#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <unistd.h>

namespace trevanti::platform {

namespace {

struct EndSignal {
    int number;
    const char* name;
};

constexpr std::array<EndSignal, 4> END_SIGNALS = {{
    {SIGHUP, "SIGHUP"},
    {SIGTERM, "SIGTERM"},
    {SIGINT, "SIGINT"},
    {SIGQUIT, "SIGQUIT"},
}};

// A signal handler reaches nothing else: the pipe and the first signal are the process's own.
volatile std::sig_atomic_t g_pending = 0;
int g_pipe_read = -1;
int g_pipe_write = -1;

// Only async-signal-safe calls: a store and a write to a non-blocking pipe (a full pipe
// already wakes the wait).
void on_end_signal(int signal) {
    const int saved = errno;
    if (g_pending == 0) g_pending = signal;
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_pipe_write, &byte, 1);
    errno = saved;
}

} // namespace

bool install_end_signals() {
    if (g_pipe_read >= 0) return true;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return false;
    g_pipe_read = fds[0];
    g_pipe_write = fds[1];
    struct sigaction action {};
    action.sa_handler = on_end_signal;
    sigemptyset(&action.sa_mask);
    for (const EndSignal& s : END_SIGNALS) sigaddset(&action.sa_mask, s.number);
    // Work under way goes on undisturbed; only the key wait looks at the pipe.
    action.sa_flags = SA_RESTART;
    for (const EndSignal& s : END_SIGNALS) {
        // A signal ignored from the start (nohup, a background job) stays ignored.
        struct sigaction old {};
        if (::sigaction(s.number, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
        ::sigaction(s.number, &action, nullptr);
    }
    return true;
}

int end_signal_fd() {
    return g_pipe_read;
}

int end_signal() {
    return g_pending;
}

const char* end_signal_name(int signal) {
    for (const EndSignal& s : END_SIGNALS)
        if (s.number == signal) return s.name;
    return "a signal";
}

} // namespace trevanti::platform
