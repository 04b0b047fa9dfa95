// Reading a small file the host hands over by its own (POSIX) path.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace trevanti::platform {

struct NativeFileRead {
    bool ok = false;
    std::string bytes; // at most the limit plus one byte, so a larger file shows as such
    std::string error; // the system's reason when the file cannot be read
};

NativeFileRead read_native_file(const std::string& path, std::size_t limit);

// Makes a new file (mode 0644 less the umask) with the bytes; a file of that name that is
// there already, even one that appeared a moment ago, is never written over. Empty when
// written, else the system's reason; a file cut short by a failed write is removed again.
std::string write_new_native_file(const std::string& path, std::string_view bytes);

} // namespace trevanti::platform
