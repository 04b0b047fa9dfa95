// The signals that end a full-screen program from outside: SIGHUP (the session closed),
// SIGTERM, and SIGINT and SIGQUIT sent with kill (the raw keyboard makes Ctrl-C and
// Ctrl-Backslash plain keys). The handler only notes the signal and wakes the key wait through a
// pipe; the program ends at its next key wait, so work under way (a file being saved) is finished
// first.
#pragma once

#include <csignal>

namespace trevanti::platform {

// The session closed: the signal a line that is gone stands for.
inline constexpr int HANGUP_SIGNAL = SIGHUP;

// Catches the end signals (once per process); before the terminal is taken over, so the
// curses library keeps its own handlers out. False when the pipe cannot be made.
bool install_end_signals();
// Readable once an end signal came; -1 before install_end_signals.
int end_signal_fd();
// The first end signal that came, 0 while none has.
int end_signal();
// The signal's name, such as "SIGTERM".
const char* end_signal_name(int signal);

} // namespace trevanti::platform
