#include "platform/terminal_modes.h"

#include <array>
#include <cerrno>
#include <csignal>

#include <pthread.h>
#include <unistd.h>

namespace trevanti::platform {

bool stdio_is_terminal() {
    return ::isatty(STDIN_FILENO) && ::isatty(STDOUT_FILENO);
}

namespace {

// A console and the caller's line, each with two descriptors at most, and a spare.
constexpr std::size_t SLOTS = 6;

struct KeptMode {
    int fd = -1;
    termios mode{};
    volatile std::sig_atomic_t used = 0; // set last, so a handler never sees half a slot
};

std::array<KeptMode, SLOTS> g_kept;

} // namespace

std::optional<termios> terminal_mode(int fd) {
    termios t{};
    if (!::isatty(fd) || ::tcgetattr(fd, &t) != 0) return std::nullopt;
    return t;
}

void set_terminal_mode(int fd, const termios& mode) {
    // A process in the background of its terminal would be stopped by SIGTTOU for this.
    sigset_t ttou, old;
    sigemptyset(&ttou);
    sigaddset(&ttou, SIGTTOU);
    pthread_sigmask(SIG_BLOCK, &ttou, &old);
    while (::tcsetattr(fd, TCSANOW, &mode) != 0 && errno == EINTR) {
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

int keep_terminal_mode(int fd, const termios& mode) {
    for (std::size_t i = 0; i < g_kept.size(); ++i) {
        KeptMode& k = g_kept[i];
        if (k.used) continue;
        k.fd = fd;
        k.mode = mode;
        k.used = 1;
        return static_cast<int>(i);
    }
    return -1;
}

void forget_terminal_mode(int slot) {
    if (slot < 0 || static_cast<std::size_t>(slot) >= g_kept.size()) return;
    g_kept[static_cast<std::size_t>(slot)].used = 0;
}

void put_back_terminal_modes() {
    for (std::size_t i = g_kept.size(); i-- > 0;)
        if (g_kept[i].used) set_terminal_mode(g_kept[i].fd, g_kept[i].mode);
}

} // namespace trevanti::platform
