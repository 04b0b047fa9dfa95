// A program run on a real pseudo-terminal, with a terminal emulator (libvterm) reading what
// it shows: the test types keys and waits for text to appear on the emulated screen.
#pragma once

#include <vterm.h>

#include <chrono>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace trevanti::testing {

class TerminalSession {
  public:
    struct Options {
        std::vector<std::string> argv;
        std::string cwd;
        std::map<std::string, std::string> env; // set on top of the test's own environment
        bool pty_is_stdio = true;               // else the child's standard I/O are /dev/null
        int rows = 25;
        // The line is one end of a socket pair, the child's descriptor 3, instead of a
        // pseudo-terminal.
        bool socket = false;
        // The test keeps its copy of the child's end, so a later program can get the line.
        bool keep_line = false;
        // The emulator answers what the program asks of the terminal (the cursor position).
        bool answer_queries = false;
        bool utf8 = true;
        // The emulator has an alternate screen, as xterm has (full-screen programs draw there).
        bool alternate_screen = false;
        // A descriptor the child gets as its descriptor 3 beside the pseudo-terminal (a
        // caller's socket that a host hands over); -1 for none.
        int line_fd = -1;
    };

    explicit TerminalSession(const Options& o) : rows_(o.rows) {
        winsize ws{};
        ws.ws_row = static_cast<unsigned short>(o.rows);
        ws.ws_col = 80;
        char name[128] = {};
        if (o.socket) {
            int sv[2];
            if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) return;
            master_ = sv[0];
            slave_ = sv[1];
        } else if (openpty(&master_, &slave_, name, nullptr, &ws) != 0) {
            return;
        }
        socket_ = o.socket;
        slave_name_ = name;
        vt_ = vterm_new(o.rows, 80);
        vterm_set_utf8(vt_, o.utf8 ? 1 : 0);
        if (o.answer_queries) vterm_output_set_callback(vt_, &TerminalSession::answer, this);
        screen_ = vterm_obtain_screen(vt_);
        if (o.alternate_screen) vterm_screen_enable_altscreen(screen_, 1);
        vterm_screen_reset(screen_, 1);
        start(o);
    }

    // Starts the next program on the same line, after the last one has ended (as a node's
    // batch starts the door after the menu).
    void start(const Options& o) {
        exited_ = false;
        // Environment and options are fixed before the fork so the child only execs.
        std::vector<std::string> env_text;
        for (char** e = environ; *e; ++e) {
            std::string entry(*e);
            std::string key = entry.substr(0, entry.find('='));
            if (!o.env.count(key)) env_text.push_back(entry);
        }
        for (const auto& [k, v] : o.env)
            env_text.push_back(k + "=" + (v == "@PTY@" ? slave_name_ : v));
        pid_ = fork();
        if (pid_ == 0) exec_child(o, env_text);
        // The parent keeps the slave open only when the child does not own it as stdio, so
        // the child's side closing reads as the line going away.
        if (o.pty_is_stdio && !socket_ && !o.keep_line) {
            ::close(slave_);
            slave_ = -1;
        }
    }

    ~TerminalSession() {
        if (pid_ > 0 && !exited_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (master_ >= 0) ::close(master_);
        if (slave_ >= 0) ::close(slave_);
        if (vt_) vterm_free(vt_);
    }

    const std::string& slave_name() const { return slave_name_; }
    // The program's process, for a signal from outside.
    pid_t pid() const { return pid_; }

    void type(std::string_view keys) {
        while (!keys.empty()) {
            ssize_t n = ::write(master_, keys.data(), keys.size());
            if (n <= 0) return;
            keys.remove_prefix(static_cast<std::size_t>(n));
        }
    }

    // Feeds what the program wrote into the emulator for up to ms milliseconds.
    void pump(int ms) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                                  end - std::chrono::steady_clock::now())
                                  .count();
            if (left <= 0) return;
            pollfd p{master_, POLLIN, 0};
            if (poll(&p, 1, static_cast<int>(left)) <= 0) return;
            char buf[4096];
            ssize_t n = ::read(master_, buf, sizeof buf);
            if (n <= 0) return;
            raw_.append(buf, static_cast<std::size_t>(n));
            vterm_input_write(vt_, buf, static_cast<std::size_t>(n));
        }
    }

    // Waits until the text shows anywhere on the screen.
    bool wait_for(std::string_view text, int ms = 5000) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < end) {
            if (screen_text().find(text) != std::string::npos) return true;
            pump(50);
        }
        return screen_text().find(text) != std::string::npos;
    }

    std::string row(int r) const {
        std::string out;
        for (int c = 0; c < 80; ++c) {
            VTermScreenCell cell{};
            vterm_screen_get_cell(screen_, VTermPos{r, c}, &cell);
            const std::uint32_t ch = cell.chars[0];
            if (ch == 0)
                out += ' ';
            else if (ch < 0x80)
                out += static_cast<char>(ch);
            else
                out += '?';
        }
        while (!out.empty() && out.back() == ' ') out.pop_back();
        return out;
    }

    std::string screen_text() const {
        std::string all;
        for (int r = 0; r < rows_; ++r) all += row(r) + "\n";
        return all;
    }

    // The cell's foreground as an ANSI colour index (0-15), -1 for the default.
    int foreground(int r, int c) const {
        VTermScreenCell cell{};
        vterm_screen_get_cell(screen_, VTermPos{r, c}, &cell);
        if (cell.fg.type != VTERM_COLOR_INDEXED) return -1;
        return cell.fg.indexed.idx + (cell.attrs.bold && cell.fg.indexed.idx < 8 ? 8 : 0);
    }

    // The cell's background as an ANSI colour index (0-7), -1 for the default.
    int background(int r, int c) const {
        VTermScreenCell cell{};
        vterm_screen_get_cell(screen_, VTermPos{r, c}, &cell);
        if (cell.bg.type != VTERM_COLOR_INDEXED) return -1;
        return cell.bg.indexed.idx;
    }

    // The character of a cell as Unicode (0 for an empty cell).
    std::uint32_t glyph(int r, int c) const {
        VTermScreenCell cell{};
        vterm_screen_get_cell(screen_, VTermPos{r, c}, &cell);
        return cell.chars[0];
    }

    // Waits for the program to end; its exit code, or -1 after the time.
    int wait_exit(int ms = 10000) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < end) {
            int status = 0;
            pid_t r = waitpid(pid_, &status, WNOHANG);
            if (r == pid_) {
                exited_ = true;
                pump(20);
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            pump(20);
        }
        return -1;
    }

    // Hangs up the line: the program sees its connection go away.
    void hang_up() {
        ::close(master_);
        master_ = -1;
    }

    const std::string& raw() const { return raw_; }

  private:
    // In the forked child: the line as its descriptors, then the program.
    [[noreturn]] void exec_child(const Options& o, std::vector<std::string>& env_text) {
        setsid();
        const int line = socket_ ? slave_ : o.line_fd;
        if (line >= 0) { // descriptor 3 without close-on-exec, as a board hands it over
            if (line == 3)
                fcntl(3, F_SETFD, 0);
            else
                dup2(line, 3);
        }
        const int null = ::open("/dev/null", O_RDWR);
        const bool stdio = o.pty_is_stdio && !socket_;
        if (stdio) ioctl(slave_, TIOCSCTTY, 0);
        dup2(stdio ? slave_ : null, 0);
        dup2(stdio ? slave_ : null, 1);
        dup2(stdio ? slave_ : null, 2);
        for (int fd = line >= 0 ? 4 : 3; fd < 1024; ++fd) ::close(fd);
        if (!o.cwd.empty() && chdir(o.cwd.c_str()) != 0) _exit(126);
        std::vector<char*> argv, envp;
        for (const std::string& a : o.argv) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        for (std::string& e : env_text) envp.push_back(e.data());
        envp.push_back(nullptr);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }

    static void answer(const char* bytes, std::size_t len, void* self) {
        auto* session = static_cast<TerminalSession*>(self);
        session->type(std::string_view(bytes, len));
    }

    int rows_;
    bool socket_ = false;
    int master_ = -1;
    int slave_ = -1;
    std::string slave_name_;
    pid_t pid_ = -1;
    bool exited_ = false;
    VTerm* vt_ = nullptr;
    VTermScreen* screen_ = nullptr;
    std::string raw_;
};

} // namespace trevanti::testing
