#include "shell/executor.h"

#include "platform/master_environment.h"
#include "platform/process.h"

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace trevanti::shell {

namespace {

constexpr std::size_t BATCH_READ_LIMIT = 1U << 20; // a batch file is text; more is not read
constexpr std::size_t NESTING_LIMIT = 64;          // batch files CALLed within each other
constexpr char CTRL_Z = '\x1A';
constexpr char CRLF[] = "\r\n";
constexpr int REFUSED_LEVEL = 1;
constexpr int LEVEL_MASK = 0xFF;
constexpr char DOS_PATH_VARIABLE[] = "PATH";
constexpr char DOS_RUNNER_VARIABLE[] = "TRSHELL_DOS";
constexpr std::array<std::string_view, 4> PROGRAM_SUFFIXES = {"", ".COM", ".EXE", ".BAT"};

bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
    return s;
}

bool is_regular(const std::string& host) {
    struct stat st {};
    return ::stat(host.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool is_directory(const std::string& host) {
    struct stat st {};
    return ::stat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

using platform::working_directory;

std::string extension_of(std::string_view name) {
    const std::size_t slash = name.find_last_of("\\/");
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
        return {};
    return upper(name.substr(dot));
}

bool has_wildcard(std::string_view path) {
    const std::size_t slash = path.find_last_of("\\/:");
    return path.substr(slash == std::string_view::npos ? 0 : slash + 1).find_first_of("*?") !=
           std::string_view::npos;
}

// The directory part of a DOS path, with its final separator or drive colon: "C:\PCB\" for
// C:\PCB\*.BAT, "D:" for D:*.*, "" for *.*.
std::string_view directory_part(std::string_view path) {
    const std::size_t cut = path.find_last_of("\\/");
    if (cut != std::string_view::npos) return path.substr(0, cut + 1);
    if (path.size() >= 2 && path[1] == ':') return path.substr(0, 2);
    return {};
}

void write_all(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        text.remove_prefix(static_cast<std::size_t>(n));
    }
}

void out(const ShellContext& ctx, std::string_view text) {
    write_all(ctx.out_fd, std::string(text) + CRLF);
}

// The DOS form of a host directory on a drive: "\DOORS", the root "\".
std::string dos_dir_on(const ShellContext& ctx, char drive, const std::string& host) {
    const std::string root = ctx.drives.root(drive).value_or("");
    if (!host.starts_with(root)) return "\\";
    std::string dir = host.substr(root.size());
    for (char& c : dir)
        if (c == '/') c = '\\';
    return dir.empty() ? "\\" : dir;
}

// The current drive and directory: "C:\PCB".
std::string current_dos_dir(const ShellContext& ctx) {
    const std::string cwd = working_directory();
    const std::optional<std::string> root = ctx.drives.root(ctx.drive);
    if (root && (cwd.starts_with(*root + "/") || cwd == *root || root->empty()))
        return std::string(1, ctx.drive) + ":" + upper(dos_dir_on(ctx, ctx.drive, cwd));
    return platform::dos_current_directory(ctx.drives, cwd);
}

// A DOS path in a form the process's working directory resolves: a relative path on another
// drive gets that drive's current directory, the current drive's letter goes.
std::string absolute_dos(const ShellContext& ctx, std::string_view path) {
    if (path.size() < 2 || path[1] != ':') return std::string(path);
    const char drive = upper(path.substr(0, 1))[0];
    const std::string_view rest = path.substr(2);
    const bool rooted = !rest.empty() && (rest.front() == '\\' || rest.front() == '/');
    if (rooted) return std::string(path);
    if (drive == ctx.drive) return std::string(rest);
    auto it = ctx.drive_dirs.find(drive);
    std::string dir = it == ctx.drive_dirs.end() ? "\\" : it->second;
    if (dir.back() != '\\') dir += '\\';
    return std::string(1, drive) + ":" + dir + std::string(rest);
}

platform::ResolvedPath resolve(const ShellContext& ctx, std::string_view path) {
    return platform::resolve_dos_path(ctx.drives, working_directory(), absolute_dos(ctx, path));
}

// The regular files a DOS wildcard path matches, as DOS paths.
std::vector<std::string> matching_files(ShellContext& ctx, std::string_view pattern) {
    const std::string absolute = absolute_dos(ctx, pattern);
    const std::string dir(directory_part(absolute));
    std::vector<std::string> found;
    for (const std::string& name : ctx.files.find(absolute)) {
        if (name == "." || name == "..") continue;
        if (is_regular(resolve(ctx, dir + name).host)) found.push_back(dir + name);
    }
    return found;
}

// IF EXIST: a file (never a directory), any match of a wildcard, or NUL in an existing
// directory.
bool file_exists(ShellContext& ctx, std::string_view path) {
    if (has_wildcard(path)) return !matching_files(ctx, path).empty();
    const std::string_view dir = directory_part(path);
    const std::string last = upper(path.substr(dir.size()));
    if (last == "NUL" || last.starts_with("NUL.")) {
        const platform::ResolvedPath d = resolve(ctx, dir.empty() ? "." : dir);
        return d.error == 0 && is_directory(d.host);
    }
    const platform::ResolvedPath r = resolve(ctx, path);
    return r.error == 0 && r.exists && is_regular(r.host);
}

bool holds(ShellContext& ctx, const Condition& c) {
    bool result = false;
    switch (c.kind) {
    case Condition::Kind::Exist:
        result = file_exists(ctx, c.left);
        break;
    case Condition::Kind::ErrorLevel: {
        // Levels run 0 to 255; a longer number is above them all.
        const bool huge = c.left.size() > 3;
        result = !huge && ctx.errorlevel >= std::atoi(c.left.c_str());
        break;
    }
    case Condition::Kind::Equal:
        result = c.left == c.right;
        break;
    }
    return result != c.negated;
}

// ---- Redirections -------------------------------------------------------------------------

struct Streams {
    int in = -1;
    int out = -1;
    Streams() = default;
    Streams(const Streams&) = delete;
    Streams& operator=(const Streams&) = delete;
    ~Streams() {
        if (in >= 0) ::close(in);
        if (out >= 0) ::close(out);
    }
};

bool is_device(std::string_view path, std::string_view device) {
    const std::string last = upper(path.substr(directory_part(path).size()));
    return last == device || last.starts_with(std::string(device) + ".");
}

int open_redirection(ShellContext& ctx, const Redirection& r) {
    if (is_device(r.path, "NUL")) return ::open("/dev/null", O_RDWR | O_CLOEXEC);
    const platform::ResolvedPath path = resolve(ctx, r.path);
    if (path.error != 0) {
        shell_message("Path not found");
        return -1;
    }
    int fd = -1;
    if (r.kind == Redirection::Kind::Input) {
        if (!path.exists) {
            shell_message("File not found");
            return -1;
        }
        fd = ::open(path.host.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    } else {
        const int mode = r.kind == Redirection::Kind::Append ? O_APPEND : O_TRUNC;
        fd = ::open(path.host.c_str(), O_WRONLY | O_CREAT | mode | O_CLOEXEC | O_NOCTTY, 0666);
    }
    if (fd < 0) shell_message("Access denied");
    return fd;
}

bool open_streams(ShellContext& ctx, const std::vector<Redirection>& list, Streams& s) {
    for (const Redirection& r : list) {
        if (is_device(r.path, "CON")) continue; // the terminal it already has
        const int fd = open_redirection(ctx, r);
        if (fd < 0) return false;
        int& slot = r.kind == Redirection::Kind::Input ? s.in : s.out;
        if (slot >= 0) ::close(slot);
        slot = fd;
    }
    return true;
}

// ---- Programs -------------------------------------------------------------------------------

std::vector<std::string> child_environment(const ShellContext& ctx) {
    std::vector<std::string> env;
    const std::string own = std::string(platform::MASTER_ENVIRONMENT_VARIABLE) + "=";
    if (std::optional<std::string> block = platform::read_master_block(ctx.master_path))
        for (std::string& entry : platform::env_block_entries(*block))
            if (!entry.starts_with(own)) env.push_back(std::move(entry));
    env.push_back(own + ctx.master_path);
    return env;
}

// The directories PATH names, as host paths.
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
            if (r.error == 0 && is_directory(r.host)) dirs.push_back(r.host);
        }
        start = end + 1;
    }
    return dirs;
}

std::string first_bytes(const std::string& host, std::size_t n) {
    std::ifstream in(host, std::ios::binary);
    std::string bytes(n, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(n));
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return bytes;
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

void run_and_wait(ShellContext& ctx, const Command& cmd, platform::ProgramStart start) {
    Streams streams;
    if (!open_streams(ctx, cmd.redirections, streams)) return;
    start.env = child_environment(ctx);
    start.stdin_fd = streams.in;
    start.stdout_fd = streams.out;
    const platform::StartedProgram started = platform::start_program(start);
    if (started.pid < 0) {
        shell_message("Cannot run " + cmd.word + ": " + std::strerror(started.error));
        ctx.errorlevel = REFUSED_LEVEL;
        return;
    }
    ctx.signals.child = started.pid;
    // A signal between the start and the line above has not reached the program yet.
    if (ctx.signals.ending) ::kill(started.pid, ctx.signals.ending);
    const int status = platform::wait_program(started.pid);
    ctx.signals.child = 0;
    ctx.errorlevel = status & LEVEL_MASK;
}

// A DOS program runs through the command TRSHELL_DOS names, with its host path and
// arguments appended; without one it is refused.
void run_dos_program(ShellContext& ctx, const Command& cmd, const std::string& host) {
    const std::vector<std::string> runner =
        split_blanks(master_variable(ctx, DOS_RUNNER_VARIABLE).value_or(""));
    std::string runner_host;
    if (!runner.empty())
        runner_host =
            runner[0].find('/') != std::string::npos ? runner[0] : find_program(ctx, runner[0]);
    if (runner_host.empty() || !is_regular(runner_host)) {
        shell_message("Cannot run DOS program " + cmd.word);
        ctx.errorlevel = REFUSED_LEVEL;
        return;
    }
    platform::ProgramStart start;
    start.path = runner_host;
    start.argv = runner;
    start.argv.push_back(host);
    start.argv.insert(start.argv.end(), cmd.args.begin(), cmd.args.end());
    run_and_wait(ctx, cmd, std::move(start));
}

void run_program(ShellContext& ctx, const Command& cmd, bool call) {
    const std::string host = find_program(ctx, cmd.word);
    if (host.empty()) {
        shell_message("Bad command or file name");
        return;
    }
    if (extension_of(host) == ".BAT") {
        BatchFrame frame;
        if (!load_batch(host, frame)) {
            shell_message("Batch file missing");
            return;
        }
        if (call && ctx.frames.size() >= NESTING_LIMIT) {
            shell_message("Too many nested batch files");
            return;
        }
        frame.params.push_back(cmd.word);
        frame.params.insert(frame.params.end(), cmd.args.begin(), cmd.args.end());
        // Without CALL the new batch takes the place of the running one for good.
        if (!call && !ctx.frames.empty()) ctx.frames.pop_back();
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

// ---- Built-in commands ----------------------------------------------------------------------

void change_drive(ShellContext& ctx, char drive) {
    const std::optional<std::string> root = ctx.drives.root(drive);
    if (!root) {
        shell_message("Invalid drive specification");
        return;
    }
    if (drive == ctx.drive) return;
    const std::string cwd = working_directory();
    ctx.drive_dirs[ctx.drive] = dos_dir_on(ctx, ctx.drive, cwd);
    auto it = ctx.drive_dirs.find(drive);
    const std::string dir = it == ctx.drive_dirs.end() ? "\\" : it->second;
    platform::ResolvedPath target =
        platform::resolve_dos_path(ctx.drives, cwd, std::string(1, drive) + ":" + dir);
    std::string host = target.error == 0 && is_directory(target.host) ? target.host : *root;
    if (host.empty()) host = "/";
    if (::chdir(host.c_str()) != 0) {
        shell_message("Invalid drive specification");
        return;
    }
    ctx.drive = drive;
}

void builtin_cd(ShellContext& ctx, const Command& cmd) {
    if (cmd.args.empty()) {
        out(ctx, current_dos_dir(ctx));
        return;
    }
    const std::string& arg = cmd.args[0];
    const char drive = arg.size() >= 2 && arg[1] == ':' ? upper(arg.substr(0, 1))[0] : ctx.drive;
    if (!ctx.drives.root(drive)) {
        shell_message("Invalid drive specification");
        return;
    }
    const bool drive_only = arg.size() == 2 && arg[1] == ':';
    if (drive_only && drive != ctx.drive) {
        auto it = ctx.drive_dirs.find(drive);
        out(ctx,
            std::string(1, drive) + ":" + upper(it == ctx.drive_dirs.end() ? "\\" : it->second));
        return;
    }
    if (drive_only) {
        out(ctx, current_dos_dir(ctx));
        return;
    }
    const platform::ResolvedPath r = resolve(ctx, arg);
    if (r.error != 0 || !is_directory(r.host)) {
        shell_message("Invalid directory");
        return;
    }
    if (drive != ctx.drive)
        ctx.drive_dirs[drive] = dos_dir_on(ctx, drive, r.host);
    else if (::chdir(r.host.c_str()) != 0)
        shell_message("Invalid directory");
}

void builtin_del(ShellContext& ctx, const Command& cmd) {
    if (cmd.args.empty()) {
        shell_message("Required parameter missing");
        return;
    }
    const std::string& pattern = cmd.args[0];
    std::vector<std::string> victims;
    if (has_wildcard(pattern))
        victims = matching_files(ctx, pattern);
    else
        victims.push_back(pattern);
    if (victims.empty()) {
        shell_message("File not found");
        return;
    }
    for (const std::string& v : victims) {
        const int error = ctx.files.remove(absolute_dos(ctx, v));
        if (error == platform::DOS_FILE_NOT_FOUND)
            shell_message("File not found");
        else if (error == platform::DOS_PATH_NOT_FOUND)
            shell_message("Path not found");
        else if (error != 0)
            shell_message("Access denied");
    }
}

void builtin_echo(ShellContext& ctx, const Command& cmd) {
    const std::string_view tail = cmd.tail;
    if (trim(tail).empty()) {
        out(ctx, ctx.echo ? "ECHO is on" : "ECHO is off");
        return;
    }
    // The character after the name ("ECHO text", "ECHO.") is not part of the text.
    const std::string_view text = tail.substr(1);
    const std::string word = upper(trim(text));
    if (is_blank(tail.front()) && (word == "ON" || word == "OFF")) {
        ctx.echo = word == "ON";
        return;
    }
    out(ctx, text);
}

void builtin_set(ShellContext& ctx, const Command& cmd) {
    std::string_view tail = cmd.tail;
    while (!tail.empty() && is_blank(tail.front())) tail.remove_prefix(1);
    if (trim(tail).empty()) {
        if (std::optional<std::string> block = platform::read_master_block(ctx.master_path))
            for (const std::string& entry : platform::env_block_entries(*block)) out(ctx, entry);
        return;
    }
    const std::size_t eq = tail.find('=');
    if (eq == std::string_view::npos || eq == 0) {
        shell_message("Syntax error");
        return;
    }
    const std::string key = upper(tail.substr(0, eq + 1));
    const std::string_view value = tail.substr(eq + 1);
    if (!platform::update_master_block(ctx.master_path, [&](std::string& block) {
            return platform::env_block_set(block, key, value);
        }))
        shell_message("Out of environment space");
}

void builtin_goto(ShellContext& ctx, const Command& cmd) {
    BatchFrame& frame = ctx.frames.back();
    std::string target = cmd.args.empty() ? "" : cmd.args[0];
    while (!target.empty() && target.front() == ':') target.erase(0, 1);
    target = upper(target);
    for (std::size_t i = 0; i < frame.lines.size() && !target.empty(); ++i) {
        if (label_of(frame.lines[i]) == target) {
            frame.next = i + 1;
            return;
        }
    }
    shell_message("Label not found");
    ctx.frames.pop_back();
}

void builtin_call(ShellContext& ctx, const Command& cmd) {
    Command sub = parse_line(cmd.tail);
    sub.redirections.insert(sub.redirections.end(), cmd.redirections.begin(),
                            cmd.redirections.end());
    if (sub.kind == Command::Kind::Program)
        run_program(ctx, sub, true);
    else
        execute(ctx, sub);
}

void builtin_exit(ShellContext& ctx, const Command&) {
    ctx.exit_requested = true;
}

void builtin_shift(ShellContext& ctx, const Command&) {
    BatchFrame& frame = ctx.frames.back();
    if (frame.shift < frame.params.size()) ++frame.shift;
}

void builtin_pause(ShellContext& ctx, const Command&) {
    write_all(ctx.out_fd, "Press any key to continue . . .");
    char c = 0;
    while (::read(STDIN_FILENO, &c, 1) < 0 && errno == EINTR && !ctx.signals.ending) {
    }
    write_all(ctx.out_fd, CRLF);
}

void builtin_cls(ShellContext& ctx, const Command&) {
    write_all(ctx.out_fd, "\x1b[H\x1b[2J");
}

void builtin_rem(ShellContext&, const Command&) {}

using BuiltinHandler = void (*)(ShellContext&, const Command&);

struct BuiltinEntry {
    Builtin builtin;
    BuiltinHandler run;
};

constexpr BuiltinEntry BUILTINS[] = {
    {Builtin::Echo, builtin_echo},   {Builtin::Rem, builtin_rem},   {Builtin::Set, builtin_set},
    {Builtin::Goto, builtin_goto},   {Builtin::Del, builtin_del},   {Builtin::Cd, builtin_cd},
    {Builtin::Call, builtin_call},   {Builtin::Exit, builtin_exit}, {Builtin::Shift, builtin_shift},
    {Builtin::Pause, builtin_pause}, {Builtin::Cls, builtin_cls},
};

void run_builtin(ShellContext& ctx, const Command& cmd) {
    // CALL passes its redirections on to what it runs.
    Streams streams;
    if (cmd.builtin != Builtin::Call && !open_streams(ctx, cmd.redirections, streams)) return;
    const int saved = ctx.out_fd;
    if (streams.out >= 0) ctx.out_fd = streams.out;
    for (const BuiltinEntry& b : BUILTINS)
        if (b.builtin == cmd.builtin) b.run(ctx, cmd);
    ctx.out_fd = saved;
}

} // namespace

ShellContext::ShellContext(platform::DriveMap drive_map, std::string master, ShellSignals& sig)
    : drives(std::move(drive_map)), files(drives), master_path(std::move(master)), signals(sig) {
    drive = platform::dos_current_directory(drives, working_directory())[0];
}

void shell_message(std::string_view text) {
    write_all(STDERR_FILENO, std::string(text) + CRLF);
}

std::optional<std::string> master_variable(const ShellContext& ctx, std::string_view name) {
    const std::optional<std::string> block = platform::read_master_block(ctx.master_path);
    if (!block) return std::nullopt;
    return platform::env_block_get(*block, upper(name) + "=");
}

bool load_batch(const std::string& host_path, BatchFrame& frame) {
    if (!is_regular(host_path)) return false;
    std::ifstream in(host_path, std::ios::binary);
    if (!in) return false;
    std::string text(BATCH_READ_LIMIT, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(in.gcount()));
    text = text.substr(0, text.find(CTRL_Z));
    frame.host_path = host_path;
    frame.lines.clear();
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, std::min(end - start, BATCH_LINE_MAX));
        if (!line.empty() && line.back() == '\r') line.pop_back();
        frame.lines.push_back(std::move(line));
        start = end + 1;
    }
    return true;
}

std::string find_program(ShellContext& ctx, std::string_view word) {
    const bool has_dir =
        word.find_first_of("\\/") != std::string_view::npos || (word.size() >= 2 && word[1] == ':');
    if (has_dir) {
        for (std::string_view suffix : PROGRAM_SUFFIXES) {
            const platform::ResolvedPath r = resolve(ctx, std::string(word) + std::string(suffix));
            if (r.error == 0 && is_regular(r.host)) return r.host;
        }
        return {};
    }
    std::vector<std::string> dirs{working_directory()};
    for (std::string& d : path_directories(ctx)) dirs.push_back(std::move(d));
    for (const std::string& dir : dirs) {
        for (std::string_view suffix : PROGRAM_SUFFIXES) {
            const platform::ResolvedPath r = platform::resolve_dos_path(
                ctx.drives, dir, std::string(word) + std::string(suffix));
            if (r.error == 0 && is_regular(r.host)) return r.host;
        }
    }
    return {};
}

std::string find_batch_file(ShellContext& ctx, const std::string& name) {
    if (name.starts_with("/") && is_regular(name)) return name;
    for (const std::string& candidate : {name, name + ".BAT"}) {
        const platform::ResolvedPath r = resolve(ctx, candidate);
        if (r.error == 0 && is_regular(r.host)) return r.host;
    }
    return {};
}

void execute(ShellContext& ctx, const Command& cmd) {
    if (cmd.kind == Command::Kind::Error) {
        shell_message(cmd.error);
        return;
    }
    for (const Condition& c : cmd.conditions)
        if (!holds(ctx, c)) return;
    switch (cmd.kind) {
    case Command::Kind::Drive:
        change_drive(ctx, cmd.word[0]);
        break;
    case Command::Kind::Builtin:
        run_builtin(ctx, cmd);
        break;
    case Command::Kind::Program:
        run_program(ctx, cmd, false);
        break;
    default:
        break;
    }
}

void run_line(ShellContext& ctx, std::string_view line) {
    if (label_of(line) || ctx.frames.empty()) return;
    const BatchFrame& frame = ctx.frames.back();
    const ExpandSource source{frame.params, frame.shift,
                              [&](std::string_view name) { return master_variable(ctx, name); }};
    const std::string expanded = expand_line(line, source);
    const Command cmd = parse_line(expanded);
    if (ctx.echo && !cmd.quiet && cmd.kind != Command::Kind::Empty)
        out(ctx, current_dos_dir(ctx) + ">" + std::string(trim(expanded)));
    execute(ctx, cmd);
}

void run_batches(ShellContext& ctx) {
    while (!ctx.frames.empty() && !ctx.exit_requested && ctx.signals.ending == 0) {
        BatchFrame& frame = ctx.frames.back();
        if (frame.next >= frame.lines.size()) {
            ctx.frames.pop_back();
            continue;
        }
        const std::string line = frame.lines[frame.next++];
        run_line(ctx, line);
    }
}

} // namespace trevanti::shell
