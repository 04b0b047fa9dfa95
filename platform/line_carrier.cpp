#include "platform/line_carrier.h"

#include <array>
#include <cerrno>
#include <optional>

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

// One carrying between the line and the program, step by step.
class Carrying {
  public:
    Carrying(SerialLine& line, int program_fd, int program_pidfd, const CarrierHooks& hooks)
        : line_(line), program_fd_(program_fd), pidfd_(program_pidfd), hooks_(hooks) {}

    std::optional<CarryEnd> ended() const {
        if (hooks_.stop && hooks_.stop()) return CarryEnd::Stopped;
        if (line_.gone()) return CarryEnd::LineGone;
        if (!program_open_ && line_.pending() == 0) return CarryEnd::ProgramEnded;
        return std::nullopt;
    }

    // Waits for the line, the program's side or the program's end; false on a failed wait.
    bool wait() {
        count_ = 0;
        const int line_fd = line_.input_fd();
        if (line_fd >= 0) waits_[count_++] = {line_fd, POLLIN, 0};
        program_slot_ = program_open_ ? add(program_fd_) : NONE;
        pid_slot_ = program_open_ && !program_ended_ && pidfd_ >= 0 ? add(pidfd_) : NONE;
        const int timeout = line_.pending() > 0 || program_ended_ ? PENDING_WAIT_MS : IDLE_WAIT_MS;
        return ::poll(waits_.data(), count_, timeout) >= 0 || errno == EINTR;
    }

    void pass_on() {
        line_.transmit();
        line_.receive(from_caller_);
        if (!from_caller_.empty()) {
            if (hooks_.to_program) hooks_.to_program(from_caller_);
            if (program_open_) write_all(program_fd_, from_caller_);
            from_caller_.clear();
        }
        if (program_open_ && !drain_program(program_fd_, from_program_)) program_open_ = false;
        to_caller(line_, hooks_, from_program_);
        if (ready(pid_slot_)) program_ended_ = true;
        // The program has ended and its side has no more to give: only a descendant could
        // still hold it open.
        if (program_ended_ && program_open_ && !ready(program_slot_)) program_open_ = false;
    }

  private:
    static constexpr nfds_t NONE = 3;

    nfds_t add(int fd) {
        waits_[count_] = {fd, POLLIN, 0};
        return count_++;
    }
    bool ready(nfds_t slot) const { return slot < count_ && (waits_[slot].revents & POLLIN) != 0; }

    SerialLine& line_;
    int program_fd_;
    int pidfd_;
    const CarrierHooks& hooks_;
    bool program_open_ = true;
    bool program_ended_ = false;
    std::string from_program_, from_caller_;
    std::array<pollfd, 3> waits_{};
    nfds_t count_ = 0, program_slot_ = NONE, pid_slot_ = NONE;
};

} // namespace

CarryEnd carry(SerialLine& line, int program_fd, int program_pidfd, const CarrierHooks& hooks) {
    Carrying carrying(line, program_fd, program_pidfd, hooks);
    for (;;) {
        if (const std::optional<CarryEnd> end = carrying.ended()) return *end;
        if (!carrying.wait()) return CarryEnd::LineGone;
        carrying.pass_on();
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
