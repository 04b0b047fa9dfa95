/*
 * Moves a caller's bytes over one descriptor or a pair, with an optional telnet codec between the
 * wire and the caller. SerialLine::open() picks the kind of line from its name, and take_over()
 * records each descriptor's flags, terminal settings and modem bits for restore() to put back.
 * Outgoing bytes, including the telnet replies that receive() produces, collect in out_ and leave
 * through transmit(). send_now() goes round that buffer only while nothing is pending, no codec is
 * present and the line has not been restored. A lasting read or write error sets gone_, which
 * stops further transfers.
 */
#include "platform/serial_line.h"

#include "platform/ascii.h"
#include "platform/terminal_modes.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace trevanti::platform {

namespace {

constexpr std::size_t READ_CHUNK = 4096;
constexpr int READS_PER_CALL = 4;
constexpr std::size_t WRITE_CHUNK = 4096;
constexpr int MODEM_CONTROL = TIOCM_DTR | TIOCM_RTS;

// "fd:12" and the like: the descriptor number, or -1 when the rest is not a plain number.
int descriptor_after(std::string_view name, std::string_view prefix) {
    // The prefix must already have been matched: substr throws std::out_of_range on a name shorter
    // than the prefix.
    const std::optional<std::uint64_t> n = decimal_digits(name.substr(prefix.size()), 9);
    return n ? static_cast<int>(*n) : -1;
}

// A hang-up or error counts as readable because the read that follows is what reveals it and lets
// receive() mark the line gone.
bool readable(short revents) {
    return (revents & (POLLIN | POLLHUP | POLLERR)) != 0;
}

// Raw bytes both ways; the speed, word length, parity and stop bits stay as they were.
void make_raw(termios& t) {
    t.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL |
                                        IXON | IXOFF | IXANY | IMAXBEL);
    t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    // The modem must still hear the kit after the carrier has gone (the off-hook command).
    t.c_cflag |= CREAD | CLOCAL;
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
}

// Reads errno, so it must be called straight after the failing call, before another one can
// overwrite it.
std::string reason(std::string_view what) {
    return std::string(what) + ": " + std::strerror(errno);
}

} // namespace

bool is_socket_or_terminal(int fd) {
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0) return false;
    return S_ISSOCK(st.st_mode) || ::isatty(fd) == 1;
}

// Non-blocking, so clear() without an earlier notify() returns at once instead of hanging. When
// eventfd fails, fd_ is negative and wait() leaves the wakeup out.
Wakeup::Wakeup() : fd_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

Wakeup::~Wakeup() {
    if (fd_ >= 0) ::close(fd_);
}

void Wakeup::notify() {
    const std::uint64_t one = 1;
    // A full counter is still readable, which is all a wake needs.
    [[maybe_unused]] const ssize_t n = ::write(fd_, &one, sizeof one);
}

// One read empties the whole counter: three notify() calls leave it at 3, and a single clear()
// brings it back to 0.
void Wakeup::clear() {
    std::uint64_t count = 0;
    [[maybe_unused]] const ssize_t n = ::read(fd_, &count, sizeof count);
}

