// The context of one trshell run and what every part of the run shares: trshell's messages,
// the master environment's variables, and DOS paths seen from the current drive.
#pragma once

#include "platform/clock.h"
#include "platform/dos_path.h"
#include "platform/native_files.h"
#include "platform/posix_file_system.h"
#include "platform/shell_signals.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trevanti::shell {

// One batch file being run.
struct BatchFrame {
    std::size_t id = 0; // its start number in the run
    std::string native_path;
    std::vector<std::string> lines;
    std::size_t next = 0;            // the line to run next
    std::vector<std::string> params; // %0 (the name as given), then the arguments
    std::size_t shift = 0;
};

using platform::ShellSignals;

struct CttySession;

struct ShellContext {
    ShellContext(platform::DriveMap drive_map, std::string master, ShellSignals& sig,
                 platform::Clock& wait_clock);
    ~ShellContext();
    ShellContext(const ShellContext&) = delete;
    ShellContext& operator=(const ShellContext&) = delete;

    platform::DriveMap drives;
    platform::PosixFileSystem files;        // DOS paths from the process's working directory
    std::string master_path;                // the master environment's block file
    std::string master_copy;                // the block as trshell last had it
    std::map<char, std::string> drive_dirs; // current directory of the other drives: "\DOORS"
    char drive = 'C';                       // the current drive
    int errorlevel = 0;
    bool echo = true;
    bool exit_requested = false;
    std::vector<BatchFrame> frames;  // the innermost batch last
    std::size_t batches_started = 0; // tells a batch file that took over from the one it left
    ShellSignals& signals;
    platform::Clock& clock;                 // the pauses of a batch that starts no program
    std::size_t lines_since_program = 0;    // batch lines run since a program last started
    int out_fd = platform::STANDARD_OUTPUT; // where built-in commands write
    std::string native_path;                // the PATH trshell was started with
    std::unique_ptr<CttySession> ctty;      // while programs run on the caller's line
};

inline constexpr char CRLF[] = "\r\n";

// trshell's own messages, each a line of its own on standard error.
void shell_message(std::string_view text);
// One of trshell's messages where the console is: the caller's line while CTTY lasts.
void tell(ShellContext& ctx, std::string_view text);
// A line of a built-in command's output.
void out(ShellContext& ctx, std::string_view text);
// Text of a built-in command: to its redirection, else where the console is.
void emit(ShellContext& ctx, std::string_view text);

// The master environment's block. When its file is gone (its runtime directory removed at
// the sysop's logout) or fails the checks of a block file, the copy trshell last had, less
// PCBDOOR: the node's loop keeps its other variables, and only the programs find no master
// environment.
std::string master_block(ShellContext& ctx);
// Sets the entry of key (the name with its "="), or removes it for an empty value; false
// when it does not fit.
bool set_master_entry(ShellContext& ctx, std::string_view key, std::string_view value);
// The variable's value in the master environment; nothing when unset.
std::optional<std::string> master_variable(ShellContext& ctx, std::string_view name);

bool is_blank(char c);
std::string_view trim(std::string_view s);

// ---- DOS paths of the run -------------------------------------------------------------------

// The extension with its dot, upper case; empty when there is none.
std::string extension_of(std::string_view name);
// True when the last component holds * or ?.
bool has_wildcard(std::string_view path);
// The directory part of a DOS path, with its final separator or drive colon: "C:\PCB\" for
// C:\PCB\*.BAT, "D:" for D:*.*, "" for *.*.
std::string_view directory_part(std::string_view path);
// The DOS form of a host directory on a drive: "\DOORS", the root "\".
std::string dos_dir_on(const ShellContext& ctx, char drive, const std::string& host);
// The current drive and directory: "C:\PCB".
std::string current_dos_dir(const ShellContext& ctx);
// A DOS path in a form the process's working directory resolves: a relative path on another
// drive gets that drive's current directory, the current drive's letter goes.
std::string absolute_dos(const ShellContext& ctx, std::string_view path);
platform::ResolvedPath resolve(const ShellContext& ctx, std::string_view path);
// The regular files a DOS wildcard path matches, as DOS paths.
std::vector<std::string> matching_files(ShellContext& ctx, std::string_view pattern);
// IF EXIST: a file (never a directory), any match of a wildcard, or NUL in an existing
// directory.
bool file_exists(ShellContext& ctx, std::string_view path);

} // namespace trevanti::shell
