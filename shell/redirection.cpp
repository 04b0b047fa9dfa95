/*
 * Opens the files a command's redirections name and keeps their descriptors for it. open_streams
 * takes the list in order, gets each descriptor from open_redirection and stores it in the
 * caller's Streams. The destructor of Streams closes what was stored, also when a later
 * redirection failed.
 */
#include "shell/redirection.h"

#include "platform/ascii.h"
#include "platform/native_files.h"
#include "shell/batch.h"

namespace trevanti::shell {

namespace {

bool is_device(std::string_view path, std::string_view device) {
    const std::string last = platform::ascii_upper(path.substr(directory_part(path).size()));
    return last == device || last.starts_with(std::string(device) + ".");
}

int open_redirection(ShellContext& ctx, const Redirection& r) {
    // Tested before resolve, so NUL opens even behind a directory that does not exist; NUL.TXT
    // counts as NUL, NULL does not.
    if (is_device(r.path, "NUL")) return platform::open_null_device();
    const platform::ResolvedPath path = resolve(ctx, r.path);
    if (path.error != 0) {
        tell(ctx, "Path not found");
        return -1;
    }
    int fd = -1;
    if (r.kind == Redirection::Kind::Input) {
        if (!path.exists) {
            tell(ctx, "File not found");
            return -1;
        }
        fd = platform::open_to_read(path.native);
    } else {
        fd = platform::open_to_write(path.native, r.kind == Redirection::Kind::Append);
    }
    if (fd < 0) tell(ctx, "Access denied");
    return fd;
}

} // namespace

Streams::~Streams() {
    platform::close_descriptor(in);
    platform::close_descriptor(out);
}

bool open_streams(ShellContext& ctx, const std::vector<Redirection>& list, Streams& s) {
    for (const Redirection& r : list) {
        if (is_device(r.path, "CON")) continue; // the terminal it already has
        const int fd = open_redirection(ctx, r);
        if (fd < 0) return false;
        int& slot = r.kind == Redirection::Kind::Input ? s.in : s.out;
        // The last redirection of a direction wins: with > A > B, A is opened for writing too,
        // then closed in favour of B.
        platform::close_descriptor(slot);
        slot = fd;
    }
    return true;
}

} // namespace trevanti::shell