std::unique_ptr<SerialLine> SerialLine::open(std::string_view name, std::string& error) {
    std::unique_ptr<SerialLine> line(new SerialLine());
    if (name == "stdio") {
        line->kind_ = Kind::Stdio;
        line->in_found_.fd = STDIN_FILENO;
        line->out_found_.fd = STDOUT_FILENO;
        // If standard output fails after standard input was taken over, the return destroys the
        // line, and its destructor puts standard input back.
        if (!line->take_over(line->in_found_, error) || !line->take_over(line->out_found_, error))
            return nullptr;
        line->in_fd_ = STDIN_FILENO;
        line->out_fd_ = STDOUT_FILENO;
        return line;
    }
    const bool telnet = name.starts_with("telnet:");
    if (telnet || name.starts_with("fd:")) {
        const int fd = descriptor_after(name, telnet ? "telnet:" : "fd:");
        if (fd < 0) {
            error = "not a descriptor number: " + std::string(name);
            return nullptr;
        }
        line->kind_ = telnet ? Kind::Telnet : Kind::Descriptor;
        // Only in_found_ is filled when both directions share a descriptor. out_found_ keeps fd
        // -1, so put_back() skips it and output_is_socket() looks at in_found_ instead.
        line->in_found_.fd = fd;
        if (!line->take_over(line->in_found_, error)) return nullptr;
        line->in_fd_ = line->out_fd_ = fd;
        if (telnet) {
            line->telnet_.emplace();
            // The opening offers are only buffered here, so pending() is already above zero and
            // they leave with the first transmit().
            line->out_ = line->telnet_->opening();
        }
        return line;
    }
    const std::string path(name);
    // O_NONBLOCK keeps the open from waiting for a carrier, and O_NOCTTY keeps the device from
    // becoming the process's controlling terminal.
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = reason(path);
        return nullptr;
    }
    line->kind_ = Kind::Device;
    // Ownership and descriptor are set before take_over(), so that its failure still closes the
    // descriptor through the destructor.
    line->owned_ = true;
    line->in_fd_ = line->out_fd_ = fd;
    line->in_found_.fd = fd;
    if (!line->take_over(line->in_found_, error)) return nullptr;
    return line;
}

// Fails only when the descriptor flags cannot be read or set. Terminal settings or modem bits that
// cannot be read stay empty, and put_back() then leaves them alone.
bool SerialLine::take_over(Found& found, std::string& error) {
    found.flags = ::fcntl(found.fd, F_GETFL);
    if (found.flags < 0) {
        error = reason("descriptor " + std::to_string(found.fd));
        return false;
    }
    // The flags belong to the open file description, so every duplicate of the descriptor, even in
    // another process, sees O_NONBLOCK until put_back() runs.
    if (::fcntl(found.fd, F_SETFL, found.flags | O_NONBLOCK) < 0) {
        error = reason("descriptor " + std::to_string(found.fd));
        return false;
    }
    struct stat st {};
    found.socket = ::fstat(found.fd, &st) == 0 && S_ISSOCK(st.st_mode);
    termios t{};
    if (::isatty(found.fd) && ::tcgetattr(found.fd, &t) == 0) {
        found.settings = t;
        // Noted before make_raw() alters t, so the settings kept are the ones found and the
        // terminal is never raw without a note of them.
        found.kept = keep_terminal_mode(found.fd, t);
        make_raw(t);
        ::tcsetattr(found.fd, TCSANOW, &t);
        int bits = 0;
        if (::ioctl(found.fd, TIOCMGET, &bits) == 0) {
            found.modem_bits = bits;
            modem_lines_ = true;
        }
    }
    return true;
}

void SerialLine::put_back(Found& found) {
    if (found.fd < 0) return;
    if (found.settings) {
        // The note is dropped only after the settings are back, so a signal arriving in between
        // still finds it.
        set_terminal_mode(found.fd, *found.settings);
        forget_terminal_mode(found.kept);
        found.kept = -1;
    }
    if (found.modem_bits) {
        // Both lines return to their found state whichever way they were changed. Found with DTR
        // on and RTS off, on holds DTR and off holds RTS, so one is set and the other cleared.
        const int on = *found.modem_bits & MODEM_CONTROL;
        const int off = MODEM_CONTROL & ~on;
        if (on) ::ioctl(found.fd, TIOCMBIS, &on);
        if (off) ::ioctl(found.fd, TIOCMBIC, &off);
    }
    ::fcntl(found.fd, F_SETFL, found.flags);
}

SerialLine::~SerialLine() {
    restore();
    if (owned_ && in_fd_ >= 0) ::close(in_fd_);
}

void SerialLine::restore() {
    // Makes the destructor's call harmless after an explicit restore(): settings changed by others
    // in the meantime are not overwritten.
    if (restored_) return;
    restored_ = true;
    // In the reverse order of taking over: standard input and output may share one file.
    put_back(out_found_);
    // When both share a terminal, out_found_ recorded it already raw and non-blocking. Only
    // in_found_ holds the original state, so it has to be applied last.
    put_back(in_found_);
}

