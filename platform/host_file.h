// Reading a small file the host hands over by its own (POSIX) path.
#pragma once

#include <cstddef>
#include <string>

namespace trevanti::platform {

struct HostFileRead {
    bool ok = false;
    std::string bytes; // at most the limit plus one byte, so a larger file shows as such
    std::string error; // the system's reason when the file cannot be read
};

HostFileRead read_host_file(const std::string& path, std::size_t limit);

} // namespace trevanti::platform
