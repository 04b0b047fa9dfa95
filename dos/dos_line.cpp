/*
 * Reads the caller's line from environment variables, converts text between that caller's charset
 * and the programs' bytes, and builds the environment list for an emulator.
 */
#include "dos/dos_line.h"

#include <cstdlib>
#include <string_view>

namespace trevanti::dos {

namespace {

// Unset and empty come out alike, so an empty TRLINE also means no recorded line.
std::string variable(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

} // namespace

std::optional<CallerLine> recorded_caller_line() {
    CallerLine line;
    line.name = variable("TRLINE");
    if (line.name.empty()) return std::nullopt;
    // With the flag at 1, "fd:5" becomes "telnet:5"; other names stay as they are.
    if (variable("TRLINETELNET") == "1" && line.name.rfind("fd:", 0) == 0)
        line.name = "telnet:" + line.name.substr(3);
    line.utf8 = variable("TRLINECHARSET") == "UTF8";
    return line;
}

void CallerCharset::to_caller(std::string& bytes) const {
    if (utf8_) bytes = kit::cp437_text_to_utf8(bytes);
}

void CallerCharset::to_program(std::string& bytes) {
    if (!utf8_) return;
    // decoder_ and ready_ are members, so calls must follow the order of the input.
    for (const char c : bytes) decoder_.take(static_cast<std::uint8_t>(c), ready_);
    bytes.assign(ready_.begin(), ready_.end());
    ready_.clear();
}

std::vector<std::string> emulator_environment(const std::string& private_dir) {
    std::vector<std::string> env = {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy",
                                    "HOME=" + private_dir};
    // Unset variables are left out, not passed on empty.
    for (const char* keep : {"PATH", "TZ", "LANG"})
        if (const char* value = std::getenv(keep)) env.push_back(std::string(keep) + "=" + value);
    return env;
}

} // namespace trevanti::dos
