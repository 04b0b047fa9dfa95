/*
 * Wraps the system's terminal calls: opening a device as two streams, choosing the character set,
 * reading the size, waiting for keys and finding a terminal among the standard descriptors.
 * stream_descriptor() leads from an opened stream to the descriptor that the size and wait
 * functions take. No variables are shared, but choose_utf8_ctype() changes the locale of the whole
 * process.
 */
#include "platform/terminal_device.h"

#include "platform/terminal_modes.h"

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace trevanti::platform {

namespace {

constexpr int POLL_FAILED_PAUSE_US = 100000; // a wait that cannot wait does not spin

} // namespace

std::optional<TerminalStreams> open_terminal_device(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    if (!::isatty(fd)) {
        ::close(fd);
        return std::nullopt;
    }
    // Each stream gets a descriptor of its own, so closing one does not close the other's.
    const int in_fd = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (in_fd < 0) {
        ::close(fd);
        return std::nullopt;
    }
    TerminalStreams streams{::fdopen(fd, "w"), ::fdopen(in_fd, "r")};
    // fdopen takes over a descriptor only when it succeeds, so each one is closed exactly once, by
    // fclose or by close.
    if (streams.out == nullptr || streams.in == nullptr) {
        if (streams.out != nullptr)
            std::fclose(streams.out);
        else
            ::close(fd);
        if (streams.in != nullptr)
            std::fclose(streams.in);
        else
            ::close(in_fd);
        return std::nullopt;
    }
    return streams;
}

int stream_descriptor(std::FILE* stream) {
    return fileno(stream);
}

void without_terminal_stops(const std::function<void()>& step) {
    sigset_t ttou;
    sigset_t old;
    sigemptyset(&ttou);
    sigaddset(&ttou, SIGTTOU);
    // With SIGTTOU blocked, a background process may change the terminal's mode or foreground
    // group instead of being stopped.
    pthread_sigmask(SIG_BLOCK, &ttou, &old);
    step();
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

bool ctype_is_utf8() {
    const char* codeset = nl_langinfo(CODESET);
    return codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0;
}

bool choose_utf8_ctype() {
    // setlocale can succeed with another character set, so the codeset is checked as well.
    if (std::setlocale(LC_CTYPE, "") && ctype_is_utf8()) return true;
    if (std::setlocale(LC_CTYPE, "C.UTF-8") && ctype_is_utf8()) return true;
    std::setlocale(LC_CTYPE, "C");
    return false;
}

std::optional<WindowSize> terminal_size(int fd) {
    winsize ws{};
    // Zero columns count as unknown, but rows are not checked and may come back as 0.
    if (::ioctl(fd, TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0) return std::nullopt;
    return WindowSize{ws.ws_col, ws.ws_row};
}

bool wait_terminal_input(int fd, int wake_fd) {
    pollfd p[2] = {{fd, POLLIN, 0}, {wake_fd, POLLIN, 0}};
    // wake_fd sits last, so a count of 1 leaves it out.
    if (::poll(p, wake_fd >= 0 ? 2 : 1, -1) < 0) {
        if (errno != EINTR) ::usleep(POLL_FAILED_PAUSE_US);
        return false;
    }
    return (p[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

void wait_any_key(int fd, const std::function<bool()>& give_up) {
    const std::optional<termios> saved = terminal_mode(fd);
    if (saved) {
        termios key = *saved;
        key.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
        key.c_cc[VMIN] = 1;
        key.c_cc[VTIME] = 0;
        ::tcsetattr(fd, TCSANOW, &key);
    }
    char c = 0;
    // give_up is asked only after a signal interrupts the read; end of input or another error ends
    // the wait too.
    while (::read(fd, &c, 1) < 0 && errno == EINTR && !give_up()) {
    }
    if (saved) ::tcsetattr(fd, TCSANOW, &*saved);
}

int foreground_terminal() {
    return ::isatty(STDIN_FILENO) && ::tcgetpgrp(STDIN_FILENO) == ::getpgrp() ? STDIN_FILENO : -1;
}

int own_terminal() {
    for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
        if (::isatty(fd)) return fd;
    return -1;
}

} // namespace trevanti::platform
