/*
 * Thin wrappers over POSIX calls that keep no state of their own: an opener hands its caller a raw
 * descriptor to close, and a failed write is not reported.
 */
#include "platform/native_files.h"

#include "platform/posix_file_system.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace trevanti::platform {

namespace {

constexpr mode_t NEW_FILE_MODE = 0666; // less the umask, as every program creates files

} // namespace

bool is_regular_file(const std::string& native) {
    // stat follows symbolic links, so a link to a regular file counts; a dangling one gives false.
    struct stat st {};
    return ::stat(native.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool is_directory(const std::string& native) {
    struct stat st {};
    return ::stat(native.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool is_executable(const std::string& native) {
    return ::access(native.c_str(), X_OK) == 0;
}

bool change_directory(const std::string& native) {
    return ::chdir(native.c_str()) == 0;
}

int open_null_device() {
    return ::open("/dev/null", O_RDWR | O_CLOEXEC);
}

int open_to_read(const std::string& native) {
    return ::open(native.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
}

int open_to_write(const std::string& native, bool append) {
    // Without O_EXCL in the flags, open_creating retries an EEXIST answer, up to 8 tries.
    return open_creating(native,
                         O_WRONLY | O_CREAT | (append ? O_APPEND : O_TRUNC) | O_CLOEXEC | O_NOCTTY,
                         NEW_FILE_MODE);
}

void close_descriptor(int fd) {
    // Takes the -1 of a failed open as a no-op.
    if (fd >= 0) ::close(fd);
}

void write_all(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0 && errno == EINTR) continue;
        // Zero also ends the loop, which would otherwise spin without progress.
        if (n <= 0) return;
        // After a short write only the rest is sent: 4 of 10 bytes taken leaves 6.
        text.remove_prefix(static_cast<std::size_t>(n));
    }
}

} // namespace trevanti::platform
