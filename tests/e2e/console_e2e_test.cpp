// The node's console on a real pseudo-terminal: what the kit writes must appear on a terminal
// emulator at the right cells in the right colours, and keys typed there must reach the kit
// as the PC keyboard's codes.
#include <gtest/gtest.h>

#include <vterm.h>

#include <array>
#include <chrono>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;
// The limit for one wait, not for a test: each call of wait_until starts a new deadline.
constexpr auto WAIT = std::chrono::seconds(5);

enum class Wiring {
    OwnTerminal,  // the pty is the probe's standard input and output
    Localtty,     // the probe's standard I/O are no terminal; LOCALTTY names the pty
    LocalttyNone, // the pty as standard I/O, LOCALTTY=none
    NoTerminal,   // no terminal anywhere
    CallerStdio,  // the pty as standard I/O, but it is the caller's connection
};

// A PC colour as the terminal shows a cell: foreground 0 to 15, background 0 to 7.
struct Shown {
    // The Unicode code point, 0 where nothing was written to the cell.
    std::uint32_t ch;
    int fg;
    int bg;
    bool blink;
};

// Terminal colour indexes (red 1, blue 4) as PC colours (blue 1, red 4).
constexpr std::array<int, 8> PC_OF = {0, 4, 2, 6, 1, 5, 3, 7};

// Plays the terminal to a forked probe program. Everything runs on the test's thread: the emulator
// takes in output only inside wait_until, so shown, row_text and cursor give the screen as of the
// last wait. libvterm holds pointers to this object, so it must stay at its address.
class Probe {
  public:
    Probe(Wiring wiring, const std::string& term, int rows) {
        winsize ws{};
        ws.ws_row = static_cast<unsigned short>(rows);
        ws.ws_col = 80;
        char name[128] = {};
        if (openpty(&master_, &slave_, name, nullptr, &ws) != 0) {
            ADD_FAILURE() << "openpty: " << std::strerror(errno);
            return;
        }
        int report[2];
        if (pipe(report) != 0) {
            ADD_FAILURE() << "pipe";
            return;
        }
        report_ = report[0];
        pid_ = fork();
        if (pid_ == 0) {
            // A new session has no controlling terminal, and TIOCSCTTY below needs a session
            // leader in that state.
            setsid();
            const int null = ::open("/dev/null", O_RDWR);
            const bool pty_stdio = wiring != Wiring::Localtty && wiring != Wiring::NoTerminal;
            if (pty_stdio) ioctl(slave_, TIOCSCTTY, 0);
            dup2(pty_stdio ? slave_ : null, 0);
            dup2(pty_stdio ? slave_ : null, 1);
            // Comes after descriptors 0 and 1 are set, since 3 may be this process's copy of a pty
            // end, and before the loop that closes everything from 4 up, the pipe's original end
            // included.
            dup2(report[1], 3);
            for (int fd = 4; fd < 256; ++fd) ::close(fd);
            // Keeps the tester's own shell settings out of the result; LINES and COLUMNS, for
            // instance, can overrule the pty's size in curses programs.
            for (const char* v : {"LOCALTTY", "OVCRT", "PCB", "LINES", "COLUMNS", "ESCDELAY",
                                  "LANG", "LC_CTYPE", "TERMINFO", "TERMCAP"})
                unsetenv(v);
            // LC_ALL outranks the other locale variables, and UTF-8 is what the emulator is set to
            // decode.
            setenv("LC_ALL", "C.UTF-8", 1);
            setenv("TERM", term.c_str(), 1);
            if (wiring == Wiring::Localtty) setenv("LOCALTTY", name, 1);
            if (wiring == Wiring::LocalttyNone) setenv("LOCALTTY", "none", 1);
            const char* mode = wiring == Wiring::CallerStdio ? "caller" : "";
            execl(CONSOLE_PROBE, CONSOLE_PROBE, "3", mode, static_cast<char*>(nullptr));
            // Reached only if execl fails; exit_status then gives 127. _exit skips the exit
            // handlers and buffered output copied from the test process.
            _exit(127);
        }
        ::close(report[1]);
        vt_ = vterm_new(rows, 80);
        vterm_set_utf8(vt_, 1);
        vterm_output_set_callback(vt_, &Probe::answer, this);
        screen_ = vterm_obtain_screen(vt_);
        // Without this libvterm ignores a program's switch to the alternate screen, and leaving
        // that screen would not bring back the earlier contents.
        vterm_screen_enable_altscreen(screen_, 1);
        callbacks_.bell = [](void* user) {
            ++static_cast<Probe*>(user)->bells_;
            return 1;
        };
        // libvterm keeps the pointer to the callback table, which is why the table is a member and
        // not a local.
        vterm_screen_set_callbacks(screen_, &callbacks_, this);
        // The screen must be reset once before the first vterm_input_write.
        vterm_screen_reset(screen_, 1);
    }

