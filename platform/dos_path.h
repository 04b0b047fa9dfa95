// DOS paths on the Linux file tree: the drive map, case-insensitive lookup, wildcards.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace trevanti::platform {

// Drive letters and the host directories they stand for, from DOSDRIVES
// ("C=/srv/bbs;D=/mnt/doors"). Without a map, drive C is "/".
class DriveMap {
  public:
    DriveMap(); // drive C is "/"
    static DriveMap parse(std::string_view text);
    // Upper-case drive letter -> host root without a trailing slash ("" for "/").
    std::optional<std::string> root(char drive) const;
    const std::map<char, std::string>& drives() const { return drives_; }

  private:
    std::map<char, std::string> drives_;
};

struct ResolvedPath {
    std::string host; // the host path; the last component as found on disk, else as given
    int error = 0;    // 0, or 3 when a directory on the way is missing or the drive unmapped
    bool exists = false;
};

// cwd_host is the process's working directory. Components are matched exactly first, else
// with the first case-insensitive match in byte order.
ResolvedPath resolve_dos_path(const DriveMap& drives, std::string_view cwd_host,
                              std::string_view dos_path);

// The current drive and directory in DOS form for a host working directory.
std::string dos_current_directory(const DriveMap& drives, std::string_view cwd_host);

// DOS wildcard match of a directory search, case-insensitive: * and ? within the name and the
// extension separately; "*." matches names without an extension.
bool dos_wildcard_match(std::string_view pattern, std::string_view name);

} // namespace trevanti::platform
