// --help and --version, which every program of the product answers alike: on standard
// output, with exit status 0, before it looks at anything else.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trevanti::platform {

// The version the programs show, the product's own (the build's project version).
extern const std::string_view PROGRAM_VERSION;

struct ProgramInfo {
    std::string_view name; // as the program is started: "TREVNTI", "install"
    std::string_view help; // the whole help screen, "Usage: ..." first, ending in a newline
};

// The name and version line, then the copyright and the licence.
std::string program_version_text(std::string_view name);

// The text to show when the first argument is exactly --help or --version; nothing for
// every other command line, which the program handles as it always has.
std::optional<std::string> program_standard_answer(const std::vector<std::string>& args,
                                                   const ProgramInfo& info);

// For main: shows the answer and gives the exit status (1 when standard output would not
// take it), or nothing when the command line is not one of the two.
std::optional<int> program_standard_option(int argc, const char* const* argv,
                                           const ProgramInfo& info);

} // namespace trevanti::platform
