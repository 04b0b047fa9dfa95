#include "platform/line_carrier.h"

#include <array>
#include <cerrno>

#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace trevanti::platform {

namespace {

constexpr std::size_t CHUNK = 4096;
// While bytes wait for the caller, the loop looks again this often.
constexpr int PENDING_WAIT_MS = 10;
// A backstop for a signal that lands between the stop check and the wait.
constexpr int IDLE_WAIT_MS = 250;

// Everything the program has written so far, or false at its end.
bool drain_program(int fd, std::string& out) {
    std::array<char, CHUNK> buffer{};
    for (;;) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n > 0) {
            out.append(buffer.data(), static_cast<std::size_t>(n));
            if (static_cast<std::size_t>(n) < buffer.size()) return true;
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) return true;
        return false; // the end, or an error that is one (EIO on a hung-up terminal)
    }
}

void write_all(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n > 0) {
            data.remove_prefix(static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) {
            pollfd p{fd, POLLOUT, 0};
            ::poll(&p, 1, IDLE_WAIT_MS);
            continue;
        }
        return; // the program's side is gone: what it would have read is lost with it
    }
}

void to_caller(SerialLine& line, const CarrierHooks& hooks, std::string& bytes) {
    if (bytes.empty()) return;
    if (hooks.shown) hooks.shown(bytes);
    if (hooks.to_caller) hooks.to_caller(bytes);
    line.queue(bytes);
    line.transmit();
    bytes.clear();
}

} // namespace

CarryEnd carry(SerialLine& line, int program_fd, int program_pidfd, const CarrierHooks& hooks) {
    bool program_open = true;
    bool program_ended = false;
    std::string from_program, from_caller;
    for (;;) {
        if (hooks.stop && hooks.stop()) return CarryEnd::Stopped;
        if (line.gone()) return CarryEnd::LineGone;
        if (!program_open && line.pending() == 0) return CarryEnd::ProgramEnded;
        std::array<pollfd, 3> waits{};
        nfds_t count = 0;
        const int line_fd = line.input_fd();
        if (line_fd >= 0) waits[count++] = {line_fd, POLLIN, 0};
        const nfds_t program_slot = count;
        if (program_open) waits[count++] = {program_fd, POLLIN, 0};
        const nfds_t pid_slot = count;
        if (program_open && !program_ended && program_pidfd >= 0)
            waits[count++] = {program_pidfd, POLLIN, 0};
        const int timeout = line.pending() > 0 || program_ended ? PENDING_WAIT_MS : IDLE_WAIT_MS;
        const int ready = ::poll(waits.data(), count, timeout);
        if (ready < 0 && errno != EINTR) return CarryEnd::LineGone;
        line.transmit();
        line.receive(from_caller);
        if (!from_caller.empty()) {
            if (hooks.to_program) hooks.to_program(from_caller);
            if (program_open) write_all(program_fd, from_caller);
            from_caller.clear();
        }
        if (program_open) {
            const bool more = drain_program(program_fd, from_program);
            to_caller(line, hooks, from_program);
            if (!more) program_open = false;
        }
        if (pid_slot < count && (waits[pid_slot].revents & POLLIN) != 0) program_ended = true;
        // The program has ended and its side has no more to give: only a descendant could
        // still hold it open.
        if (program_ended && program_open && (waits[program_slot].revents & POLLIN) == 0)
            program_open = false;
    }
}

int open_pidfd(pid_t pid) {
#ifdef SYS_pidfd_open
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
    return -1;
#endif
}

bool wait_pidfd(int pidfd, int timeout_ms) {
    pollfd p{pidfd, POLLIN, 0};
    int ready;
    do ready = ::poll(&p, 1, timeout_ms);
    while (ready < 0 && errno == EINTR);
    return ready > 0;
}

} // namespace trevanti::platform
