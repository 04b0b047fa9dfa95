#include "platform/program_carrier.h"

#include "platform/process.h"

#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <optional>

#include <poll.h>
#include <unistd.h>

namespace trevanti::platform {

namespace {

constexpr std::size_t READ_CHUNK = 4096;
// Program output waits while this much is still on its way to the caller.
constexpr std::size_t LINE_HIGH_WATER = std::size_t{64} * 1024;
constexpr int IDLE_WAIT_MS = 1000;
constexpr int REAP_POLL_MS = 20; // waits on a process group have no descriptor
constexpr int LAST_OUTPUT_MS = 10000;

using Clock = std::chrono::steady_clock;

bool group_alive(pid_t group) {
    return ::kill(-group, 0) == 0 || errno == EPERM;
}

class Run {
  public:
    Run(CallerLine& line, ProgramSide& program, pid_t pid, CarriedConsole* console)
        : line_(line), program_(program), pid_(pid), console_(console), pidfd_(open_pidfd(pid)) {}
    ~Run() {
        if (pidfd_ >= 0) ::close(pidfd_);
    }
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;

    CarryResult carry(const CarryTimes& times) {
        while (!exited()) {
            move_bytes();
            if (line_.lost()) return hang_up(times);
            if (exited()) break;
            wait(IDLE_WAIT_MS);
        }
        // What the program wrote before it ended still goes to the caller.
        while (read_program()) {
        }
        line_.flush(LAST_OUTPUT_MS);
        return {*status_, line_.lost()};
    }

  private:
    bool exited() {
        if (!status_) status_ = poll_program(pid_);
        return status_.has_value();
    }

    void move_bytes() {
        std::string in;
        line_.receive(in);
        to_program_ += in;
        if (std::optional<WindowSize> size = line_.take_window_size()) program_.resize(*size);
        if (console_ != nullptr) to_program_ += console_->take_keys();
        write_program();
        read_program();
        line_.transmit();
    }

    // The program's end while anyone holds it open.
    int program_fd() const { return program_closed_ ? -1 : program_.carrier_fd(); }

    void write_program() {
        const int fd = program_fd();
        while (!to_program_.empty() && fd >= 0) {
            const ssize_t n = ::write(fd, to_program_.data(), to_program_.size());
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                if (errno != EAGAIN) to_program_.clear(); // nobody reads them any more
                return;
            }
            to_program_.erase(0, static_cast<std::size_t>(n));
        }
    }

    // One chunk of the program's output to the caller and the console; false when none came.
    bool read_program() {
        const int fd = program_fd();
        if (fd < 0 || line_.pending() >= LINE_HIGH_WATER) return false;
        std::array<char, READ_CHUNK> buf;
        ssize_t n;
        do n = ::read(fd, buf.data(), buf.size());
        while (n < 0 && errno == EINTR);
        if (n < 0 && errno == EAGAIN) return false;
        if (n <= 0) { // every holder of the program's end has closed it (EIO, or the end)
            program_closed_ = true;
            return false;
        }
        std::string shown;
        line_.send_program_output(std::string_view(buf.data(), static_cast<std::size_t>(n)), shown);
        if (console_ != nullptr && !shown.empty()) console_->show(shown);
        return true;
    }

    void wait(int timeout_ms) {
        std::array<pollfd, 5> fds{};
        std::size_t count = 0;
        auto add = [&](int fd, short events) {
            if (fd >= 0 && events != 0) fds[count++] = pollfd{fd, events, 0};
        };
        add(line_.input_fd(), POLLIN);
        add(line_.output_fd(), line_.pending() > 0 ? POLLOUT : 0);
        const short program_events = static_cast<short>(
            (line_.pending() < LINE_HIGH_WATER ? POLLIN : 0) | (to_program_.empty() ? 0 : POLLOUT));
        add(program_fd(), program_events);
        add(pidfd_, POLLIN);
        add(console_ != nullptr ? console_->key_fd() : -1, POLLIN);
        // Without a descriptor for the program's end, its exit is looked for now and then.
        ::poll(fds.data(), count, pidfd_ >= 0 ? timeout_ms : REAP_POLL_MS);
    }

    // Waits up to ms for the program and all of its group to be gone.
    bool wait_gone(int ms) {
        const auto end = Clock::now() + std::chrono::milliseconds(ms);
        for (;;) {
            if (exited() && !group_alive(pid_)) return true;
            if (Clock::now() >= end) return false;
            pollfd p{pidfd_, POLLIN, 0};
            ::poll(&p, pidfd_ >= 0 && !status_ ? 1 : 0, REAP_POLL_MS);
        }
    }

    CarryResult hang_up(const CarryTimes& times) {
        program_.hang_up();
        if (!wait_gone(times.hang_up_ms)) {
            ::kill(-pid_, SIGTERM);
            if (!wait_gone(times.terminate_ms)) {
                ::kill(-pid_, SIGKILL);
                if (!status_) status_ = wait_program(pid_);
            }
        }
        return {*status_, true};
    }

    CallerLine& line_;
    ProgramSide& program_;
    pid_t pid_;
    CarriedConsole* console_;
    int pidfd_;
    std::optional<int> status_;
    std::string to_program_;
    bool program_closed_ = false;
};

} // namespace

CarryResult carry_program(CallerLine& line, ProgramSide& program, pid_t pid,
                          CarriedConsole* console, const CarryTimes& times) {
    Run run(line, program, pid, console);
    return run.carry(times);
}

} // namespace trevanti::platform
