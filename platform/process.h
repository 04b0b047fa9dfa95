// Starting other programs: a fork and exec that only calls async-signal-safe functions in
// the child, with the call's signals back to their defaults there.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

namespace trevanti::platform {

// Work done in the new process just before the exec; it may only make system calls (no
// allocation: another thread may hold the C library's locks). Its errno fails the start.
class ChildSetup {
  public:
    virtual ~ChildSetup() = default;
    virtual int enter() const noexcept = 0;
};

struct ProgramStart {
    std::string path;              // native path of the program
    std::vector<std::string> argv; // argv[0] first
    // NAME=value entries; nothing: this process's own environment.
    std::optional<std::vector<std::string>> env;
    std::string directory; // "": stay in the current one; one that cannot be entered is skipped
    // Descriptors that become the program's standard input, output and error; -1 leaves
    // the inherited one. Every other descriptor without close-on-exec stays open for it.
    int stdin_fd = -1;
    int stdout_fd = -1;
    int stderr_fd = -1;
    // The program leads a process group of its own, so a signal reaches all it starts.
    bool own_group = false;
    // A terminal whose foreground the program's group becomes (-1: none); the caller takes
    // it back with take_terminal.
    int foreground_tty = -1;
    // A terminal that becomes the program's controlling terminal in a session of its own
    // (-1: none); implies a group of its own.
    int controlling_tty = -1;
    // Descriptors the program must not get, closed in it before the exec.
    std::vector<int> withheld_fds;
    // A file without "#!" that the system will not run is run by /bin/sh, as the shells do.
    bool shell_for_scripts = false;
    const ChildSetup* setup = nullptr;
};

struct StartedProgram {
    pid_t pid = -1; // -1 when it could not be started
    int error = 0;  // the errno of the failed fork or exec
};

StartedProgram start_program(const ProgramStart& start);

// A descriptor that becomes readable when the process ends; -1 where the system has none.
int open_pidfd(pid_t pid);

// The first directory of path (entries separated by ':', an empty one the current directory)
// that holds program as a file this process may run: that file's path, or "" when none does.
std::string find_on_path(std::string_view program, std::string_view path);

// A program ended by a signal ends with this plus the signal's number, as a shell reports it.
inline constexpr int SIGNAL_EXIT_BASE = 128;

// Waits for the program to end, through interruptions by signals: its exit code, or
// 128 + the signal that ended it. by_signal, when given, tells which of the two it was.
int wait_program(pid_t pid, bool* by_signal = nullptr);

// The program's exit code as wait_program gives it, without waiting: nothing while it runs.
std::optional<int> poll_program(pid_t pid);

// Makes this process's group the foreground of the terminal again.
void take_terminal(int tty);

// Sends the signal to the program and to every program of its group (it leads one).
void signal_program_group(pid_t pid, int signal);

// The directory this program's own file is in; empty when it cannot be told.
std::string own_program_directory();

} // namespace trevanti::platform
