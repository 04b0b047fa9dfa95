/*
 * Runs an emulator from start to exit, with signals and the serial connection both tied to its
 * process group. The link listens before the start because its port goes into the start itself.
 * The process id then goes to the signal handler, and the wait for the connection ends in carrying
 * bytes or in killing the group; either way an exit status is collected.
 */
#include "platform/emulator_session.h"

#include "platform/emulator_link.h"
#include "platform/program_side.h"

#include <array>
#include <atomic>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace trevanti::platform {

namespace {

constexpr int CONNECT_STEP_MS = 100;
constexpr std::array<int, 2> END_SIGNALS = {SIGTERM, SIGHUP};

// A signal handler can reach nothing else: the emulator's group and the signal that came.
std::atomic<pid_t> g_emulator{0};
volatile std::sig_atomic_t g_signal = 0;

void on_end_signal(int sig) {
    g_signal = sig;
    const pid_t group = g_emulator.load();
    // A negative id addresses the whole group. The test for zero matters, since kill with 0 would
    // signal the runner's own group.
    if (group > 0) ::kill(-group, SIGTERM);
}

void catch_end_signals() {
    struct sigaction end {};
    end.sa_handler = on_end_signal;
    sigemptyset(&end.sa_mask);
    for (int s : END_SIGNALS) ::sigaction(s, &end, nullptr);
}

// The emulator's own connection to the link, or -1 when it ended, was told to end or never
// came.
int await_connection(EmulatorLink& link, pid_t pid, int pidfd, int wait_ms) {
    // Only steps that time out count, so 30000 ms means 300 silent steps of 100 ms. A signal
    // interrupts poll and the loop condition then ends the wait.
    for (int waited = 0; waited < wait_ms && g_signal == 0;) {
        std::array<pollfd, 2> waits{{{link.listen_fd(), POLLIN, 0}, {pidfd, POLLIN, 0}}};
        if (::poll(waits.data(), pidfd >= 0 ? 2 : 1, CONNECT_STEP_MS) == 0)
            waited += CONNECT_STEP_MS;
        // A pidfd becomes readable when its process ends, so an early exit is noticed without
        // using up the wait. Without a pidfd this entry is not polled and its revents stay 0.
        if ((waits[1].revents & POLLIN) != 0) return -1;
        const int fd = link.accept_from(pid);
        if (fd >= 0) return fd;
    }
    return -1;
}

} // namespace

EmulatorOutcome run_emulator(CallerLine& line, const EmulatorSession& session) {
    EmulatorOutcome outcome;
    std::unique_ptr<EmulatorLink> link = EmulatorLink::listen(outcome.error);
    if (!link) return outcome;
    ProgramStart start = session.start(link->port());
    const int quiet = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    start.stdin_fd = start.stdout_fd = start.stderr_fd = quiet;
    // The signals sent to -pid here and in the handler need the emulator to lead its own group.
    start.own_group = true;
    start.withheld_fds.push_back(line.withheld_fd());
    catch_end_signals();
    const StartedProgram started = start_program(start);
    if (quiet >= 0) ::close(quiet);
    if (started.pid < 0) {
        outcome.error = std::strerror(started.error);
        return outcome;
    }
    g_emulator = started.pid;
    // A signal between the start and the line above has not reached it yet.
    if (g_signal != 0) ::kill(-started.pid, SIGTERM);
    const int pidfd = open_pidfd(started.pid);
    const int emulator = await_connection(*link, started.pid, pidfd, session.connect_wait_ms);
    if (pidfd >= 0) ::close(pidfd);
    if (emulator >= 0) {
        std::unique_ptr<ProgramSide> side = adopt_socket_side(emulator);
        const CarryResult end =
            carry_program(line, *side, started.pid, session.console, session.times);
        outcome.hung_up = end.line_lost;
        outcome.status = end.status;
    } else {
        // A run that was told to end reports its signal instead of an error.
        if (g_signal == 0) outcome.error = "it did not connect its serial line";
        ::kill(-started.pid, SIGKILL);
        outcome.status = wait_program(started.pid);
    }
    // The process has ended, and its number may be reused, so the handler must no longer signal
    // it.
    g_emulator = 0;
    outcome.signal = g_signal;
    return outcome;
}

} // namespace trevanti::platform
