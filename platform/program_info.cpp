/*
 * Answers the two standard options by building the whole text first and writing it afterwards, so
 * the text can be had without any output. program_standard_option turns argv into strings, gets
 * the text from program_standard_answer and makes an exit status of how the write went.
 */
#include "platform/program_info.h"

#include <cstdio>

namespace trevanti::platform {

const std::string_view PROGRAM_VERSION = TREVANTI_VERSION;

std::string program_version_text(std::string_view name) {
    return std::string(name) + " (Trevanti) " + std::string(PROGRAM_VERSION) +
           "\nCopyright (c) The Trevanti developers.\n"
           "Released under the MIT licence: free to use, change and pass on, without "
           "warranty.\n";
}

std::optional<std::string> program_standard_answer(const std::vector<std::string>& args,
                                                   const ProgramInfo& info) {
    if (args.empty()) return std::nullopt;
    if (args.front() == "--help") return std::string(info.help);
    if (args.front() == "--version") return program_version_text(info.name);
    return std::nullopt;
}

std::optional<int> program_standard_option(int argc, const char* const* argv,
                                           const ProgramInfo& info) {
    // With argc 0 both ends are argv and the list is empty; with argc 2 it holds just argv[1].
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    const std::optional<std::string> answer = program_standard_answer(args, info);
    if (!answer) return std::nullopt;
    // A full disk or a closed pipe behind standard output is a failure, not a silent success.
    const bool written = std::fwrite(answer->data(), 1, answer->size(), stdout) == answer->size();
    // fwrite may only fill the buffer; a full disk can first show in the flush.
    return written && std::fflush(stdout) == 0 ? 0 : 1;
}

} // namespace trevanti::platform
