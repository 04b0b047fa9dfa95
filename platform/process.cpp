#include "platform/process.h"

#include <array>
#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace trevanti::platform {

namespace {

// What a call or the command processor ignores or catches; a program starts with the
// defaults.
constexpr std::array<int, 6> CALL_SIGNALS = {SIGINT, SIGQUIT, SIGPIPE, SIGHUP, SIGTERM, SIGTSTP};
constexpr int EXEC_FAILED = 127;
constexpr int SIGNAL_EXIT_BASE = 128;

// Between fork and exec only async-signal-safe calls: another thread may hold any lock of
// the C library.
[[noreturn]] void child(const ProgramStart& start, char* const* argv, char* const* envp,
                        int report_fd) {
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    for (int s : CALL_SIGNALS) sigaction(s, &dfl, nullptr);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    const std::array<int, 3> fds = {start.stdin_fd, start.stdout_fd, start.stderr_fd};
    for (int target = 0; target < 3; ++target) {
        const int fd = fds[static_cast<std::size_t>(target)];
        if (fd >= 0 && fd != target) dup2(fd, target);
        if (fd == target) fcntl(fd, F_SETFD, 0); // keep it across the exec
    }
    if (!start.directory.empty() && chdir(start.directory.c_str()) != 0) errno = 0;
    int error = start.setup != nullptr ? start.setup->enter() : 0;
    if (error == 0) {
        execve(start.path.c_str(), argv, envp);
        error = errno;
    }
    [[maybe_unused]] ssize_t n = write(report_fd, &error, sizeof error);
    _exit(EXEC_FAILED);
}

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

    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) return {-1, errno};
    const pid_t pid = fork();
    if (pid < 0) {
        const int error = errno;
        ::close(report[0]);
        ::close(report[1]);
        return {-1, error};
    }
    if (pid == 0) child(start, argv.data(), env, report[1]);
    ::close(report[1]);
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

int wait_program(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return EXEC_FAILED;
    if (WIFSIGNALED(status)) return SIGNAL_EXIT_BASE + WTERMSIG(status);
    return WEXITSTATUS(status);
}

} // namespace trevanti::platform
