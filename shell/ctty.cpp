#include "shell/ctty.h"

// Before the terminal headers: termios.h defines ECHO, a telnet option's name here.
#include "platform/ascii.h"
#include "platform/caller_line.h"
#include "platform/clock.h"
#include "platform/cp437.h"
#include "platform/environment.h"
#include "platform/program_carrier.h"

#include "screen/local_console.h"
#include "screen/local_console_tty.h"

#include <array>
#include <cerrno>

namespace trevanti::shell {

namespace {

constexpr int FLUSH_MS = 10000; // the caller's line takes trshell's text at most this long
constexpr std::uint32_t KEY_WAIT_MS = 1000;
constexpr int WINDOW_ANSWER_MS =
    2000; // a terminal answers within a round trip; a silent one costs this once
constexpr char CONSOLE_DEVICE[] = "CON";
// The names that all mean this node's caller.
constexpr std::array<std::string_view, 5> CALLER_DEVICES = {"COM1", "COM2", "COM3", "COM4", "AUX"};

// The node's PC keys as a Linux program's terminal sends them.
struct KeySequence {
    int scan;
    std::string_view bytes;
};
constexpr KeySequence EXTENDED_KEYS[] = {
    {72, "\x1b[A"},   {80, "\x1b[B"},   {77, "\x1b[C"},   {75, "\x1b[D"},   {71, "\x1b[H"},
    {79, "\x1b[F"},   {73, "\x1b[5~"},  {81, "\x1b[6~"},  {82, "\x1b[2~"},  {83, "\x1b[3~"},
    {59, "\x1bOP"},   {60, "\x1bOQ"},   {61, "\x1bOR"},   {62, "\x1bOS"},   {63, "\x1b[15~"},
    {64, "\x1b[17~"}, {65, "\x1b[18~"}, {66, "\x1b[19~"}, {67, "\x1b[20~"}, {68, "\x1b[21~"},
};
constexpr int KEY_BACKSPACE = 8;
constexpr char TERMINAL_ERASE = '\x7F';

// The environment a console is chosen by: the master environment's (LOCALTTY, OVCRT, PCB).
class BlockEnvironment : public platform::Environment {
  public:
    explicit BlockEnvironment(ShellContext& ctx) : ctx_(ctx) {}
    std::optional<std::string> get(std::string_view name) const override {
        return master_variable(ctx_, name);
    }

  private:
    ShellContext& ctx_;
};

// The node's console while a program talks to the caller: it shows what the caller sees
// through its own screen model and hands the node's keys on.
class NodeConsole : public platform::CarriedConsole {
  public:
    explicit NodeConsole(screen::LocalConsole& console) : console_(console) {}
    // Drawn at once: the console otherwise draws on a time basis, and the program's output
    // comes in pieces between waits of the carrier.
    void show(std::string_view cp437) override {
        console_.write(cp437);
        console_.present();
    }
    int key_fd() const override { return console_.wait_fd(); }
    std::string take_keys() override {
        std::string keys;
        while (console_.key_waiting()) {
            const int key = console_.read_key();
            if (key < 0) break;
            if (key == 0) {
                const int scan = console_.read_key();
                for (const KeySequence& k : EXTENDED_KEYS)
                    if (k.scan == scan) keys += k.bytes;
            } else if (key == KEY_BACKSPACE) {
                keys += TERMINAL_ERASE;
            } else if (key >= 0x80) {
                platform::append_utf8(keys,
                                      platform::cp437_to_unicode(static_cast<std::uint8_t>(key)));
            } else {
                keys += static_cast<char>(key);
            }
        }
        return keys;
    }

