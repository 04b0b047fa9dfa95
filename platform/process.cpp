/*
 * Starts programs by fork and exec, waits for them and moves the terminal's foreground between
 * groups. start_program lays out the arguments in the parent, forks, then blocks on a
 * close-on-exec pipe: the child writes an errno into it on failure, while a successful exec closes
 * it empty. A pid that comes back has to be reaped through wait_program or poll_program, which
 * share one reading of the wait status.
 */
#include "platform/process.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <filesystem>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

extern char** environ;

namespace trevanti::platform {

namespace {

// What a call or the command processor ignores or catches; a program starts with the
// defaults.
constexpr std::array<int, 6> CALL_SIGNALS = {SIGINT, SIGQUIT, SIGPIPE, SIGHUP, SIGTERM, SIGTSTP};
constexpr int EXEC_FAILED = 127;
constexpr char SCRIPT_SHELL[] = "/bin/sh";

// tcsetpgrp from a group that is not the terminal's foreground stops the caller with SIGTTOU
// unless the signal is blocked.
void set_foreground(int tty, pid_t group) {
    sigset_t ttou, old;
    sigemptyset(&ttou);
    sigaddset(&ttou, SIGTTOU);
    sigprocmask(SIG_BLOCK, &ttou, &old);
    tcsetpgrp(tty, group);
    sigprocmask(SIG_SETMASK, &old, nullptr);
}

struct ChildArgs {
    char* const* argv;
    char* const* envp;
    char* const* script_argv; // /bin/sh, the script, its arguments
};

// Between fork and exec only async-signal-safe calls: another thread may hold any lock of
// the C library.
[[noreturn]] void child(const ProgramStart& start, const ChildArgs& args, int report_fd) {
    // An ignored signal stays ignored across exec, so the defaults are set by hand, and before the
    // mask is cleared, so that unblocking cannot run an inherited handler for these.
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    for (int s : CALL_SIGNALS) sigaction(s, &dfl, nullptr);
    // setsid drops the old controlling terminal and makes the child leader of a new session, which
    // TIOCSCTTY demands; the session also brings a new group.
    if (start.controlling_tty >= 0) {
        setsid();
        ioctl(start.controlling_tty, TIOCSCTTY, 0);
    } else if (start.own_group) {
        setpgid(0, 0);
        if (start.foreground_tty >= 0) set_foreground(start.foreground_tty, getpid());
    }
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    const std::array<int, 3> fds = {start.stdin_fd, start.stdout_fd, start.stderr_fd};
    for (int target = 0; target < 3; ++target) {
        const int fd = fds[static_cast<std::size_t>(target)];
        // dup2 leaves close-on-exec off on the copy, but does nothing when both numbers are equal,
        // hence the separate fcntl.
        if (fd >= 0 && fd != target) dup2(fd, target);
        if (fd == target) fcntl(fd, F_SETFD, 0); // keep it across the exec
    }
    for (int fd : start.withheld_fds)
        if (fd > 2) close(fd);
    if (start.controlling_tty > 2) close(start.controlling_tty);
    if (!start.directory.empty() && chdir(start.directory.c_str()) != 0) errno = 0;
    // The setup comes before execve so that start.path is looked up in whatever view it has made;
    // its errno takes the same way back as a failed exec's.
    int error = start.setup != nullptr ? start.setup->enter() : 0;
    if (error == 0) {
        execve(start.path.c_str(), args.argv, args.envp);
        error = errno;
    }
    if (error == ENOEXEC && args.script_argv != nullptr) {
        execve(SCRIPT_SHELL, args.script_argv, args.envp);
        error = errno;
    }
    [[maybe_unused]] ssize_t n = write(report_fd, &error, sizeof error);
    _exit(EXEC_FAILED);
}

// The result points into texts, which must stay alive and unchanged as long as it is used.
std::vector<char*> pointers(std::vector<std::string>& texts) {
    std::vector<char*> out;
    out.reserve(texts.size() + 1);
    for (std::string& t : texts) out.push_back(t.data());
    out.push_back(nullptr);
    return out;
}

} // namespace

StartedProgram start_program(const ProgramStart& start) {
    // Everything the child needs is built before the fork.
    std::vector<std::string> args = start.argv.empty() ? std::vector{start.path} : start.argv;
    std::vector<char*> argv = pointers(args);
    std::vector<std::string> env_texts = start.env.value_or(std::vector<std::string>{});
    std::vector<char*> envp = pointers(env_texts);
    char* const* env = start.env ? envp.data() : environ;
    std::vector<std::string> script_args{SCRIPT_SHELL, start.path};
    // argv[0] gives way to the script's path: path /x/job with argv {job, a} becomes {/bin/sh,
    // /x/job, a}.
    script_args.insert(script_args.end(), args.begin() + (args.empty() ? 0 : 1), args.end());
    std::vector<char*> script_argv = pointers(script_args);
    const ChildArgs child_args{argv.data(), env,
                               start.shell_for_scripts ? script_argv.data() : nullptr};

    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) return {-1, errno};
    const pid_t pid = fork();
    if (pid < 0) {
        const int error = errno;
        ::close(report[0]);
        ::close(report[1]);
        return {-1, error};
    }
    if (pid == 0) child(start, child_args, report[1]);
    ::close(report[1]);
    // Done on both sides, so neither order of the two processes leaves a gap.
    if (start.own_group && start.controlling_tty < 0) {
        // Once the child has gone through exec this call fails, which does no harm because the
        // child has by then made its own group.
        setpgid(pid, pid);
        if (start.foreground_tty >= 0) set_foreground(start.foreground_tty, pid);
    }
    // The pipe closes without a word when exec went through.
    int error = 0;
    ssize_t got;
    do got = ::read(report[0], &error, sizeof error);
    while (got < 0 && errno == EINTR);
    ::close(report[0]);
    if (got > 0) {
        wait_program(pid);
        return {-1, error};
    }
    return {pid, 0};
}

