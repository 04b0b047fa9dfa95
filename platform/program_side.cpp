/*
 * Makes the descriptors that join a carrier to a program, from a pseudo-terminal or a stream
 * socket, and wraps them in a ProgramSide that owns them and closes what is still open when it is
 * destroyed. Only the carrier's end is made non-blocking. An opener that fails returns null and
 * leaves the system's reason in error.
 */
#include "platform/program_side.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

namespace trevanti::platform {

namespace {

constexpr std::size_t NAME_MAX_LENGTH = 128;

std::string reason(const char* what) {
    return std::string(what) + ": " + std::strerror(errno);
}

// The -1 keeps a second call, such as the destructor's after hang_up, from closing a number the
// system has since given to another file.
void close_fd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

class PseudoTerminal : public ProgramSide {
  public:
    PseudoTerminal(int master, int slave) : master_(master), slave_(slave) {}
    ~PseudoTerminal() override {
        close_fd(slave_);
        close_fd(master_);
    }
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    int carrier_fd() const override { return master_; }
    int program_fd() const override { return slave_; }
    bool is_terminal() const override { return true; }
    // While this copy of the slave is open, reading the master gives EAGAIN, not EIO, after the
    // program has closed its own, so the carrier would not see the end.
    void release_program_end() override { close_fd(slave_); }
    void resize(WindowSize size) override {
        winsize ws{};
        ws.ws_col = static_cast<unsigned short>(size.columns);
        ws.ws_row = static_cast<unsigned short>(size.rows);
        if (master_ >= 0) ioctl(master_, TIOCSWINSZ, &ws); // the program hears SIGWINCH
    }
    // Closing the master hangs the terminal up: its session hears SIGHUP.
    void hang_up() override { close_fd(master_); }

  private:
    int master_;
    int slave_;
};

class SocketSide : public ProgramSide {
  public:
    SocketSide(int ours, int theirs) : ours_(ours), theirs_(theirs) {}
    ~SocketSide() override {
        close_fd(theirs_);
        close_fd(ours_);
    }
    SocketSide(const SocketSide&) = delete;
    SocketSide& operator=(const SocketSide&) = delete;

    int carrier_fd() const override { return ours_; }
    int program_fd() const override { return theirs_; }
    bool is_terminal() const override { return false; }
    void release_program_end() override { close_fd(theirs_); }
    void resize(WindowSize) override {} // a byte stream has no window
    // A program reading its end then gets the end of the stream; no SIGHUP comes as from a
    // terminal.
    void hang_up() override { close_fd(ours_); }

  private:
    int ours_;
    int theirs_;
};

} // namespace

std::unique_ptr<ProgramSide> open_pseudo_terminal(WindowSize size, std::string& error) {
    // O_NOCTTY keeps the terminal from becoming this process's own; O_CLOEXEC keeps the master out
    // of started programs, where a copy would hold the line open after hang_up.
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0) {
        error = reason("posix_openpt");
        return nullptr;
    }
    char name[NAME_MAX_LENGTH] = {};
    if (grantpt(master) != 0 || unlockpt(master) != 0 ||
        ptsname_r(master, name, sizeof name) != 0) {
        error = reason("pseudo-terminal");
        ::close(master);
        return nullptr;
    }
    const int slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave < 0) {
        // Taken before close, which may change errno.
        error = reason(name);
        ::close(master);
        return nullptr;
    }
    termios t{};
    if (tcgetattr(slave, &t) == 0) {
        // The system's normal settings, UTF-8 aware for erasing, without a suspend key: a
        // program stopped by the caller's Ctrl-Z would hold the node.
        t.c_iflag |= ICRNL | IUTF8;
        t.c_oflag |= OPOST | ONLCR;
        t.c_lflag |= ICANON | ECHO | ECHOE | ISIG | IEXTEN;
        t.c_cc[VSUSP] = _POSIX_VDISABLE;
        tcsetattr(slave, TCSANOW, &t);
    }
    // The master and the slave are separate open files, so the program's end still blocks.
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    auto side = std::make_unique<PseudoTerminal>(master, slave);
    side->resize(size);
    return side;
}

std::unique_ptr<ProgramSide> open_socket_side(std::string& error) {
    int sv[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) {
        error = reason("socketpair");
        return nullptr;
    }
    fcntl(sv[0], F_SETFL, fcntl(sv[0], F_GETFL) | O_NONBLOCK);
    return std::make_unique<SocketSide>(sv[0], sv[1]);
}

std::unique_ptr<ProgramSide> adopt_socket_side(int connected_fd) {
    fcntl(connected_fd, F_SETFL, fcntl(connected_fd, F_GETFL) | O_NONBLOCK);
    // Takes over connected_fd. The -1 stands for the program's end, which this process never held,
    // so release_program_end has nothing to close.
    return std::make_unique<SocketSide>(connected_fd, -1);
}

} // namespace trevanti::platform
