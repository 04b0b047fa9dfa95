// Carries a program's bytes to and from the caller's line: what the program writes on its
// descriptor goes to the caller, what the caller sends goes to the program, each through a
// translation of the caller's character set. The carrying ends when the program has ended
// and its last bytes have reached the caller, or when the caller's line is gone.
#pragma once

#include "platform/serial_line.h"

#include <functional>
#include <string>
#include <string_view>

#include <sys/types.h>

namespace trevanti::platform {

struct CarrierHooks {
    // Bytes on their way to the caller and to the program, changed in place.
    std::function<void(std::string&)> to_caller;
    std::function<void(std::string&)> to_program;
    // What the caller is shown, as the program wrote it (for the node's console).
    std::function<void(std::string_view)> shown;
    // Whether the carrying must stop now (a hang-up signal).
    std::function<bool()> stop;
};

enum class CarryEnd { ProgramEnded, LineGone, Stopped };

// Carries between line and program_fd until program_fd reports its end (or the program's
// pidfd, when given, becomes readable and program_fd has nothing more), the line is gone or
// stop() holds.
CarryEnd carry(SerialLine& line, int program_fd, int program_pidfd, const CarrierHooks& hooks);

// A descriptor that becomes readable when the process ends; -1 where the system has none.
int open_pidfd(pid_t pid);
// Waits up to timeout_ms for the process to end (through its pidfd); true when it has.
bool wait_pidfd(int pidfd, int timeout_ms);

} // namespace trevanti::platform
