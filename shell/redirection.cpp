#include "shell/redirection.h"

#include "platform/ascii.h"
#include "platform/posix_file_system.h"
#include "shell/batch.h"

#include <fcntl.h>
#include <unistd.h>

namespace trevanti::shell {

namespace {

bool is_device(std::string_view path, std::string_view device) {
    const std::string last = platform::ascii_upper(path.substr(directory_part(path).size()));
    return last == device || last.starts_with(std::string(device) + ".");
}

int open_redirection(ShellContext& ctx, const Redirection& r) {
    if (is_device(r.path, "NUL")) return ::open("/dev/null", O_RDWR | O_CLOEXEC);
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
        fd = ::open(path.host.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    } else {
        const int mode = r.kind == Redirection::Kind::Append ? O_APPEND : O_TRUNC;
        fd = platform::open_creating(path.host, O_WRONLY | O_CREAT | mode | O_CLOEXEC | O_NOCTTY,
                                     0666);
    }
    if (fd < 0) tell(ctx, "Access denied");
    return fd;
}

} // namespace

Streams::~Streams() {
    if (in >= 0) ::close(in);
    if (out >= 0) ::close(out);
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

} // namespace trevanti::shell
