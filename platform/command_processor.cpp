/*
 * Starts a program on the given terminal or on /dev/null and blocks until it has ended.
 */
#include "platform/command_processor.h"

#include "platform/process.h"

#include <fcntl.h>
#include <unistd.h>

namespace trevanti::platform {

bool run_command_processor(const std::string& program, const std::string& directory,
                           int terminal_fd) {
    if (program.empty()) return false;
    ProgramStart start;
    start.path = program;
    start.directory = directory;
    int fd = terminal_fd;
    if (fd < 0) fd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (fd != STDIN_FILENO) start.stdin_fd = start.stdout_fd = start.stderr_fd = fd;
    const StartedProgram started = start_program(start);
    // Only the /dev/null opened above is closed, and only after the start has used it; terminal_fd
    // stays open for its owner.
    if (terminal_fd < 0 && fd >= 0) ::close(fd);
    if (started.pid < 0) return false;
    wait_program(started.pid);
    return true;
}

} // namespace trevanti::platform
