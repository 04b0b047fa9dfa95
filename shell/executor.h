// Running batch files: the context of one trshell run, and the execution of Commands
// against it.
#pragma once

#include "platform/dos_path.h"
#include "platform/posix_file_system.h"
#include "shell/batch.h"

#include <atomic>
#include <csignal>
#include <map>
#include <string>
#include <vector>

#include <sys/types.h>

namespace trevanti::shell {

// One batch file being run.
struct BatchFrame {
    std::string host_path;
    std::vector<std::string> lines;
    std::size_t next = 0;            // the line to run next
    std::vector<std::string> params; // %0 (the name as given), then the arguments
    std::size_t shift = 0;
};

// What a signal handler shares with the run: the program that runs, and the signal that
// asked trshell to end.
struct ShellSignals {
    std::atomic<pid_t> child{0};
    volatile std::sig_atomic_t ending = 0;
};

struct ShellContext {
    ShellContext(platform::DriveMap drive_map, std::string master, ShellSignals& sig);

    platform::DriveMap drives;
    platform::PosixFileSystem files;        // DOS paths from the process's working directory
    std::string master_path;                // the master environment's block file
    std::map<char, std::string> drive_dirs; // current directory of the other drives: "\DOORS"
    char drive = 'C';                       // the current drive
    int errorlevel = 0;
    bool echo = true;
    bool exit_requested = false;
    std::vector<BatchFrame> frames; // the innermost batch last
    ShellSignals& signals;
    int out_fd = 1; // where built-in commands write
};

// Reads a batch file: lines end in LF or CR LF, Ctrl-Z ends the text, long lines are cut.
// False when it cannot be read.
bool load_batch(const std::string& host_path, BatchFrame& frame);

// The host path of the batch file trshell is started with: a host path, or a DOS path with
// or without its .BAT; empty when there is none.
std::string find_batch_file(ShellContext& ctx, const std::string& name);

// Runs batch files until none is left, EXIT, or a signal ends trshell.
void run_batches(ShellContext& ctx);

// Runs one line of the innermost batch.
void run_line(ShellContext& ctx, std::string_view line);

// Carries out a parsed command.
void execute(ShellContext& ctx, const Command& cmd);

// The host path of the program a command word names: as given, then with .COM, .EXE and
// .BAT, in the current directory and then along PATH; empty when there is none.
std::string find_program(ShellContext& ctx, std::string_view word);

// The variable's value in the master environment; nothing when unset.
std::optional<std::string> master_variable(const ShellContext& ctx, std::string_view name);

// trshell's own messages, each a line of its own on standard error.
void shell_message(std::string_view text);

} // namespace trevanti::shell
