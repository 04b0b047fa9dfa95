/*
 * Answers --help or --version only as the first argument, and returns nothing otherwise so that
 * the program carries on.
 */
#include "hostfiles/program_options.h"

#include <cstdio>
#include <string>

namespace trevanti::hostfiles {

std::optional<int> program_standard_option(int argc, const char* const* argv,
                                           const ProgramInfo& info) {
    if (argc < 2) return std::nullopt;
    const std::string_view first = argv[1];
    std::string answer;
    if (first == "--help")
        answer = info.help;
    else if (first == "--version")
        answer = std::string(info.name) + " (Trevanti) 2.02\n";
    else
        return std::nullopt;
    // Output may still sit in the buffer after fwrite, so the flush must succeed too before the
    // status is 0.
    const bool written = std::fwrite(answer.data(), 1, answer.size(), stdout) == answer.size();
    return written && std::fflush(stdout) == 0 ? 0 : 1;
}

} // namespace trevanti::hostfiles
