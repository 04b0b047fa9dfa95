// The signals of the command processor's run: SIGTERM and SIGHUP go to the running program
// first and end the run once it has ended; a crash still removes the master environment's
// block file; Ctrl-C and Ctrl-\ at the node's terminal reach the running program only.
#pragma once

#include <atomic>
#include <csignal>
#include <string>

#include <sys/types.h>

namespace trevanti::platform {

// What a signal handler shares with the run: the program that runs, and the signal that
// asked the run to end.
struct ShellSignals {
    std::atomic<pid_t> child{0};
    volatile std::sig_atomic_t ending = 0;
};

// Catches the end and fault signals for signals and block_path (once per process), and
// ignores SIGINT, SIGQUIT and SIGPIPE; programs start with the defaults again.
void install_shell_signals(ShellSignals& signals, const std::string& block_path);

// Ends this process by the signal, as its default action would (the signal is no longer
// caught); returns only when the signal does not end it.
void end_by_signal(int signal);

} // namespace trevanti::platform
