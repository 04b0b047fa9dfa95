#include "platform/command_processor.h"

#include <array>
#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace trevanti::platform {

namespace {

constexpr std::array<int, 6> CALL_SIGNALS = {SIGINT, SIGQUIT, SIGPIPE, SIGHUP, SIGTERM, SIGTSTP};
constexpr int EXEC_FAILED = 127;

// Between fork and exec only async-signal-safe calls: the serial line's thread may hold
// any lock of the C library.
[[noreturn]] void child(const char* program, const char* directory, int terminal_fd,
                        int report_fd) {
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    for (int s : CALL_SIGNALS) sigaction(s, &dfl, nullptr);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    int fd = terminal_fd;
    if (fd < 0) fd = ::open("/dev/null", O_RDWR);
    if (fd > STDIN_FILENO || terminal_fd < 0) {
        dup2(fd, STDIN_FILENO);
        dup2(fd, STDOUT_FILENO);
        dup2(fd, STDERR_FILENO);
    }
    // A directory that cannot be entered leaves the program in the door's own.
    if (directory[0] != '\0' && chdir(directory) != 0) errno = 0;
    char* const argv[] = {const_cast<char*>(program), nullptr};
    execv(program, argv);
    const int error = errno;
    [[maybe_unused]] ssize_t n = write(report_fd, &error, sizeof error);
    _exit(EXEC_FAILED);
}

} // namespace

bool run_command_processor(const std::string& program, const std::string& directory,
                           int terminal_fd) {
    if (program.empty()) return false;
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) return false;
    const pid_t pid = fork();
    if (pid < 0) {
        ::close(report[0]);
        ::close(report[1]);
        return false;
    }
    if (pid == 0) child(program.c_str(), directory.c_str(), terminal_fd, report[1]);
    ::close(report[1]);
    // The pipe closes without a word when exec went through.
    int error = 0;
    ssize_t got;
    do got = ::read(report[0], &error, sizeof error);
    while (got < 0 && errno == EINTR);
    ::close(report[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return got <= 0;
}

} // namespace trevanti::platform
