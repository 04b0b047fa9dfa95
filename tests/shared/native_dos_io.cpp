/*
 * Carries out DOS file and memory calls with POSIX ones, inside a scratch directory. Opening or
 * creating a file stores its descriptor under a new DOS handle, which the read, write, seek and
 * close calls look up. The counters let a test check what the code under test asked for and what
 * it left open.
 */
#include "tests/shared/native_dos_io.h"

#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace trevanti::testing {

std::string NativeDosIo::native_path(std::string_view name) const {
    // The name is added as it stands, with no drive mapping or change of case, so callers give
    // plain file names that match the disk.
    return dir_.path() + "/" + std::string(name);
}

NativeDosIo::~NativeDosIo() {
    // Descriptors the code under test left open are closed here, so they do not pile up over a
    // test run.
    for (auto& [handle, fd] : fds_) ::close(fd);
}

std::int16_t NativeDosIo::dos_open(std::string_view name, int mode) {
    ++opens;
    static constexpr int FLAGS[] = {O_RDONLY, O_WRONLY, O_RDWR};
    // A mode outside 0 to 2 opens the file for reading only.
    const int fd = ::open(native_path(name).c_str(), FLAGS[mode >= 0 && mode <= 2 ? mode : 0]);
    if (fd < 0) return -1;
    // Handles count upwards and are not reused after a close, so a stale handle is not found
    // instead of reaching another file.
    fds_[next_handle_] = fd;
    ++open_handles;
    return next_handle_++;
}

std::int16_t NativeDosIo::dos_create(std::string_view name) {
    ++opens;
    const int fd = ::open(native_path(name).c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return -1;
    fds_[next_handle_] = fd;
    ++open_handles;
    return next_handle_++;
}

std::int32_t NativeDosIo::dos_read(std::int16_t handle, void* buffer, std::uint16_t count) {
    ++reads;
    auto it = fds_.find(handle);
    if (it == fds_.end() || fail_reads) return -1;
    return static_cast<std::int32_t>(::read(it->second, buffer, count));
}

std::uint16_t NativeDosIo::dos_write(std::int16_t handle, const void* buffer, std::uint16_t count) {
    auto it = fds_.find(handle);
    if (it == fds_.end()) return 0;
    const ssize_t n = ::write(it->second, buffer, count);
    // A failed write is reported as 0 bytes written, since the unsigned result has no room for -1.
    return n < 0 ? 0 : static_cast<std::uint16_t>(n);
}

std::int32_t NativeDosIo::dos_seek(std::int16_t handle, std::int32_t offset, int method) {
    ++seeks;
    auto it = fds_.find(handle);
    if (it == fds_.end()) return -1;
    static constexpr int WHENCE[] = {SEEK_SET, SEEK_CUR, SEEK_END};
    return static_cast<std::int32_t>(::lseek(it->second, offset, WHENCE[method % 3]));
}

std::int32_t NativeDosIo::dos_seek_record(std::int16_t handle, std::uint16_t index,
                                          std::uint16_t size, int method) {
    // Widened before multiplying, because two 16-bit values would be promoted to int and a large
    // product could overflow it.
    const std::int32_t offset = static_cast<std::int32_t>(std::uint32_t{index} * size);
    return dos_seek(handle, offset, method);
}

void NativeDosIo::dos_close(std::int16_t handle) {
    auto it = fds_.find(handle);
    if (it == fds_.end()) return;
    ::close(it->second);
    fds_.erase(it);
    --open_handles;
}

void* NativeDosIo::dos_getmem(std::uint32_t size) {
    allocations.push_back(size);
    ++live_blocks;
    // The block is zero-filled. A request for 0 bytes still gets one byte, while allocations keeps
    // the 0 that was asked for.
    return std::calloc(size == 0 ? 1 : size, 1);
}

void NativeDosIo::dos_freemem(void*& block) {
    // The caller's pointer is set to null below, so freeing it a second time stops here and
    // live_blocks drops once.
    if (block == nullptr) return;
    std::free(block);
    block = nullptr;
    --live_blocks;
}

} // namespace trevanti::testing
