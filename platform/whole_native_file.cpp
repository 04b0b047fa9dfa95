/*
 * Reads a whole file into memory up to a limit, or writes a new one in full, with plain POSIX
 * calls. Failures come back as text, and each path that got a descriptor closes it.
 */
#include "platform/whole_native_file.h"

#include <array>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace trevanti::platform {

NativeFileRead read_native_file(const std::string& path, std::size_t limit) {
    NativeFileRead result;
    // Non-blocking, so a FIFO or device named by mistake cannot hang the start.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        result.error = std::strerror(errno);
        return result;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        // If fstat itself fails, st is still all zero, so the second text is given.
        result.error = S_ISDIR(st.st_mode) ? "is a directory" : "not a regular file";
        ::close(fd);
        return result;
    }
    std::array<char, 4096> buf;
    // Going on at exactly the limit lets one more read tell a file that just fits from a larger
    // one. With limit 10, a 5000-byte file gives 4096 bytes at once and is trimmed to 11.
    while (result.bytes.size() <= limit) {
        const ssize_t n = ::read(fd, buf.data(), buf.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            result.error = std::strerror(errno);
            ::close(fd);
            return result;
        }
        if (n == 0) break;
        result.bytes.append(buf.data(), static_cast<std::size_t>(n));
    }
    if (result.bytes.size() > limit + 1) result.bytes.resize(limit + 1);
    ::close(fd);
    result.ok = true;
    return result;
}

std::string write_new_native_file(const std::string& path, std::string_view bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return std::strerror(errno);
    std::string failure;
    while (!bytes.empty() && failure.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        // A write that takes nothing counts as a full disk, or the loop would never end.
        if (n <= 0)
            failure = std::strerror(n < 0 ? errno : ENOSPC);
        else
            bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    if (::close(fd) != 0 && failure.empty()) failure = std::strerror(errno);
    // O_EXCL means this call made the file, so the removal cannot hit one that was there before.
    if (!failure.empty()) ::unlink(path.c_str());
    return failure;
}

} // namespace trevanti::platform
