#include "platform/emulator_session.h"

#include "platform/emulator_link.h"

#include <array>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace trevanti::platform {

namespace {

constexpr int CONNECT_STEP_MS = 100;

// The emulator's own connection to the link, or -1 when it ended, stopped or never came.
int await_connection(EmulatorLink& link, pid_t pid, int pidfd, const EmulatorSession& s) {
    for (int waited = 0; waited < s.connect_wait_ms;) {
        if (s.hooks.stop && s.hooks.stop()) return -1;
        std::array<pollfd, 2> waits{{{link.listen_fd(), POLLIN, 0}, {pidfd, POLLIN, 0}}};
        if (::poll(waits.data(), pidfd >= 0 ? 2 : 1, CONNECT_STEP_MS) == 0)
            waited += CONNECT_STEP_MS;
        if ((waits[1].revents & POLLIN) != 0) return -1;
        const int fd = link.accept_from(pid);
        if (fd >= 0) {
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
            return fd;
        }
    }
    return -1;
}

void end_emulator(pid_t pid, int pidfd, const EmulatorSession& s) {
    ::kill(pid, SIGTERM);
    if (pidfd < 0 || !wait_pidfd(pidfd, s.term_grace_ms)) ::kill(pid, SIGKILL);
}

} // namespace

EmulatorOutcome run_emulator(SerialLine& line, const EmulatorSession& session) {
    EmulatorOutcome outcome;
    std::unique_ptr<EmulatorLink> link = EmulatorLink::listen(outcome.error);
    if (!link) return outcome;
    ProgramStart start = session.start(link->port());
    const int quiet = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    start.stdin_fd = start.stdout_fd = start.stderr_fd = quiet;
    const StartedProgram started = start_program(start);
    if (quiet >= 0) ::close(quiet);
    if (started.pid < 0) {
        outcome.error = std::string(std::strerror(started.error));
        return outcome;
    }
    const int pidfd = open_pidfd(started.pid);
    const int emulator = await_connection(*link, started.pid, pidfd, session);
    bool end_it = emulator < 0;
    if (emulator < 0 && !(session.hooks.stop && session.hooks.stop()))
        outcome.error = "it did not connect its serial line";
    if (emulator >= 0) {
        const CarryEnd end = carry(line, emulator, pidfd, session.hooks);
        ::close(emulator); // the emulated line loses its modem lines
        outcome.hung_up = end == CarryEnd::LineGone;
        end_it = end == CarryEnd::Stopped ||
                 (outcome.hung_up && (pidfd < 0 || !wait_pidfd(pidfd, session.hangup_grace_ms)));
    }
    if (end_it) {
        end_emulator(started.pid, pidfd, session);
        outcome.ended = true;
    }
    outcome.status = wait_program(started.pid);
    if (pidfd >= 0) ::close(pidfd);
    return outcome;
}

} // namespace trevanti::platform