  private:
    screen::LocalConsole& console_;
};

bool names_caller(std::string_view device) {
    for (std::string_view d : CALLER_DEVICES)
        if (device == d) return true;
    return false;
}

// The device a CTTY argument names: "COM1" for COM1, com1: and COM1.
std::string device_of(const Command& cmd) {
    if (cmd.args.empty()) return {};
    std::string device = platform::ascii_upper(cmd.args[0]);
    if (device.ends_with(":")) device.pop_back();
    return device;
}

bool frame_running(const ShellContext& ctx, std::size_t id) {
    for (const BatchFrame& f : ctx.frames)
        if (f.id == id) return true;
    return false;
}

void start_carrying(ShellContext& ctx) {
    if (ctx.ctty) return; // the batch that gave it first keeps it
    const std::optional<platform::CallerLineRecord> record = platform::read_caller_line_record(
        [&](std::string_view name) { return master_variable(ctx, name).value_or(""); });
    if (!record) return; // the caller is at the node: the console is theirs already
    std::string error;
    auto session = std::make_unique<CttySession>();
    session->line = platform::CallerLine::open(*record, error);
    if (!session->line) {
        shell_message("Cannot open the caller's line " + record->line + ": " + error);
        return;
    }
    const BlockEnvironment env(ctx);
    session->clock = std::make_unique<platform::SystemClock>();
    session->console = screen::open_local_console(env, *session->clock, record->line == "stdio");
    session->frame = ctx.frames.empty() ? 0 : ctx.frames.back().id;
    ctx.ctty = std::move(session);
}

} // namespace

CttySession::CttySession() = default;
CttySession::~CttySession() = default;

void builtin_ctty(ShellContext& ctx, const Command& cmd) {
    const std::string device = device_of(cmd);
    if (device == CONSOLE_DEVICE) {
        ctty_end(ctx);
    } else if (names_caller(device)) {
        start_carrying(ctx);
    } else {
        tell(ctx, device.empty() ? "Required parameter missing" : "Invalid device");
    }
}

void ctty_check_scope(ShellContext& ctx) {
    if (ctx.ctty && !frame_running(ctx, ctx.ctty->frame)) ctty_end(ctx);
}

void ctty_end(ShellContext& ctx) {
    if (!ctx.ctty) return;
    ctx.ctty->line->flush(FLUSH_MS);
    ctx.ctty.reset(); // the console gives the terminal back, the line is put back as found
}

bool ctty_carrying(const ShellContext& ctx) {
    return ctx.ctty != nullptr;
}

int ctty_run(ShellContext& ctx, platform::ProgramStart start, int& error) {
    CttySession& s = *ctx.ctty;
    std::string reason;
    s.line->await_window_size(WINDOW_ANSWER_MS);
    std::unique_ptr<platform::ProgramSide> side =
        platform::open_pseudo_terminal(s.line->window(), reason);
    if (!side) {
        error = errno;
        return -1;
    }
    if (start.stdin_fd < 0) start.stdin_fd = side->program_fd();
    if (start.stdout_fd < 0) start.stdout_fd = side->program_fd();
    start.stderr_fd = side->program_fd();
    start.controlling_tty = side->program_fd();
    start.withheld_fds.push_back(s.line->withheld_fd());
    const platform::StartedProgram started = platform::start_program(start);
    side->release_program_end();
    if (started.pid < 0) {
        error = started.error;
        return -1;
    }
    ctx.signals.child = started.pid;
    // A signal between the start and the line above has not reached the program yet.
    if (ctx.signals.ending) platform::signal_program_group(started.pid, ctx.signals.ending);
    NodeConsole console(*s.console);
    const platform::CarryResult end =
        platform::carry_program(*s.line, *side, started.pid, &console, platform::CarryTimes{});
    ctx.signals.child = 0;
    return end.status;
}

void ctty_write(ShellContext& ctx, std::string_view cp437) {
    CttySession& s = *ctx.ctty;
    s.console->write(cp437);
    s.console->present();
    s.line->send_text(cp437);
    s.line->flush(FLUSH_MS);
}

bool ctty_wait_key(ShellContext& ctx) {
    CttySession& s = *ctx.ctty;
    NodeConsole console(*s.console);
    while (!s.line->lost() && !ctx.signals.ending) {
        std::string got;
        s.line->receive(got);
        s.line->take_window_size();
        if (!got.empty() || !console.take_keys().empty()) return true;
        const std::array<int, 2> fds{s.line->input_fd(), console.key_fd()};
        s.clock->wait_readable(fds, KEY_WAIT_MS);
    }
    return false;
}

void ctty_suspend(ShellContext& ctx) {
    if (ctx.ctty) ctx.ctty->console->suspend();
}

void ctty_resume(ShellContext& ctx) {
    if (ctx.ctty) ctx.ctty->console->resume();
}

} // namespace trevanti::shell
