/*
 * Carries out the commands trshell handles itself, and changes drives. find_builtin looks a name
 * up in the BUILTINS table, and run_builtin sets up the redirected output and calls the function
 * found there. The functions act on the shared ShellContext: they switch echo, move or drop the
 * current batch frame, record directories per drive, or ask for the exit. CALL and FOR parse a new
 * command from their own tail and send it back through the executor. Failures are told to the user
 * through tell and are not returned.
 */
#include "shell/builtins.h"

#include "platform/ascii.h"
#include "platform/control_codes.h"
#include "platform/master_environment.h"
#include "platform/native_files.h"
#include "platform/terminal_device.h"
#include "shell/ctty.h"
#include "shell/executor.h"
#include "shell/programs.h"
#include "shell/redirection.h"

#include <fstream>

namespace trevanti::shell {

namespace {

using platform::working_directory;

constexpr char INVALID_DRIVE[] = "Invalid drive specification"; // COMMAND.COM's own words
constexpr std::size_t TYPE_CHUNK = 4096;

// Only the current drive's directory is the working directory of the process; those of other
// drives are just remembered in drive_dirs. On C:, "CD D:" shows the remembered one, "CD D:\X"
// replaces it, and "CD C:" shows the same as a bare CD.
void builtin_cd(ShellContext& ctx, const Command& cmd) {
    if (cmd.args.empty()) {
        out(ctx, current_dos_dir(ctx));
        return;
    }
    const std::string& arg = cmd.args[0];
    const char drive = arg.size() >= 2 && arg[1] == ':' ? platform::ascii_upper(arg[0]) : ctx.drive;
    if (!ctx.drives.root(drive)) {
        tell(ctx, INVALID_DRIVE);
        return;
    }
    const bool drive_only = arg.size() == 2 && arg[1] == ':';
    if (drive_only && drive != ctx.drive) {
        // A drive with no entry yet counts as being at its root.
        auto it = ctx.drive_dirs.find(drive);
        out(ctx, std::string(1, drive) + ":" +
                     platform::ascii_upper(it == ctx.drive_dirs.end() ? "\\" : it->second));
        return;
    }
    if (drive_only) {
        out(ctx, current_dos_dir(ctx));
        return;
    }
    const platform::ResolvedPath r = resolve(ctx, arg);
    if (r.error != 0 || !platform::is_directory(r.native)) {
        tell(ctx, "Invalid directory");
        return;
    }
    // For another drive the directory is only noted here; change_drive enters it when that drive
    // is chosen.
    if (drive != ctx.drive)
        ctx.drive_dirs[drive] = dos_dir_on(ctx, drive, r.native);
    else if (!platform::change_directory(r.native))
        tell(ctx, "Invalid directory");
}

void builtin_del(ShellContext& ctx, const Command& cmd) {
    if (cmd.args.empty()) {
        tell(ctx, "Required parameter missing");
        return;
    }
    const std::string& pattern = cmd.args[0];
    std::vector<std::string> victims;
    // A plain name goes in unchecked; if the file is missing, the remove call below reports it.
    if (has_wildcard(pattern))
        victims = matching_files(ctx, pattern);
    else
        victims.push_back(pattern);
    if (victims.empty()) {
        tell(ctx, "File not found");
        return;
    }
    // A file that cannot be removed gets its message, and the loop goes on with the next one.
    for (const std::string& v : victims) {
        const int error = ctx.files.remove(absolute_dos(ctx, v));
        if (error == platform::DOS_FILE_NOT_FOUND)
            tell(ctx, "File not found");
        else if (error == platform::DOS_PATH_NOT_FOUND)
            tell(ctx, "Path not found");
        else if (error != 0)
            tell(ctx, "Access denied");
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
    const std::string word = platform::ascii_upper(trim(text));
    // The switch needs a blank after the name: "ECHO ON" turns echo on, while "ECHO.ON" prints ON.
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
    // A name alone ("SET PATH") is an error here, and so is an empty name ("SET =X").
    if (eq == std::string_view::npos || eq == 0) {
        tell(ctx, "Syntax error");
        return;
    }
    // The key keeps its "=" and is upper-cased, the value stays as typed: "path=c:\dos" gives
    // "PATH=" and "c:\dos".
    const std::string key = platform::ascii_upper(tail.substr(0, eq + 1));
    const std::string_view value = tail.substr(eq + 1);
    if (!set_master_entry(ctx, key, value)) tell(ctx, "Out of environment space");
}

// Needs a running batch, since it works on the last entry of ctx.frames.
void builtin_goto(ShellContext& ctx, const Command& cmd) {
    BatchFrame& frame = ctx.frames.back();
    std::string target = cmd.args.empty() ? "" : cmd.args[0];
    while (!target.empty() && target.front() == ':') target.erase(0, 1);
    target = label_name(target);
    // The search starts at the first line, so a jump can go backward and the first of several
    // equal labels wins. Both sides are cut to eight characters: LONGLABEL1 and LONGLABEL2 are the
    // same label. An empty target finds nothing.
    for (std::size_t i = 0; i < frame.lines.size() && !target.empty(); ++i) {
        if (label_of(frame.lines[i]) == target) {
            frame.next = i + 1;
            return;
        }
    }
    tell(ctx, "Label not found");
    // A missing label ends the batch. The frame reference is invalid from here on.
    ctx.frames.pop_back();
}

void builtin_call(ShellContext& ctx, const Command& cmd) {
    Command sub = parse_line(cmd.tail);
    // run_builtin has not opened CALL's redirections, so they move to the called command, behind
    // its own.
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
    // Stops once the shift has passed the last parameter: with three of them it never exceeds 3.
    if (frame.shift < frame.params.size()) ++frame.shift;
}

void builtin_pause(ShellContext& ctx, const Command&) {
    emit(ctx, "Press any key to continue . . .");
    if (ctty_carrying(ctx)) {
        ctty_wait_key(ctx);
    } else {
        // Any key, as DOS takes it: on a terminal without waiting for Enter.
        platform::wait_any_key(platform::STANDARD_INPUT,
                               [&ctx] { return ctx.signals.ending != 0; });
    }
    emit(ctx, CRLF);
}

void builtin_cls(ShellContext& ctx, const Command&) {
    // ANSI sequences: the cursor goes home, then the screen is erased.
    emit(ctx, "\x1b[H\x1b[2J");
}

void builtin_rem(ShellContext&, const Command&) {}

// The file's bytes as they are, up to a Ctrl-Z, as DOS types a text file.
void builtin_type(ShellContext& ctx, const Command& cmd) {
    if (cmd.args.empty()) {
        tell(ctx, "Required parameter missing");
        return;
    }
    const platform::ResolvedPath r = resolve(ctx, cmd.args[0]);
    if (has_wildcard(cmd.args[0]) || r.error != 0 || !r.exists ||
        !platform::is_regular_file(r.native)) {
        tell(ctx, "File not found - " + cmd.args[0]);
        return;
    }
    std::ifstream in(r.native, std::ios::binary);
    std::string chunk(TYPE_CHUNK, '\0');
    // The last read usually comes up short and sets the stream's fail state, but gcount still
    // tells how many bytes arrived. They are sent before the loop condition is tested again.
    while (in) {
        in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        const std::string_view got(chunk.data(), static_cast<std::size_t>(in.gcount()));
        const std::size_t end = got.find(CTRL_Z);
        emit(ctx, got.substr(0, end));
        if (end != std::string_view::npos) break;
    }
}

// FOR %V IN (set) DO command: the command once for each item, %V replaced by it; an item with
// a wildcard stands for the files it matches.
void builtin_for(ShellContext& ctx, const Command& cmd) {
    const std::optional<ForLoop> loop = parse_for(cmd.tail);
    if (!loop) {
        tell(ctx, "Syntax error");
        return;
    }
    // The wildcards are expanded in full before the first command runs, so files that the loop
    // creates or deletes do not change the list.
    std::vector<std::string> items;
    for (const std::string& item : loop->set) {
        if (!has_wildcard(item)) {
            items.push_back(item);
            continue;
        }
        for (std::string& f : matching_files(ctx, item)) items.push_back(std::move(f));
    }
    const std::string reference = std::string("%") + loop->variable;
    for (const std::string& item : items) {
        std::string line = loop->command;
        // The search resumes behind the inserted item, so an item that itself contains the
        // reference is not replaced again and the loop ends.
        for (std::size_t at = line.find(reference); at != std::string::npos;
             at = line.find(reference, at + item.size()))
            line.replace(at, reference.size(), item);
        Command sub = parse_line(line);
        // The kind is tested first because builtin is null for other kinds of command.
        if (sub.kind == Command::Kind::Builtin && sub.builtin->run == builtin_for) {
            tell(ctx, "FOR cannot be nested");
            return;
        }
        // FOR's redirections are handed to the command of every item, as run_builtin leaves them
        // unopened.
        sub.redirections.insert(sub.redirections.end(), cmd.redirections.begin(),
                                cmd.redirections.end());
        if (ctx.echo && !sub.quiet)
            out(ctx, CRLF + current_dos_dir(ctx) + ">" + std::string(trim(line)));
        // Both values are needed: a CALLed batch makes the stack deeper, while a batch that
        // replaces the current one leaves the depth equal and shows only in the count.
        const std::size_t depth = ctx.frames.size();
        const std::size_t started = ctx.batches_started;
        execute(ctx, sub);
        // A CALLed batch runs before the next item; one run without CALL has taken over.
        if (ctx.frames.size() > depth)
            run_batches(ctx, depth);
        else if (ctx.batches_started != started)
            return;
        // EXIT or an ending signal drops the remaining items.
        if (ctx.exit_requested || ctx.signals.ending) return;
    }
}

// Name, alias, function, and whether the redirections are passed on instead of opened by
// run_builtin. That last flag is set for CALL and FOR, which give them to the commands they run.
constexpr BuiltinCommand BUILTINS[] = {
    {"ECHO", "", builtin_echo, false},    {"REM", "", builtin_rem, false},
    {"SET", "", builtin_set, false},      {"GOTO", "", builtin_goto, false},
    {"DEL", "ERASE", builtin_del, false}, {"CD", "CHDIR", builtin_cd, false},
    {"CALL", "", builtin_call, true},     {"EXIT", "", builtin_exit, false},
    {"SHIFT", "", builtin_shift, false},  {"PAUSE", "", builtin_pause, false},
    {"CLS", "", builtin_cls, false},      {"TYPE", "", builtin_type, false},
    {"FOR", "", builtin_for, true},       {"CTTY", "", builtin_ctty, false},
};

} // namespace

// The comparison is exact, so the name must come in upper case. An empty name is refused because
// it would equal the empty aliases. The pointer stays valid for the whole run, since the table is
// constant.
const BuiltinCommand* find_builtin(std::string_view name) {
    for (const BuiltinCommand& b : BUILTINS)
        if (!name.empty() && (b.name == name || b.alias == name)) return &b;
    return nullptr;
}

void change_drive(ShellContext& ctx, char drive) {
    const std::optional<std::string> root = ctx.drives.root(drive);
    if (!root) {
        tell(ctx, INVALID_DRIVE);
        return;
    }
    if (drive == ctx.drive) return;
    const std::string cwd = working_directory();
    // The directory being left is noted before the change, so that a later return to this drive
    // finds it.
    ctx.drive_dirs[ctx.drive] = dos_dir_on(ctx, ctx.drive, cwd);
    auto it = ctx.drive_dirs.find(drive);
    const std::string dir = it == ctx.drive_dirs.end() ? "\\" : it->second;
    platform::ResolvedPath target =
        platform::resolve_dos_path(ctx.drives, cwd, std::string(1, drive) + ":" + dir);
    // A remembered directory that no longer exists gives way to the root of the drive.
    std::string host =
        target.error == 0 && platform::is_directory(target.native) ? target.native : *root;
    if (host.empty()) host = "/";
    if (!platform::change_directory(host)) {
        tell(ctx, INVALID_DRIVE);
        return;
    }
    // Set only after the directory change worked, so a failure leaves the current drive as it was.
    ctx.drive = drive;
}

// The command must be of Kind::Builtin with its builtin pointer set. If a redirection cannot be
// opened, the command does not run at all.
void run_builtin(ShellContext& ctx, const Command& cmd) {
    Streams streams;
    if (!cmd.builtin->passes_redirections && !open_streams(ctx, cmd.redirections, streams)) return;
    // The earlier output is put back after the run, because CALL and FOR can lead to another
    // run_builtin inside this one. A negative streams.out leaves the output where it was.
    const int saved = ctx.out_fd;
    if (streams.out >= 0) ctx.out_fd = streams.out;
    cmd.builtin->run(ctx, cmd);
    ctx.out_fd = saved;
}

} // namespace trevanti::shell
