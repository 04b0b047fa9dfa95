// Where the board's directory is, on Linux and as the nodes' DOS path on the drive map.
#pragma once

#include "platform/dos_path.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace trevanti::hostfiles {

struct BoardPlace {
    std::filesystem::path host_dir;
    std::string dos_dir; // upper case, without a final "\" unless it is a drive's root
    std::string error;   // set when the directory is on no drive of the map
};

// dir is a Linux path (relative ones start at cwd_native) or a DOS path on the map ("C:\PCB").
BoardPlace HostFilesBoardPlace(const platform::DriveMap& drives, std::string_view cwd_native,
                               std::string_view dir);

} // namespace trevanti::hostfiles