namespace {

// SIGKILL, number 9, gives 137, and so does a plain exit(137); by_signal of wait_program tells
// them apart.
int exit_code(int status) {
    if (WIFSIGNALED(status)) return SIGNAL_EXIT_BASE + WTERMSIG(status);
    return WEXITSTATUS(status);
}

} // namespace

int wait_program(pid_t pid, bool* by_signal) {
    int status = 0;
    for (;;) {
        // WUNTRACED makes waitpid return for stopped children too. A failure such as ECHILD, when
        // the pid was already reaped, gives 127 and leaves by_signal unwritten.
        if (waitpid(pid, &status, WUNTRACED) < 0) {
            if (errno == EINTR) continue;
            return EXEC_FAILED;
        }
        // A program stopped at the node's keyboard would hold the node: it goes on.
        if (WIFSTOPPED(status)) {
            kill(pid, SIGCONT);
            continue;
        }
        if (by_signal) *by_signal = WIFSIGNALED(status);
        return exit_code(status);
    }
}

// A returned code means the program has been reaped, so the pid must not be polled, waited for or
// signalled afterwards.
std::optional<int> poll_program(pid_t pid) {
    int status = 0;
    for (;;) {
        const pid_t got = waitpid(pid, &status, WNOHANG | WUNTRACED);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return EXEC_FAILED;
        if (got == 0) return std::nullopt;
        if (WIFSTOPPED(status)) {
            kill(pid, SIGCONT);
            return std::nullopt;
        }
        return exit_code(status);
    }
}

void take_terminal(int tty) {
    set_foreground(tty, getpgrp());
}

// The minus addresses the group whose ID is pid, so pid must come from a successful start: the -1
// of a failed one would turn into process 1.
void signal_program_group(pid_t pid, int signal) {
    ::kill(-pid, signal);
}

std::string own_program_directory() {
    std::error_code ec;
    const std::filesystem::path own = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : own.parent_path().string();
}

// With "/usr/bin::/opt" and lp the candidates are /usr/bin/lp, ./lp and /opt/lp in turn; an empty
// path still tries ./lp once.
std::string find_on_path(std::string_view program, std::string_view path) {
    for (;;) {
        const std::size_t end = path.find(':');
        const std::string_view dir = path.substr(0, end);
        std::string candidate;
        candidate.append(dir.empty() ? std::string_view(".") : dir).append("/").append(program);
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
        if (end == std::string_view::npos) return {};
        path.remove_prefix(end + 1);
    }
}

int open_pidfd(pid_t pid) {
#ifdef SYS_pidfd_open
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
    return -1;
#endif
}

} // namespace trevanti::platform
