#include "shell/context.h"

#include "platform/ascii.h"
#include "platform/master_environment.h"
#include "platform/native_files.h"
#include "shell/batch.h"
#include "shell/ctty.h"

namespace trevanti::shell {

using platform::working_directory;

bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
    return s;
}

std::string extension_of(std::string_view name) {
    const std::size_t slash = name.find_last_of("\\/");
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
        return {};
    return platform::ascii_upper(name.substr(dot));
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

void emit(ShellContext& ctx, std::string_view text) {
    if (ctx.out_fd == platform::STANDARD_OUTPUT && ctty_carrying(ctx))
        ctty_write(ctx, text);
    else
        platform::write_all(ctx.out_fd, text);
}

void out(ShellContext& ctx, std::string_view text) {
    emit(ctx, std::string(text) + CRLF);
}

void tell(ShellContext& ctx, std::string_view text) {
    if (ctty_carrying(ctx))
        ctty_write(ctx, std::string(text) + CRLF);
    else
        shell_message(text);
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
        return std::string(1, ctx.drive) + ":" +
               platform::ascii_upper(dos_dir_on(ctx, ctx.drive, cwd));
    return platform::dos_current_directory(ctx.drives, cwd);
}

// A DOS path in a form the process's working directory resolves: a relative path on another
// drive gets that drive's current directory, the current drive's letter goes.
std::string absolute_dos(const ShellContext& ctx, std::string_view path) {
    if (path.size() < 2 || path[1] != ':') return std::string(path);
    const char drive = platform::ascii_upper(path[0]);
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
        if (platform::is_regular_file(resolve(ctx, dir + name).native)) found.push_back(dir + name);
    }
    return found;
}

// IF EXIST: a file (never a directory), any match of a wildcard, or NUL in an existing
// directory.
bool file_exists(ShellContext& ctx, std::string_view path) {
    if (has_wildcard(path)) return !matching_files(ctx, path).empty();
    const std::string_view dir = directory_part(path);
    const std::string last = platform::ascii_upper(path.substr(dir.size()));
    if (last == "NUL" || last.starts_with("NUL.")) {
        const platform::ResolvedPath d = resolve(ctx, dir.empty() ? "." : dir);
        return d.error == 0 && platform::is_directory(d.native);
    }
    const platform::ResolvedPath r = resolve(ctx, path);
    return r.error == 0 && r.exists && platform::is_regular_file(r.native);
}

ShellContext::ShellContext(platform::DriveMap drive_map, std::string master, ShellSignals& sig,
                           platform::Clock& wait_clock)
    : drives(std::move(drive_map)), files(drives), master_path(std::move(master)), signals(sig),
      clock(wait_clock) {
    drive = platform::dos_current_directory(drives, working_directory())[0];
}

ShellContext::~ShellContext() = default;

void shell_message(std::string_view text) {
    platform::write_all(platform::STANDARD_ERROR, std::string(text) + CRLF);
}

namespace {

// The block file is gone or is not one to trust (another user's file under its name): the
// copy goes on, without the stacked commands, which the menu may have taken from the block
// since trshell last read it.
void lose_block(ShellContext& ctx) {
    platform::env_block_set(ctx.master_copy, std::string(platform::STACKED_COMMANDS_VARIABLE) + "=",
                            "");
}

} // namespace

std::string master_block(ShellContext& ctx) {
    if (std::optional<std::string> block = platform::read_master_block(ctx.master_path))
        ctx.master_copy = std::move(*block);
    else
        lose_block(ctx);
    return ctx.master_copy;
}

bool set_master_entry(ShellContext& ctx, std::string_view key, std::string_view value) {
    bool reached = false;
    const bool stored = platform::update_master_block(ctx.master_path, [&](std::string& block) {
        reached = true;
        if (!platform::env_block_set(block, key, value)) return false;
        ctx.master_copy = block;
        return true;
    });
    if (stored || reached) return stored;
    lose_block(ctx);
    return platform::env_block_set(ctx.master_copy, key, value);
}

std::optional<std::string> master_variable(ShellContext& ctx, std::string_view name) {
    return platform::env_block_get(master_block(ctx), platform::ascii_upper(name) + "=");
}

} // namespace trevanti::shell