void SerialLine::receive(std::string& data) {
    std::array<std::uint8_t, READ_CHUNK> buf;
    // Takes at most 4 x 4096 = 16384 bytes a call, so a fast sender cannot hold the thread here;
    // the rest waits for the next call.
    for (int pass = 0; pass < READS_PER_CALL && !gone(); ++pass) {
        // Asked first, so that a descriptor given back in blocking mode never blocks here.
        pollfd p{in_fd_, POLLIN, 0};
        if (::poll(&p, 1, 0) <= 0 || !readable(p.revents)) return;
        const ssize_t n = ::read(in_fd_, buf.data(), buf.size());
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
        // Zero is the end of the connection; an error other than the two above is treated the same
        // way.
        if (n <= 0) {
            mark_gone();
            return;
        }
        const std::span<const std::uint8_t> got(buf.data(), static_cast<std::size_t>(n));
        if (telnet_) {
            std::string replies;
            telnet_->decode(got, data, replies);
            // Replies line up behind data already waiting. They need a transmit() to leave, even
            // when this call yielded no data for the caller.
            out_ += replies;
        } else {
            data.append(reinterpret_cast<const char*>(got.data()), got.size());
        }
        // A short read means the input was drained, which saves another poll.
        if (static_cast<std::size_t>(n) < buf.size()) return;
    }
}

// True says that the line speaks telnet, not that a request was sent: the codec returns no bytes
// when the size was already asked for.
bool SerialLine::ask_window_size() {
    if (!telnet_ || gone()) return false;
    out_ += telnet_->ask_window_size();
    return true;
}

std::optional<WindowSize> SerialLine::take_window_size() {
    return telnet_ ? telnet_->take_window_size() : std::nullopt;
}

void SerialLine::queue(std::string_view data) {
    if (gone()) return;
    if (telnet_)
        TelnetCodec::encode(data, out_);
    else
        out_.append(data);
}

// Sent bytes are skipped by advancing out_sent_ rather than erased from the front. With 10000
// bytes queued and room for all, the writes are 4096, 4096 and 1808 bytes, and then the buffer is
// emptied.
void SerialLine::transmit() {
    while (pending() > 0 && !gone()) {
        pollfd p{out_fd_, POLLOUT, 0};
        if (::poll(&p, 1, 0) <= 0) return;
        if (!(p.revents & (POLLOUT | POLLERR | POLLHUP))) return;
        const char* from = out_.data() + out_sent_;
        const std::size_t n = std::min(pending(), WRITE_CHUNK);
        // MSG_NOSIGNAL turns a closed connection into an EPIPE error instead of a SIGPIPE, and
        // MSG_DONTWAIT holds even if the socket is back in blocking mode.
        const ssize_t sent = output_is_socket()
                                 ? ::send(out_fd_, from, n, MSG_NOSIGNAL | MSG_DONTWAIT)
                                 : ::write(out_fd_, from, n);
        if (sent < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) return;
            mark_gone();
            break;
        }
        out_sent_ += static_cast<std::size_t>(sent);
    }
    // On a gone line the unsent rest is thrown away, so pending() falls to 0 and nobody goes on
    // waiting for it to drain.
    if (pending() == 0 || gone()) {
        out_.clear();
        out_sent_ = 0;
    }
}

std::size_t SerialLine::send_now(std::string_view data) {
    if (gone() || data.empty()) return data.size();
    // A descriptor given back in blocking mode is written only when it has room.
    if (telnet_ || pending() > 0 || restored_) {
        // A direct write would overtake bytes already waiting. The buffer also hides telnet's
        // doubling, where one 0xFF becomes two wire bytes and a count of bytes written would no
        // longer match data.
        queue(data);
        transmit();
        return data.size();
    }
    for (;;) {
        const ssize_t sent = output_is_socket() ? ::send(out_fd_, data.data(), data.size(),
                                                         MSG_NOSIGNAL | MSG_DONTWAIT)
                                                : ::write(out_fd_, data.data(), data.size());
        // May be less than data.size(); the caller keeps the remainder and offers it again.
        if (sent >= 0) return static_cast<std::size_t>(sent);
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
        mark_gone();
        return data.size();
    }
}

