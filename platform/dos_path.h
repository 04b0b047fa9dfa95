// DOS paths on the Linux file tree: the drive map, case-insensitive lookup, wildcards.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trevanti::platform {

// Drive letters and the native directories they stand for, from DOSDRIVES
// ("C=/srv/bbs;D=/mnt/doors"). Without a map, drive C is "/".
class DriveMap {
  public:
    DriveMap(); // drive C is "/"
    static DriveMap parse(std::string_view text);
    // Upper-case drive letter -> native root without a trailing slash ("" for "/").
    std::optional<std::string> root(char drive) const;
    const std::map<char, std::string>& drives() const { return drives_; }

  private:
    std::map<char, std::string> drives_;
};

// True when the DOS name starts with a drive letter and its colon ("C:", "d:\\DOORS").
bool dos_has_drive(std::string_view dos_path);

struct ResolvedPath {
    std::string native; // the native path; the last component as found on disk, else as given
    int error = 0;      // 0, or 3 when a directory on the way is missing or the drive unmapped
    bool exists = false;
};

// Directories held open for a program's run: a look at a name in one, or an open, then costs
// a network file system one round trip for that name instead of one for every directory on
// the way. For a short run (a visit), while the board's directories stay where they are.
class HeldDirectories {
  public:
    HeldDirectories() = default;
    ~HeldDirectories();
    HeldDirectories(HeldDirectories&& other) noexcept;
    HeldDirectories& operator=(HeldDirectories&&) = delete;
    HeldDirectories(const HeldDirectories&) = delete;
    HeldDirectories& operator=(const HeldDirectories&) = delete;

    // The descriptor of the host directory ("" and "/" are the root), opened at its first
    // use; -1 when it is no directory (a missing one is looked for again next time).
    int fd(const std::string& dir);
    // True when the directory is held already (so it exists): no look at the disk.
    bool holds(const std::string& dir) const;
    // A held descriptor is open for reading where the directory allows it, so that its
    // listing and its flush need no open of their own: that one, or -1.
    int readable_fd(const std::string& dir);
    // The program renamed the host directory, or one above it: their descriptors go.
    void forget(const std::string& dir);

  private:
    struct Held {
        int fd;
        bool readable;
    };
    std::map<std::string, Held, std::less<>> fds_;
};

// Where the *at() calls find a native path: the descriptor of its directory and its last
// component, or AT_FDCWD and the whole path.
struct HostAt {
    int dir;
    std::string name;
};
HostAt host_at(HeldDirectories* held, const std::string& host);

// The directories one chain of lookups has read, each read once for the whole chain; a chain
// ends before anything may change them.
class DirectoryListings {
  public:
    explicit DirectoryListings(HeldDirectories* held = nullptr) : held_(held) {}
    // The names in the host directory ("" is the root) in byte order; none when it cannot
    // be read.
    const std::vector<std::string>* names(const std::string& dir);
    // This program has added or removed name in the host directory dir: a listing read
    // before is kept in step (a directory not read under that name drops them all, as it
    // may be one of them under another path).
    void changed(const std::string& dir, const std::string& name, bool present);

    // Forgets every listing.
    void clear() { read_.clear(); }

  private:
    HeldDirectories* held_;
    std::map<std::string, std::optional<std::vector<std::string>>, std::less<>> read_;
};

// How a name is looked up on the disk.
struct PathLook {
    // A chain's listings: a directory already read in it answers without another look.
    DirectoryListings* listings = nullptr;
    // Directories held open: each look goes through its directory's descriptor.
    HeldDirectories* held = nullptr;
    // Listings kept for the run, only for names not found as written (of another case).
    DirectoryListings* other_case = nullptr;
    // The name as written was just found missing: only other cases are looked for.
    bool exact_missing = false;
};

// cwd_native is the process's working directory. Components are matched exactly first, else
// with the first case-insensitive match in byte order.
ResolvedPath resolve_dos_path(const DriveMap& drives, std::string_view cwd_native,
                              std::string_view dos_path, const PathLook& look = {});

// The native path of a DOS name taken exactly as written (no "." or ".." in it), without
// looking at the disk; empty when the drive is not mapped or the name has neither. An
// existing file there is the one resolve_dos_path would find, since an exact match wins.
std::string exact_native_path(const DriveMap& drives, std::string_view cwd_native,
                              std::string_view dos_path);

// "." and ".." of a DOS name, worked out one component at a time on the path reached so far
// (components joined by separator, no separator at its end): "." leaves it, ".." takes its last
// component away but never any of its first floor characters (a drive's root). False for any
// other component, which the caller adds. The one rule for ".." on host and DOS paths alike.
bool dos_dot_component(std::string& path, std::string_view part, std::size_t floor, char separator);

// The current drive and directory in DOS form for a host working directory.
std::string dos_current_directory(const DriveMap& drives, std::string_view cwd_native);

// DOS wildcard match of a directory search, case-insensitive: * and ? within the name and the
// extension separately; "*." matches names without an extension.
bool dos_wildcard_match(std::string_view pattern, std::string_view name);

} // namespace trevanti::platform
