#include "shell/builtins.h"

#include "platform/master_environment.h"
#include "shell/executor.h"
#include "shell/programs.h"
#include "shell/redirection.h"

#include <cerrno>

#include <unistd.h>

namespace trevanti::shell {

namespace {

using platform::working_directory;

void builtin_cd(ShellContext& ctx, const Command& cmd) {
    if (cmd.args.empty()) {
        out(ctx, current_dos_dir(ctx));
        return;
    }
    const std::string& arg = cmd.args[0];
    const char drive = arg.size() >= 2 && arg[1] == ':' ? upper(arg.substr(0, 1))[0] : ctx.drive;
    if (!ctx.drives.root(drive)) {
        shell_message("Invalid drive");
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
    // An entry ends at a zero byte; one inside the line would split it in two.
    std::string_view tail = std::string_view(cmd.tail).substr(0, cmd.tail.find('\0'));
    while (!tail.empty() && is_blank(tail.front())) tail.remove_prefix(1);
    if (trim(tail).empty()) {
        for (const std::string& entry : platform::env_block_entries(master_block(ctx)))
            out(ctx, entry);
        return;
    }
    const std::size_t eq = tail.find('=');
    if (eq == std::string_view::npos || eq == 0) {
        shell_message("Syntax error");
        return;
    }
    const std::string key = upper(tail.substr(0, eq + 1));
    const std::string_view value = tail.substr(eq + 1);
    if (!set_master_entry(ctx, key, value)) shell_message("Out of environment space");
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

} // namespace

void change_drive(ShellContext& ctx, char drive) {
    const std::optional<std::string> root = ctx.drives.root(drive);
    if (!root) {
        shell_message("Invalid drive");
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
        shell_message("Invalid drive");
        return;
    }
    ctx.drive = drive;
}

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

} // namespace trevanti::shell
