/*
 * Looks names up in the live process environment or a test's own map and returns copies, with an
 * empty value kept distinct from an unset name.
 */
#include "platform/environment.h"

#include <cstdlib>

extern char** environ;

namespace trevanti::platform {

std::optional<std::string> ProcessEnvironment::get(std::string_view name) const {
    // A name with '=' or a zero byte cannot be in the environment.
    if (name.empty() || name.find_first_of(std::string_view("=\0", 2)) != std::string_view::npos)
        return std::nullopt;
    // getenv needs a zero-terminated string, which a string_view does not promise, hence the copy.
    const char* value = std::getenv(std::string(name).c_str());
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

std::vector<std::string> ProcessEnvironment::entries() {
    std::vector<std::string> found;
    for (char** e = environ; *e != nullptr; ++e) found.emplace_back(*e);
    return found;
}

std::optional<std::string> TestEnvironment::get(std::string_view name) const {
    auto it = vars_.find(name);
    if (it == vars_.end()) return std::nullopt;
    return it->second;
}

void TestEnvironment::unset(std::string_view name) {
    // The map's std::less<> lets find take the view without building a string.
    auto it = vars_.find(name);
    if (it != vars_.end()) vars_.erase(it);
}

} // namespace trevanti::platform
