/*
 * Turns the directory a user typed into a matching pair of Linux and DOS paths. Either form of
 * input is first brought to one normal Linux path, which must lie on a mapped drive before the DOS
 * path is derived from it.
 */
#include "hostfiles/board_place.h"

namespace trevanti::hostfiles {

namespace fs = std::filesystem;

namespace {

// True when some drive of the map holds the directory.
bool on_a_drive(const platform::DriveMap& drives, const std::string& host) {
    // The added slash keeps a root of /srv/pcb from matching /srv/pcbold; an empty root matches
    // every directory.
    for (const auto& [letter, root] : drives.drives()) {
        if (root.empty() || host == root || host.starts_with(root + "/")) return true;
    }
    return false;
}

} // namespace

BoardPlace HostFilesBoardPlace(const platform::DriveMap& drives, std::string_view cwd_native,
                               std::string_view dir) {
    BoardPlace place;
    if (platform::dos_has_drive(dir)) {
        const platform::ResolvedPath resolved = platform::resolve_dos_path(drives, cwd_native, dir);
        if (resolved.error != 0 || resolved.native.empty()) {
            place.error =
                std::string(dir) + " is on no drive of DOSDRIVES, or its parent is missing";
            return place;
        }
        place.host_dir = resolved.native;
    } else {
        // An absolute dir replaces cwd_native in this join.
        place.host_dir = fs::path(cwd_native) / fs::path(dir);
    }
    place.host_dir = place.host_dir.lexically_normal();
    // Normalizing can leave a final slash, which would spoil the comparison with a drive's root; a
    // lone / is kept.
    std::string host = place.host_dir.string();
    while (host.size() > 1 && host.back() == '/') host.pop_back();
    place.host_dir = host;
    if (!on_a_drive(drives, host)) {
        place.error = host + " is on no drive of DOSDRIVES: map a drive onto it or above it";
        return place;
    }
    place.dos_dir = platform::dos_current_directory(drives, host);
    return place;
}

} // namespace trevanti::hostfiles
