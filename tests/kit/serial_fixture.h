// The caller's lines for the port's tests: pseudo-terminals and socket pairs, with the
// caller's end held by the test, and a kit whose COM1 is the other end.
#pragma once

#include "kit/caller/caller_steps.h"
#include "kit/core/clock_time.h"
#include "kit/core/kit.h"
#include "kit/terminal/serial_port.h"
#include "kit/terminal/terminal_steps.h"
#include "platform/clock.h"
#include "platform/environment.h"
#include "platform/posix_file_system.h"
#include "tests/kit/kit_fixture.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <unistd.h>

namespace trevanti::testing {

using namespace std::chrono_literals;
using SteadyClock = std::chrono::steady_clock;

enum class LineKind { Pty, Socket, Telnet };

inline const char* line_name(LineKind k) {
    switch (k) {
    case LineKind::Pty:
        return "Pty";
    case LineKind::Socket:
        return "Socket";
    case LineKind::Telnet:
        return "Telnet";
    }
    return "?";
}

// The caller's end of a line; com is what COM1 names for the kit.
class CallerEnd {
  public:
    explicit CallerEnd(LineKind kind) {
        int ends[2] = {-1, -1};
        if (kind == LineKind::Pty) {
            char name[128] = {};
            if (openpty(&ends[1], &ends[0], name, nullptr, nullptr) != 0) {
                ADD_FAILURE() << "openpty";
                return;
            }
            com = name;
        } else {
            if (socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0) {
                ADD_FAILURE() << "socketpair";
                return;
            }
            // Small kernel buffers, so that output backs up into the port's own queue soon.
            const int small = 4096;
            setsockopt(ends[0], SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
            setsockopt(ends[1], SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
            com = (kind == LineKind::Telnet ? "telnet:" : "fd:") + std::to_string(ends[0]);
        }
        kit_fd = ends[0];
        fd = ends[1];
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    }
    ~CallerEnd() {
        hang_up();
        if (kit_fd >= 0) ::close(kit_fd);
    }
    CallerEnd(const CallerEnd&) = delete;
    CallerEnd& operator=(const CallerEnd&) = delete;

    void write(std::string_view bytes) {
        while (!bytes.empty()) {
            const ssize_t n = ::write(fd, bytes.data(), bytes.size());
            if (n < 0 && errno == EAGAIN) {
                pollfd p{fd, POLLOUT, 0};
                poll(&p, 1, 100);
                continue;
            }
            if (n <= 0) {
                ADD_FAILURE() << "write to the line";
                return;
            }
            bytes.remove_prefix(static_cast<std::size_t>(n));
        }
    }
    // Whatever has arrived, without waiting.
    std::string read_now() {
        std::string got;
        char buf[4096];
        for (;;) {
            const ssize_t n = ::read(fd, buf, sizeof buf);
            if (n <= 0) return got;
            got.append(buf, static_cast<std::size_t>(n));
        }
    }
    // Reads until done(received) holds or the time is up.
    std::string read_until(const std::function<bool(const std::string&)>& done,
                           std::chrono::milliseconds limit = 5000ms) {
        std::string got;
        const auto deadline = SteadyClock::now() + limit;
        while (!done(got) && SteadyClock::now() < deadline) {
            pollfd p{fd, POLLIN, 0};
            poll(&p, 1, 20);
            got += read_now();
        }
        return got;
    }
    std::string read_n(std::size_t n, std::chrono::milliseconds limit = 5000ms) {
        return read_until([n](const std::string& s) { return s.size() >= n; }, limit);
    }
    // Reads until nothing more has come for quiet.
    std::string read_until_quiet(std::chrono::milliseconds quiet) {
        std::string got;
        for (;;) {
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, static_cast<int>(quiet.count())) <= 0) return got;
            const std::string more = read_now();
            if (more.empty()) return got;
            got += more;
        }
    }
    // Reads until the other side ends the connection; ended tells whether it did in time.
    std::string read_to_end(bool& ended, std::chrono::milliseconds limit = 5000ms) {
        std::string got;
        ended = false;
        const auto deadline = SteadyClock::now() + limit;
        char buf[4096];
        while (!ended && SteadyClock::now() < deadline) {
            pollfd p{fd, POLLIN, 0};
            poll(&p, 1, 20);
            const ssize_t n = ::read(fd, buf, sizeof buf);
            if (n > 0) got.append(buf, static_cast<std::size_t>(n));
            ended = n == 0;
        }
        return got;
    }
    void hang_up() {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }

    std::string com;
    int fd = -1;     // the caller's end
    int kit_fd = -1; // the kit's socket, or the test's own hold on the terminal
};

// Waits up to limit for done; true when it came.
inline bool eventually(const std::function<bool()>& done,
                       std::chrono::milliseconds limit = 2000ms) {
    const auto deadline = SteadyClock::now() + limit;
    while (!done()) {
        if (SteadyClock::now() >= deadline) return false;
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

// A kit online on COM1 through one of the lines, with the port opened as start_call does.
class SerialFixture : public ::testing::Test {
  protected:
    SerialFixture()
        : posix(platform::DriveMap::parse("C=" + dir.path())),
          test_clock(platform::LocalTime{2026, 12, 22, 9, 5, 7, 0, 2}) {}

    // With moved_time the kit runs on a clock that only moves when the kit waits.
    kit::Kit& make_kit(bool moved_time = false) {
        port_.reset();
        kit_.reset();
        platform::Clock& clock = moved_time ? static_cast<platform::Clock&>(test_clock)
                                            : static_cast<platform::Clock&>(real_clock);
        kit_ = std::make_unique<kit::Kit>(kit::KitPlatform{posix, clock, env, console});
        kit::connect_terminal(*kit_);
        kit::connect_caller(*kit_);
        kit::Kit& kit = *kit_;
        kit.caller.LocalLogin = false;
        kit.caller.ComPort = 1;
        kit.board.keyboard_timeout = 1; // a key that never comes ends a test in a minute
        kit.pcboard_sys.set_word(kit::sys::ALLOWED, 120);
        kit.pcboard_sys.set_word(kit::sys::LOGON_MINUTE,
                                 static_cast<std::uint16_t>(kit::minute_of_day(kit)));
        port_ = std::make_unique<kit::SerialPort>(kit);
        kit::install_serial_port(kit, *port_);
        return kit;
    }

    // The kit on a new line, its port not yet open.
    kit::Kit& connect(LineKind kind, bool interrupt_driver, bool moved_time = false) {
        // The old port lets go of its line before the line's descriptors go away.
        port_.reset();
        kit_.reset();
        caller = std::make_unique<CallerEnd>(kind);
        env.set("COM1", caller->com);
        kit::Kit& kit = make_kit(moved_time);
        kit.caller.use_bios = !interrupt_driver;
        return kit;
    }
    kit::Kit& online(LineKind kind, bool interrupt_driver, bool moved_time = false) {
        kit::Kit& kit = connect(kind, interrupt_driver, moved_time);
        kit.seams.open_port();
        return kit;
    }

    kit::Kit& k() { return *kit_; }
    kit::SerialPort& port() { return *port_; }

    TempDir dir;
    platform::PosixFileSystem posix;
    platform::SystemClock real_clock;
    platform::TestClock test_clock;
    platform::TestEnvironment env;
    RecordingConsole console;
    std::unique_ptr<CallerEnd> caller;

  private:
    std::unique_ptr<kit::Kit> kit_;
    std::unique_ptr<kit::SerialPort> port_;
};

} // namespace trevanti::testing
