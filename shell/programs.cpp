#include "shell/programs.h"

#include "platform/control_codes.h"
#include "platform/master_environment.h"
#include "platform/native_files.h"
#include "platform/process.h"
#include "platform/terminal_device.h"
#include "platform/terminal_modes.h"
#include "shell/ctty.h"
#include "shell/redirection.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>

namespace trevanti::shell {

namespace {

constexpr std::size_t BATCH_READ_LIMIT = 1U << 20; // a batch file is text; more is not read
constexpr std::size_t NESTING_LIMIT = 64;          // batch files CALLed within each other
constexpr int REFUSED_LEVEL = 1;
constexpr int LEVEL_MASK = 0xFF;
constexpr char DOS_PATH_VARIABLE[] = "PATH";
constexpr char UTF8_BOM[] = "\xEF\xBB\xBF";
constexpr char DOS_RUNNER_VARIABLE[] = "TRSHELL_DOS";
// Without TRSHELL_DOS, DOS programs run through the product's own runner.
constexpr char DEFAULT_DOS_RUNNER[] = "trdos";
constexpr std::array<std::string_view, 4> PROGRAM_SUFFIXES = {"", ".COM", ".EXE", ".BAT"};

using platform::working_directory;

// The directories PATH names, as native paths.
std::vector<std::string> path_directories(ShellContext& ctx) {
    const std::string value = master_variable(ctx, DOS_PATH_VARIABLE).value_or("");
    std::vector<std::string> dirs;
    if (value.find(';') == std::string::npos && value.starts_with("/")) {
        std::size_t start = 0;
        while (start <= value.size()) {
            std::size_t end = value.find(':', start);
            if (end == std::string::npos) end = value.size();
            if (end > start) dirs.push_back(value.substr(start, end - start));
            start = end + 1;
        }
        return dirs;
    }
    std::size_t start = 0;
    while (start <= value.size()) {
        std::size_t end = value.find(';', start);
        if (end == std::string::npos) end = value.size();
        const std::string_view entry = trim(std::string_view(value).substr(start, end - start));
        if (!entry.empty()) {
            const platform::ResolvedPath r = resolve(ctx, entry);
            if (r.error == 0 && platform::is_directory(r.native)) dirs.push_back(r.native);
        }
        start = end + 1;
    }
    return dirs;
}

// A program's PATH: the block's PATH entries as native directories, then the native PATH
// trshell was started with, each directory once.
std::string native_path(ShellContext& ctx) {
    std::vector<std::string> dirs = path_directories(ctx);
    std::size_t start = 0;
    while (start <= ctx.native_path.size()) {
        std::size_t end = ctx.native_path.find(':', start);
        if (end == std::string::npos) end = ctx.native_path.size();
        if (end > start) dirs.push_back(ctx.native_path.substr(start, end - start));
        start = end + 1;
    }
    std::string path;
    std::vector<std::string_view> seen;
    for (const std::string& d : dirs) {
        if (std::find(seen.begin(), seen.end(), d) != seen.end()) continue;
        seen.emplace_back(d);
        if (!path.empty()) path += ':';
        path += d;
    }
    return path;
}

std::vector<std::string> child_environment(ShellContext& ctx) {
    std::vector<std::string> env;
    const std::string own = std::string(platform::MASTER_ENVIRONMENT_VARIABLE) + "=";
    const std::string path_key = std::string(DOS_PATH_VARIABLE) + "=";
    for (std::string& entry : platform::env_block_entries(master_block(ctx)))
        if (!entry.starts_with(own) && !entry.starts_with(path_key))
            env.push_back(std::move(entry));
    env.push_back(own + ctx.master_path);
    env.push_back(path_key + native_path(ctx));
    return env;
}

std::string first_bytes(const std::string& host, std::size_t n) {
    std::ifstream in(host, std::ios::binary);
    std::string bytes(n, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(n));
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return bytes;
}

// A file found for a command word: never a name without extension that nobody may run, which
// DOS would not run either (the node's batch TREVNTI when the product directory is the
// node's own).
bool is_program_file(const std::string& host) {
    return platform::is_regular_file(host) &&
           (!extension_of(host).empty() || platform::is_executable(host));
}

// A program for DOS: "MZ" first, or a .COM or .EXE that is neither a script nor ELF.
bool is_dos_program(const std::string& host) {
    const std::string head = first_bytes(host, 4);
    if (head.starts_with("MZ")) return true;
    const std::string ext = extension_of(host);
    return (ext == ".COM" || ext == ".EXE") && !head.starts_with("#!") &&
           !head.starts_with("\x7F"
                             "ELF");
}

// Runs the program on the node's terminal and waits for it: its status, or -1 with error set
// when it could not be started.
int run_on_console(ShellContext& ctx, const platform::ProgramStart& start, int& error) {
    platform::ProgramStart on_console = start;
    // On the node's terminal the program is the foreground, so its keys and Ctrl-C reach it.
    const int tty = platform::foreground_terminal();
    on_console.foreground_tty = tty;
    // A program killed outright (SIGKILL) cannot give the terminal back itself.
    const int terminal = tty >= 0 ? tty : platform::own_terminal();
    const std::optional<termios> found = platform::terminal_mode(terminal);
    const platform::StartedProgram started = platform::start_program(on_console);
    if (started.pid < 0) {
        error = started.error;
        return -1;
    }
    ctx.signals.child = started.pid;
    ctx.lines_since_program = 0;
    // A signal between the start and the line above has not reached the program yet.
    if (ctx.signals.ending) platform::signal_program_group(started.pid, ctx.signals.ending);
    bool by_signal = false;
    const int status = platform::wait_program(started.pid, &by_signal);
    ctx.signals.child = 0;
    if (tty >= 0) platform::take_terminal(tty);
    if (by_signal && found) platform::set_terminal_mode(terminal, *found);
    return status;
}

// Runs the program and waits for it; its exit status becomes ERRORLEVEL. While CTTY lasts it
// runs on the caller's line, unless it carries the line itself (a DOS program's runner).
void run_and_wait(ShellContext& ctx, const Command& cmd, platform::ProgramStart start,
                  bool carries_line = false) {
    Streams streams;
    if (!open_streams(ctx, cmd.redirections, streams)) return;
    start.env = child_environment(ctx);
    start.stdin_fd = streams.in;
    start.stdout_fd = streams.out;
    start.own_group = true;
    start.shell_for_scripts = true;
    int error = 0;
    int status = -1;
    if (ctty_carrying(ctx) && !carries_line) {
        status = ctty_run(ctx, std::move(start), error);
    } else {
        ctty_suspend(ctx);
        status = run_on_console(ctx, start, error);
        ctty_resume(ctx);
    }
    if (status < 0) {
        tell(ctx, "Cannot run " + cmd.word + ": " + std::strerror(error));
        ctx.errorlevel = REFUSED_LEVEL;
        return;
    }
    ctx.errorlevel = status & LEVEL_MASK;
}

// A DOS program runs through the command TRSHELL_DOS names, with its native path and
// arguments appended; without one it is refused.
// The runner installed beside trshell, else the first on the programs' native PATH.
std::string default_dos_runner(ShellContext& ctx) {
    std::string dirs = platform::own_program_directory();
    const std::string path = native_path(ctx);
    if (!path.empty()) dirs += (dirs.empty() ? "" : ":") + path;
    return dirs.empty() ? std::string() : platform::find_on_path(DEFAULT_DOS_RUNNER, dirs);
}

void run_dos_program(ShellContext& ctx, const Command& cmd, const std::string& host) {
    std::vector<std::string> runner =
        split_blanks(master_variable(ctx, DOS_RUNNER_VARIABLE).value_or(""));
    std::string runner_host;
    if (runner.empty()) {
        runner = {DEFAULT_DOS_RUNNER};
        runner_host = default_dos_runner(ctx);
    } else {
        runner_host =
            runner[0].find('/') != std::string::npos ? runner[0] : find_program(ctx, runner[0]);
    }
    if (runner_host.empty() || !platform::is_regular_file(runner_host)) {
        tell(ctx, "Cannot run DOS program " + cmd.word);
        ctx.errorlevel = REFUSED_LEVEL;
        return;
    }
    platform::ProgramStart start;
    start.path = runner_host;
    start.argv = runner;
    start.argv.push_back(host);
    start.argv.insert(start.argv.end(), cmd.args.begin(), cmd.args.end());
    run_and_wait(ctx, cmd, std::move(start), true);
}

} // namespace

void run_program(ShellContext& ctx, const Command& cmd, bool call) {
    const std::string host = find_program(ctx, cmd.word);
    if (host.empty()) {
        tell(ctx, "Bad command or file name");
        return;
    }
    if (extension_of(host) == ".BAT") {
        BatchFrame frame;
        if (!load_batch(host, frame)) {
            tell(ctx, "Batch file missing");
            return;
        }
        if (call && ctx.frames.size() >= NESTING_LIMIT) {
            tell(ctx, "Too many nested batch files");
            return;
        }
        frame.params.push_back(cmd.word);
        frame.params.insert(frame.params.end(), cmd.args.begin(), cmd.args.end());
        // Without CALL the new batch takes the place of the running one for good.
        if (!call && !ctx.frames.empty()) ctx.frames.pop_back();
        frame.id = ++ctx.batches_started;
        ctx.frames.push_back(std::move(frame));
        return;
    }
    if (is_dos_program(host)) {
        run_dos_program(ctx, cmd, host);
        return;
    }
    platform::ProgramStart start;
    start.path = host;
    start.argv.push_back(host);
    start.argv.insert(start.argv.end(), cmd.args.begin(), cmd.args.end());
    run_and_wait(ctx, cmd, std::move(start));
}

bool load_batch(const std::string& native, BatchFrame& frame) {
    if (!platform::is_regular_file(native)) return false;
    std::ifstream in(native, std::ios::binary);
    if (!in) return false;
    std::string text(BATCH_READ_LIMIT, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(in.gcount()));
    text = text.substr(0, text.find(CTRL_Z));
    // An editor's UTF-8 byte-order mark is no part of the first command.
    if (text.starts_with(UTF8_BOM)) text.erase(0, std::string_view(UTF8_BOM).size());
    frame.native_path = native;
    frame.lines.clear();
    // A line ends at CR LF, LF or, as DOS reads a batch, a lone CR (a doubled CR from a file
    // converted twice must not become part of a label or an argument).
    std::size_t start = 0;
    while (start < text.size()) {
        // A zero byte ends a line as a line end does: no command word is cut at it.
        std::size_t end = text.find_first_of(std::string_view("\r\n\0", 3), start);
        if (end == std::string::npos) end = text.size();
        frame.lines.push_back(text.substr(start, std::min(end - start, BATCH_LINE_MAX)));
        start = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
    }
    return true;
}

std::string find_program(ShellContext& ctx, std::string_view word) {
    const bool has_dir =
        word.find_first_of("\\/") != std::string_view::npos || (word.size() >= 2 && word[1] == ':');
    if (has_dir) {
        // A native path a Linux sysop wrote is taken as it stands, before the DOS reading.
        if (word.starts_with("/") && platform::is_regular_file(std::string(word)))
            return std::string(word);
        for (std::string_view suffix : PROGRAM_SUFFIXES) {
            const platform::ResolvedPath r = resolve(ctx, std::string(word) + std::string(suffix));
            if (r.error == 0 && is_program_file(r.native)) return r.native;
        }
        return {};
    }
    std::vector<std::string> dirs{working_directory()};
    for (std::string& d : path_directories(ctx)) dirs.push_back(std::move(d));
    for (const std::string& dir : dirs) {
        for (std::string_view suffix : PROGRAM_SUFFIXES) {
            const platform::ResolvedPath r = platform::resolve_dos_path(
                ctx.drives, dir, std::string(word) + std::string(suffix));
            if (r.error == 0 && is_program_file(r.native)) return r.native;
        }
    }
    return {};
}

std::string find_batch_file(ShellContext& ctx, const std::string& name) {
    if (name.starts_with("/") && platform::is_regular_file(name)) return name;
    for (const std::string& candidate : {name, name + ".BAT"}) {
        const platform::ResolvedPath r = resolve(ctx, candidate);
        if (r.error == 0 && platform::is_regular_file(r.native)) return r.native;
    }
    return {};
}

} // namespace trevanti::shell
