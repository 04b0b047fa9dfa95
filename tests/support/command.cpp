/*
 * Runs a shell command line and gathers its output and exit status, and quotes text for use in
 * such a line.
 */
#include "tests/support/command.h"

#include <cstdio>

#include <sys/wait.h>

namespace trevanti::testing {

CommandRun run_command(const std::string& command) {
    CommandRun r;
    // The parentheses make 2>&1 cover the whole command, not just its last part.
    FILE* pipe = ::popen(("(" + command + ") 2>&1").c_str(), "r");
    if (pipe == nullptr) return r;
    char buf[4096];
    std::size_t n = 0;
    while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) r.output.append(buf, n);
    const int status = ::pclose(pipe);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

std::string shell_word(const std::string& text) {
    std::string word = "'";
    for (char c : text) {
        // A quote cannot be escaped inside single quotes, so it's becomes 'it'\''s'.
        if (c == '\'')
            word += "'\\''";
        else
            word += c;
    }
    return word + "'";
}

} // namespace trevanti::testing