    ~Probe() {
        // The test for a positive pid matters because kill(-1) would signal every process it may
        // reach. exited_ guards a pid that was already reaped and may belong to another process by
        // now.
        if (pid_ > 0 && !exited_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (vt_) vterm_free(vt_);
        for (int fd : {master_, slave_, report_})
            if (fd >= 0) ::close(fd);
    }

    // Reads what the probe sends to the terminal and reports, until done() or the time is up.
    bool wait_until(const std::function<bool()>& done) {
        const auto deadline = Clock::now() + WAIT;
        // done() is tested before any reading, so a condition that already holds returns true at
        // once and leaves pending output unread.
        while (!done()) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0) return false;
            pollfd p[2] = {{master_, POLLIN, 0}, {report_, POLLIN, 0}};
            // A timeout or an interrupted poll goes back to the top, where the time left is worked
            // out afresh.
            if (poll(p, 2, static_cast<int>(left.count())) <= 0) continue;
            char buf[4096];
            if (p[0].revents & POLLIN) {
                const ssize_t n = ::read(master_, buf, sizeof buf);
                // Runs the bell and answer callbacks before it returns.
                if (n > 0) vterm_input_write(vt_, buf, static_cast<std::size_t>(n));
            }
            // A pipe whose writer has gone may signal POLLHUP without POLLIN; the read then gives
            // 0, which marks the end of the reports.
            if (p[1].revents & (POLLIN | POLLHUP)) {
                const ssize_t n = ::read(report_, buf, sizeof buf);
                if (n > 0)
                    reported_.append(buf, static_cast<std::size_t>(n));
                else
                    report_closed_ = true;
            }
            // Once closed, the pipe makes every poll return at once. Remaining terminal output is
            // still read first; after that no report can come, so the result is settled before the
            // deadline.
            if (report_closed_ && !(p[0].revents & POLLIN)) return done();
        }
        return true;
    }

    // The next line the probe reports.
    std::optional<std::string> next_report() {
        // The result can be ignored because the buffer is searched again below. One read may bring
        // several lines; the later ones stay in reported_ for the next call.
        wait_until([&] { return reported_.find('\n') != std::string::npos; });
        const std::size_t nl = reported_.find('\n');
        if (nl == std::string::npos) return std::nullopt;
        std::string line = reported_.substr(0, nl);
        reported_.erase(0, nl + 1);
        return line;
    }

    // Types bytes on the terminal and collects the codes of n keys.
    std::vector<int> type(const std::string& bytes, std::size_t n) {
        // n counts codes, not keystrokes: F1 arrives as 0 and 59 and needs n = 2. With n = 0 the
        // bytes are only written and nothing is awaited.
        if (::write(master_, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
            ADD_FAILURE() << "write to pty";
        std::vector<int> codes;
        while (codes.size() < n) {
            const auto line = next_report();
            if (!line) break;
            // std::stoi throws on a line that is not a number, so lines such as "suspended" must
            // be taken with next_report before more codes are collected.
            codes.push_back(std::stoi(*line));
        }
        return codes;
    }

    // Always 80 characters: unwritten cells become spaces and non-ASCII ones '?', so string
    // positions match columns.
    std::string row_text(int row) const {
        std::string text;
        for (int col = 0; col < 80; ++col) {
            const std::uint32_t c = shown(col + 1, row).ch;
            text += c == 0 ? ' ' : (c < 128 ? static_cast<char>(c) : '?');
        }
        return text;
    }

    // x and y count from 1, column first, while libvterm counts from 0, row first. A colour stays
    // -1 if it is not a palette index in the range tested below.
    Shown shown(int x, int y) const {
        VTermScreenCell cell{};
        vterm_screen_get_cell(screen_, VTermPos{y - 1, x - 1}, &cell);
        Shown s{cell.chars[0], -1, -1, cell.attrs.blink != 0};
        if (VTERM_COLOR_IS_INDEXED(&cell.fg) && cell.fg.indexed.idx < 16) {
            const int idx = cell.fg.indexed.idx;
            // Bright comes either as index 8 to 15 or as bold: index 9 gives PC_OF[1] + 8 = 12,
            // and so does bold index 1.
            s.fg = PC_OF[idx & 7] + ((idx & 8) || cell.attrs.bold ? 8 : 0);
        }
        if (VTERM_COLOR_IS_INDEXED(&cell.bg) && cell.bg.indexed.idx < 8)
            s.bg = PC_OF[cell.bg.indexed.idx];
        // Swapped after conversion, so that grey on black shown in reverse reads as foreground 0
        // on background 7.
        if (cell.attrs.reverse) std::swap(s.fg, s.bg);
        return s;
    }

    // Counts from 0, unlike shown.
    VTermPos cursor() const {
        VTermPos pos{};
        vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
        return pos;
    }

    // Waits for the probe's end and gives its exit status.
    int exit_status() {
        const auto deadline = Clock::now() + WAIT;
        int status = 0;
        while (Clock::now() < deadline) {
            // Also keeps the terminal drained, so the probe cannot block on output while it shuts
            // down.
            wait_until([&] { return report_closed_; });
            // The pipe can close slightly before the process can be reaped, hence WNOHANG in a
            // loop until the deadline. Death by a signal gives 128 plus its number, so SIGKILL
            // gives 137.
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                exited_ = true;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
        }
        return -1;
    }

    int slave() const { return slave_; }
    int bells() const { return bells_; }
    // The settings belong to the pty, not to a process; as slave_ stays open here, they can be
    // read even after the probe has ended.
    bool canonical() const {
        termios t{};
        return tcgetattr(slave_, &t) == 0 && (t.c_lflag & ICANON) && (t.c_lflag & ECHO);
    }

  private:
    // libvterm's replies to terminal queries are written to the master, so the probe reads them as
    // input, just like typed keys.
    static void answer(const char* s, std::size_t len, void* user) {
        auto* self = static_cast<Probe*>(user);
        if (::write(self->master_, s, len) < 0) ADD_FAILURE() << "answer to pty";
    }

    int master_ = -1;
    int slave_ = -1;
    int report_ = -1;
    pid_t pid_ = -1;
    bool exited_ = false;
    bool report_closed_ = false;
    std::string reported_;
    VTerm* vt_ = nullptr;
    VTermScreen* screen_ = nullptr;
    VTermScreenCallbacks callbacks_{};
    int bells_ = 0;
};

// The terminal is drawn top to bottom: the status area's mark on the last row comes last.
bool screen_ready(Probe& p, int rows) {
    return p.wait_until(
        [&] { return p.row_text(4).rfind("READY", 0) == 0 && p.shown(70, rows).ch == 'X'; });
}

// Compares one byte with one cell, so text must be ASCII.
void expect_colours(const Probe& p, int x, int y, const std::string& text, int fg, int bg,
                    bool blink = false) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const Shown s = p.shown(x + static_cast<int>(i), y);
        EXPECT_EQ(s.ch, static_cast<std::uint32_t>(static_cast<unsigned char>(text[i])))
            << "column " << x + static_cast<int>(i) << " row " << y;
        EXPECT_EQ(s.fg, fg) << "column " << x + static_cast<int>(i) << " row " << y;
        EXPECT_EQ(s.bg, bg) << "column " << x + static_cast<int>(i) << " row " << y;
        EXPECT_EQ(s.blink, blink) << "column " << x + static_cast<int>(i) << " row " << y;
    }
}

