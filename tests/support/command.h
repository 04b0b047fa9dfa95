// Shell commands run from a test, their output kept for the failure message.
#pragma once

#include <string>

namespace trevanti::testing {

struct CommandRun {
    int status = -1;    // the exit status; -1 when the command did not exit by itself
    std::string output; // standard output and standard error together
};

CommandRun run_command(const std::string& command);

// The text as one word of a shell command line, whatever it holds.
std::string shell_word(const std::string& text);

} // namespace trevanti::testing
