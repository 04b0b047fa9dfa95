/*
 * Writes a whole file through create, write and close, and returns the first error met.
 */
#include "shared/whole_file.h"

#include "platform/runtime_error.h"

namespace trevanti {

int WriteWholeFile(platform::FileSystem& fs, std::string_view name, std::string_view bytes) {
    const platform::IoResult created = fs.create_whole(name);
    if (!created.ok()) return created.error;
    const int handle = static_cast<int>(created.value);
    // Empty bytes skip the write, yet create and close still run.
    if (!bytes.empty()) {
        const platform::IoResult written =
            fs.write(handle, bytes.data(), static_cast<std::uint32_t>(bytes.size()));
        if (!written.ok() || written.value != static_cast<std::int64_t>(bytes.size())) {
            fs.abandon(handle);
            return written.ok() ? platform::RTE_DISK_WRITE : written.error;
        }
    }
    // The rename happens in close, so its error is the result.
    return fs.close(handle);
}

} // namespace trevanti
