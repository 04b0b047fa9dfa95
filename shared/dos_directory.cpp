#include "shared/dos_directory.h"

#include "platform/ascii.h"

namespace trevanti {

std::string WithFinalBackslash(std::string_view dir) {
    std::string result(dir);
    if (!result.empty() && result.back() != '\\') result += '\\';
    return result;
}

DriveDirectory SplitDriveDirectory(std::string_view dir_with_backslash, char current_drive) {
    // A file name after the directory makes its last component count as a directory.
    const std::string path = std::string(dir_with_backslash) + "xx.dat";
    const std::size_t last = path.find_last_of("\\:");
    std::string_view part =
        std::string_view(path).substr(0, last == std::string::npos ? 0 : last + 1);
    DriveDirectory result;
    if (part.size() >= 2 && part[1] == ':') {
        result.Drive = platform::ascii_upper(part[0]);
        part.remove_prefix(2);
    } else {
        result.Drive = platform::ascii_upper(current_drive);
    }
    if (part.size() > 1 && part.back() == '\\') part.remove_suffix(1);
    result.Directory = part;
    return result;
}

bool DirectoryPresent(platform::FileSystem& fs, std::string_view dir_with_backslash) {
    const std::string dir(dir_with_backslash);
    if (!fs.find(dir + "*.*").empty()) return true;
    // Every directory but a drive's root lists "." and "..", so only an empty root finds
    // nothing; a file of that name is no directory.
    const bool root = dir == "\\" || (dir.size() == 3 && dir[1] == ':' && dir[2] == '\\');
    return root && fs.exists(dir);
}

} // namespace trevanti