void expect_test_screen(Probe& p, int rows) {
    // A failed ASSERT leaves only this function; the calling test carries on.
    ASSERT_TRUE(screen_ready(p, rows)) << p.row_text(1);
    expect_colours(p, 1, 1, "RED", 12, 0);
    expect_colours(p, 4, 1, " plain ", 7, 0);
    expect_colours(p, 11, 1, "YB", 14, 1);
    expect_colours(p, 1, 2, "blink", 4, 0, true);
    expect_colours(p, 7, 2, "grey", 8, 0);
    for (int x = 11; x <= 13; ++x) EXPECT_EQ(p.shown(x, 2).bg, 7) << x;
    // Compared by code point here because expect_colours handles single bytes only.
    const std::u32string glyphs = U"\u263A\u2554\u2550\u2557\u2591\u2588\u00DF\u2191";
    for (std::size_t i = 0; i < glyphs.size(); ++i)
        EXPECT_EQ(p.shown(1 + static_cast<int>(i), 3).ch, static_cast<std::uint32_t>(glyphs[i]))
            << "column " << i + 1;
    expect_colours(p, 20, 10, "G", 2, 0);
    expect_colours(p, 1, rows - 1, "STATUS LINE", 0, 7);
    expect_colours(p, 70, rows, "X", 0, 7, true);
    const VTermPos cur = p.cursor();
    // Zero-based, so this is row 4, column 6: the cell right after "READY".
    EXPECT_EQ(cur.row, 3);
    EXPECT_EQ(cur.col, 5);
}