LineReady SerialLine::wait(bool for_input, bool for_output, const Wakeup* wake, int timeout_ms) {
    std::array<pollfd, 3> p{};
    std::size_t n = 0;
    // A slot of -1 means not polled, and its result stays false.
    int in_slot = -1, out_slot = -1, wake_slot = -1;
    if (!gone()) {
        if (for_input) {
            in_slot = static_cast<int>(n);
            p[n++] = {in_fd_, POLLIN, 0};
        }
        if (for_output) {
            // One descriptor for both directions shares one entry asking for POLLIN and POLLOUT;
            // standard input and output get an entry each.
            if (in_slot >= 0 && out_fd_ == in_fd_) {
                out_slot = in_slot;
                p[static_cast<std::size_t>(in_slot)].events |= POLLOUT;
            } else {
                out_slot = static_cast<int>(n);
                p[n++] = {out_fd_, POLLOUT, 0};
            }
        }
    }
    if (wake && wake->valid()) {
        wake_slot = static_cast<int>(n);
        p[n++] = {wake->fd(), POLLIN, 0};
    }
    LineReady ready;
    if (n == 0) {
        // Nothing can ever come; a wait without end would be for ever.
        if (timeout_ms > 0) ::poll(nullptr, 0, timeout_ms);
        return ready;
    }
    // A timeout, a signal and a failed poll all give the same all-false result, so it does not
    // prove that timeout_ms has passed.
    if (::poll(p.data(), n, timeout_ms) <= 0) return ready;
    if (in_slot >= 0) ready.readable = readable(p[static_cast<std::size_t>(in_slot)].revents);
    if (out_slot >= 0)
        ready.writable =
            (p[static_cast<std::size_t>(out_slot)].revents & (POLLOUT | POLLERR | POLLHUP)) != 0;
    // The wakeup is only reported here. Until Wakeup::clear() is called it stays readable, and
    // each further wait on it returns at once.
    if (wake_slot >= 0)
        ready.woken = (p[static_cast<std::size_t>(wake_slot)].revents & POLLIN) != 0;
    return ready;
}

// Because make_raw() sets CLOCAL, a dropped carrier does not end the reads by itself and has to be
// asked for. A failed query counts as no carrier.
bool SerialLine::carrier() const {
    if (gone()) return false;
    if (!modem_lines_) return true;
    int bits = 0;
    return ::ioctl(in_fd_, TIOCMGET, &bits) == 0 && (bits & TIOCM_CAR) != 0;
}

bool SerialLine::clear_to_send() const {
    if (!modem_lines_) return true;
    int bits = 0;
    return ::ioctl(out_fd_, TIOCMGET, &bits) == 0 && (bits & TIOCM_CTS) != 0;
}

// Does not set gone_ itself: after the shutdown a later receive() reads the end of the connection
// and marks it. The descriptors stay open.
void SerialLine::lower_dtr() {
    if (modem_lines_) {
        const int dtr = TIOCM_DTR;
        ::ioctl(in_fd_, TIOCMBIC, &dtr);
    }
    for (const Found* side : {&in_found_, &out_found_})
        if (side->fd >= 0 && side->socket) ::shutdown(side->fd, SHUT_RDWR);
}

void SerialLine::raise_dtr_rts() {
    if (!modem_lines_) return;
    const int bits = MODEM_CONTROL;
    ::ioctl(in_fd_, TIOCMBIS, &bits);
}

std::thread start_quiet_thread(std::function<void()> body) {
    sigset_t quiet, old;
    sigfillset(&quiet);
    // Faults of the thread itself must still reach their handlers.
    for (int s : {SIGSEGV, SIGBUS, SIGFPE, SIGILL}) sigdelset(&quiet, s);
    // A new thread inherits its creator's mask, so the signals are blocked before it exists and it
    // has no moment in which it could take one. The creator gets its own mask back afterwards.
    pthread_sigmask(SIG_BLOCK, &quiet, &old);
    std::thread thread(std::move(body));
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    return thread;
}

} // namespace trevanti::platform
