// The sysop's command processor: a program run on the node's terminal while the door waits.
#pragma once

#include <string>

namespace trevanti::platform {

// Runs program without arguments in directory (the current one when it cannot be entered)
// and waits for it to end. Its standard input, output and error are the terminal behind
// terminal_fd; the program's own when that is standard input; /dev/null for -1. The signals
// a call ignores or catches are the default ones again in the program. False when it could
// not be started.
bool run_command_processor(const std::string& program, const std::string& directory,
                           int terminal_fd);

} // namespace trevanti::platform