struct KeyCase {
    const char* name;
    std::string bytes;
    // An extended key gives 0 and then a second code, an ordinary key one code; empty means the
    // input must be dropped.
    std::vector<int> codes;
};

const std::vector<KeyCase>& key_cases() {
    // A hex escape swallows every hex digit after it: "\x1bx" is Esc and x, but Esc and a must be
    // written as two adjacent literals, "\x1b" "a".
    static const std::vector<KeyCase> TABLE = {
        {"F1", "\x1bOP", {0, 59}},
        {"F2", "\x1bOQ", {0, 60}},
        {"F3", "\x1bOR", {0, 61}},
        {"F4", "\x1bOS", {0, 62}},
        {"F5", "\x1b[15~", {0, 63}},
        {"F6", "\x1b[17~", {0, 64}},
        {"F7", "\x1b[18~", {0, 65}},
        {"F8", "\x1b[19~", {0, 66}},
        {"F9", "\x1b[20~", {0, 67}},
        {"F10", "\x1b[21~", {0, 68}},
        {"ShiftF1", "\x1b[1;2P", {0, 84}},
        {"ShiftF2", "\x1b[1;2Q", {0, 85}},
        {"ShiftF3", "\x1b[1;2R", {0, 86}},
        {"ShiftF4", "\x1b[1;2S", {0, 87}},
        {"ShiftF5", "\x1b[15;2~", {0, 88}},
        {"ShiftF6", "\x1b[17;2~", {0, 89}},
        {"ShiftF7", "\x1b[18;2~", {0, 90}},
        {"ShiftF8", "\x1b[19;2~", {0, 91}},
        {"ShiftF9", "\x1b[20;2~", {0, 92}},
        {"ShiftF10", "\x1b[21;2~", {0, 93}},
        {"Home", "\x1bOH", {0, 71}},
        {"HomeNormalMode", "\x1b[H", {0, 71}},
        {"Up", "\x1bOA", {0, 72}},
        {"UpNormalMode", "\x1b[A", {0, 72}},
        {"PgUp", "\x1b[5~", {0, 73}},
        {"Left", "\x1bOD", {0, 75}},
        {"Right", "\x1bOC", {0, 77}},
        {"End", "\x1bOF", {0, 79}},
        {"Down", "\x1bOB", {0, 80}},
        {"PgDn", "\x1b[6~", {0, 81}},
        {"Ins", "\x1b[2~", {0, 82}},
        {"Del", "\x1b[3~", {0, 83}},
        {"Esc", "\x1b", {27}},
        {"BackspaceDel", "\x7f", {8}},
        {"BackspaceCtrlH", "\x08", {8}},
        {"Enter", "\r", {13}},
        {"Tab", "\t", {9}},
        {"CtrlK", "\x0b", {11}},
        {"Letter", "a", {97}},
        {"AltXByEsc", "\x1bx", {0, 45}},
        {"AltQByEsc", "\x1bq", {0, 16}},
        {"AltMByEscUpper", "\x1bM", {0, 50}},
        {"AltOByEsc", "\x1bO", {0, 24}},
        {"AltAByMetaBit", "\xe1", {0, 30}},
        {"AltXByMetaBit", "\xf8", {0, 45}},
        {"AccentedLetterAsCp437", "\xc3\xa9", {130}},
        {"UnknownSequenceDropped", "\x1b[99~", {}},
        {"CtrlUpDropped", "\x1b[1;5A", {}},
    };
    return TABLE;
}

