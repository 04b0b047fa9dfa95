// Writing a file that another program reads as a whole: it appears complete or not at all.
#pragma once

#include "platform/file_system.h"

#include <string_view>

namespace trevanti {

// Writes bytes under a temporary name and renames it into place on close. Returns 0, the DOS
// error code of the failing call, or RTE_DISK_WRITE when the disk took fewer bytes than given.
// On failure the old file (or none) stays.
int WriteWholeFile(platform::FileSystem& fs, std::string_view name, std::string_view bytes);

} // namespace trevanti
