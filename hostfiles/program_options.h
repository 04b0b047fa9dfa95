// --help and --version of trhostfiles: on standard output, exit status 0, before anything
// else is looked at. The same shape as the other programs' answers, so they can share one.
#pragma once

#include <optional>
#include <string_view>

namespace trevanti::hostfiles {

struct ProgramInfo {
    std::string_view name;
    std::string_view help; // "Usage: ..." first, ending in a newline
};

// The exit status when the first argument is --help or --version (1 when standard output
// would not take the answer), nothing for every other command line.
std::optional<int> program_standard_option(int argc, const char* const* argv,
                                           const ProgramInfo& info);

} // namespace trevanti::hostfiles