// Every key of the table, then a full stop, which must come next: nothing more or less arrived.
void type_all_keys(Probe& p) {
    for (const auto& k : key_cases()) {
        std::vector<int> expected = k.codes;
        expected.push_back('.');
        // The key's codes are awaited before the full stop is sent; otherwise a lone Esc could
        // join with it and read as an Alt key. A surplus code turns up where the full stop should
        // be.
        std::vector<int> got = p.type(k.bytes, k.codes.size());
        const std::vector<int> stop = p.type(".", 1);
        got.insert(got.end(), stop.begin(), stop.end());
        EXPECT_EQ(got, expected) << k.name;
    }
}

void quit_and_check_terminal_restored(Probe& p) {
    EXPECT_FALSE(p.canonical());
    EXPECT_EQ(p.type("q", 1), std::vector<int>{'q'});
    EXPECT_EQ(p.exit_status(), 0);
    EXPECT_TRUE(p.canonical());
}

TEST(ConsoleE2e, OwnTerminalEightColours) {
    Probe p(Wiring::OwnTerminal, "xterm", 25);
    EXPECT_EQ(p.next_report(), "tty rows=25 main=23");
    expect_test_screen(p, 25);
    type_all_keys(p);

    EXPECT_EQ(p.type("b", 1), std::vector<int>{'b'});
    // The bell travels over the terminal and the key code over the pipe, so the one may arrive
    // after the other.
    EXPECT_TRUE(p.wait_until([&] { return p.bells() == 1; }));

    // The DOS shell: the terminal in its normal mode, then the screen as it was.
    EXPECT_EQ(p.type("s", 1), std::vector<int>{'s'});
    EXPECT_EQ(p.next_report(), "suspended");
    EXPECT_TRUE(p.wait_until([&] { return p.row_text(4).rfind("READY", 0) != 0; }));
    EXPECT_TRUE(p.canonical());
    // No codes are expected: the line is input for the suspended state, and the next report must
    // be "resumed".
    EXPECT_EQ(p.type("exit\n", 0), std::vector<int>{});
    EXPECT_EQ(p.next_report(), "resumed");
    expect_test_screen(p, 25);
    EXPECT_EQ(p.type("\x1bOQ", 2), (std::vector<int>{0, 60}));

    quit_and_check_terminal_restored(p);
}

TEST(ConsoleE2e, OwnTerminalSixteenColoursFiftyRows) {
    Probe p(Wiring::OwnTerminal, "xterm-256color", 50);
    EXPECT_EQ(p.next_report(), "tty rows=50 main=48");
    expect_test_screen(p, 50);
    // Three keys in a single write: the probe must split the run of bytes itself, with Esc x at
    // the end still read as Alt+X.
    EXPECT_EQ(p.type("\x1bOP\x1b[1;2R\x1bx", 6), (std::vector<int>{0, 59, 0, 86, 0, 45}));
    quit_and_check_terminal_restored(p);
}

TEST(ConsoleE2e, LocalTtyNamesTheTerminal) {
    Probe p(Wiring::Localtty, "xterm", 30);
    EXPECT_EQ(p.next_report(), "tty rows=30 main=28");
    expect_test_screen(p, 30);
    EXPECT_EQ(p.type("\x1b[21~\x1b[6~\x7f", 5), (std::vector<int>{0, 68, 0, 81, 8}));
    EXPECT_EQ(p.type("q", 1), std::vector<int>{'q'});
    EXPECT_EQ(p.exit_status(), 0);
}

TEST(ConsoleE2e, HeadlessChoices) {
    for (const Wiring w : {Wiring::LocalttyNone, Wiring::NoTerminal, Wiring::CallerStdio}) {
        Probe p(w, "xterm", 25);
        // The number printed on failure is the position in Wiring: 2 for LocalttyNone, 3 for
        // NoTerminal, 4 for CallerStdio.
        EXPECT_EQ(p.next_report(), "headless") << static_cast<int>(w);
        EXPECT_EQ(p.exit_status(), 0);
    }
}

} // namespace
