#include "platform/dos_path.h"

#include "platform/ascii.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace trevanti::platform {

namespace {

constexpr bool is_separator(char c) {
    return c == '\\' || c == '/';
}

std::string_view strip_trailing_slashes(std::string_view path) {
    while (!path.empty() && path.back() == '/') path.remove_suffix(1);
    return path;
}

// True when native path lies in the tree of root ("" stands for "/").
bool lies_under(std::string_view path, std::string_view root) {
    if (path.empty() || path.front() != '/') return false;
    if (root.empty()) return true;
    return path.starts_with(root) && (path.size() == root.size() || path[root.size()] == '/');
}

struct CurrentDrive {
    char drive = 'C';
    std::string root;       // that drive's root, when the working directory lies in it
    bool contained = false; // false: drive C, standing for the working directory itself
};

CurrentDrive current_drive(const DriveMap& drives, std::string_view cwd) {
    CurrentDrive best;
    for (const auto& [letter, root] : drives.drives()) {
        if (!lies_under(cwd, root)) continue;
        if (!best.contained || root.size() > best.root.size()) best = {letter, root, true};
    }
    return best;
}

std::string native_or_root(const std::string& host) {
    return host.empty() ? "/" : host;
}

// Descriptors of held directories stay above the handles the DOS layer names in its reports.
constexpr int HELD_FD_FLOOR = 64;

// lstat of a native path, through its held directory when there is one.
int look_at(HeldDirectories* held, const std::string& host, struct stat& st) {
    const HostAt at = host_at(held, native_or_root(host));
    return ::fstatat(at.dir, at.name.c_str(), &st, AT_SYMLINK_NOFOLLOW);
}

// Gives each name in the directory of a held descriptor open for reading, from its start;
// false when it cannot be read.
template <typename Take> bool read_held_directory(int fd, Take take) {
    if (::lseek(fd, 0, SEEK_SET) != 0) return false;
    alignas(dirent64) char buffer[32768];
    for (;;) {
        const ssize_t n = ::getdents64(fd, buffer, sizeof buffer);
        if (n < 0) return false;
        if (n == 0) return true;
        for (ssize_t at = 0; at < n;) {
            const auto* e = reinterpret_cast<const dirent64*>(buffer + at);
            const std::string_view name = e->d_name;
            if (name != "." && name != "..") take(name);
            at += e->d_reclen;
        }
    }
}

// Gives each name in the host directory (but "." and ".."); false when it cannot be read.
template <typename Take>
bool read_directory(HeldDirectories* held, const std::string& dir, Take take) {
    DIR* d = nullptr;
    if (held != nullptr) {
        if (const int fd = held->readable_fd(dir); fd >= 0) return read_held_directory(fd, take);
        const int at = held->fd(dir);
        const int own = at < 0 ? -1 : ::openat(at, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (own >= 0 && (d = ::fdopendir(own)) == nullptr) ::close(own);
    } else {
        d = ::opendir(native_or_root(dir).c_str());
    }
    if (d == nullptr) return false;
    while (const dirent* e = ::readdir(d)) {
        const std::string_view name = e->d_name;
        if (name != "." && name != "..") take(name);
    }
    ::closedir(d);
    return true;
}

// The first case-insensitive match of component in byte order among names (sorted), but the
// name as written itself when it is known to be missing.
std::optional<std::string> other_case_in(const std::vector<std::string>& names,
                                         std::string_view component, bool exact_missing) {
    for (const std::string& name : names)
        if (ascii_same_ignoring_case(name, component) && !(exact_missing && name == component))
            return name;
    return std::nullopt;
}

// The name on disk of the entry of dir that a DOS name component stands for: the exact name,
// else the first case-insensitive match in byte order.
std::optional<std::string> find_entry(const std::string& dir, std::string_view component,
                                      const PathLook& look, bool exact_missing) {
    if (const std::vector<std::string>* names =
            look.listings ? look.listings->names(dir) : nullptr) {
        if (std::binary_search(names->begin(), names->end(), component))
            return std::string(component);
        return other_case_in(*names, component, false);
    }
    struct stat st;
    if (!exact_missing && look_at(look.held, dir + "/" + std::string(component), st) == 0)
        return std::string(component);
    if (const std::vector<std::string>* names =
            look.other_case ? look.other_case->names(dir) : nullptr)
        return other_case_in(*names, component, exact_missing);
    std::optional<std::string> best;
    read_directory(look.held, dir, [&](std::string_view name) {
        if (ascii_same_ignoring_case(name, component) && !(exact_missing && name == component) &&
            (!best || name < *best))
            best = std::string(name);
    });
    return best;
}

// A directory on the way (or where a link leads).
bool is_directory(const std::string& host, const PathLook& look) {
    if (look.held != nullptr) return look.held->fd(host) >= 0;
    struct stat st;
    return ::stat(native_or_root(host).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::vector<std::string_view> split_components(std::string_view path) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= path.size(); ++i) {
        if (i == path.size() || is_separator(path[i])) {
            if (i > start) parts.push_back(path.substr(start, i - start));
            start = i + 1;
        }
    }
    return parts;
}

// A file name split for a directory search: name and extension at the last dot.
struct NameParts {
    std::string_view name;
    std::string_view ext;
};

NameParts split_name(std::string_view name) {
    if (name == "." || name == "..") return {name, {}};
    std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos) return {name, {}};
    return {name.substr(0, dot), name.substr(dot + 1)};
}

// '*' takes any run of characters, '?' one character or, at the end of the part, none
// (DOS pads the name with blanks that '?' matches).
bool match_part(std::string_view pattern, std::string_view text) {
    std::size_t p = 0, t = 0;
    std::size_t star = std::string_view::npos, resume = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            resume = t;
        } else if (p < pattern.size() &&
                   (pattern[p] == '?' || ascii_upper(pattern[p]) == ascii_upper(text[t]))) {
            ++p;
            ++t;
        } else if (star != std::string_view::npos) {
            p = star + 1;
            t = ++resume;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && (pattern[p] == '*' || pattern[p] == '?')) ++p;
    return p == pattern.size();
}

} // namespace

bool dos_has_drive(std::string_view dos_path) {
    return dos_path.size() >= 2 && dos_path[1] == ':' && ascii_letter(dos_path[0]);
}

DriveMap::DriveMap() {
    drives_['C'] = "";
}

DriveMap DriveMap::parse(std::string_view text) {
    DriveMap map;
    map.drives_.clear();
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find(';', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view entry = text.substr(start, end - start);
        while (!entry.empty() && (entry.front() == ' ' || entry.front() == '\t'))
            entry.remove_prefix(1);
        while (!entry.empty() && (entry.back() == ' ' || entry.back() == '\t'))
            entry.remove_suffix(1);
        char letter = entry.empty() ? '\0' : ascii_upper(entry[0]);
        // Only "L=/absolute/path" stands for a drive.
        if (entry.size() >= 3 && letter >= 'A' && letter <= 'Z' && entry[1] == '=' &&
            entry[2] == '/')
            map.drives_[letter] = std::string(strip_trailing_slashes(entry.substr(2)));
        start = end + 1;
    }
    if (map.drives_.empty()) return DriveMap();
    return map;
}

std::optional<std::string> DriveMap::root(char drive) const {
    auto it = drives_.find(ascii_upper(drive));
    if (it == drives_.end()) return std::nullopt;
    return it->second;
}

namespace {

// Where a DOS name starts as a native path: its drive's root, or the working directory for a
// relative name on the current drive. The drive letter is taken off the name.
struct PathStart {
    bool found = false;
    std::string native;    // "" is the native root
    std::size_t floor = 0; // ".." never climbs above this many leading characters
};

PathStart path_start(const DriveMap& drives, std::string_view cwd_native,
                     std::string_view& dos_path) {
    bool cwd_known = !cwd_native.empty() && cwd_native.front() == '/';
    CurrentDrive current = cwd_known ? current_drive(drives, cwd_native) : CurrentDrive{};

    char drive = current.drive;
    if (dos_has_drive(dos_path)) {
        drive = ascii_upper(dos_path[0]);
        dos_path.remove_prefix(2);
    }
    bool absolute = !dos_path.empty() && is_separator(dos_path.front());
    if (!absolute && drive == current.drive) {
        // Without a known working directory a relative name leads nowhere.
        if (!cwd_known) return {};
        return {true, std::string(strip_trailing_slashes(cwd_native)),
                current.contained ? current.root.size() : 0};
    }
    std::optional<std::string> root = drives.root(drive);
    if (!root) return {};
    const std::size_t floor = root->size();
    return {true, std::move(*root), floor};
}

} // namespace

namespace {

std::string held_key(const std::string& dir) {
    const std::string_view path = strip_trailing_slashes(dir);
    return path.empty() ? "/" : std::string(path);
}

} // namespace

HeldDirectories::~HeldDirectories() {
    for (const auto& [dir, held] : fds_) ::close(held.fd);
}

HeldDirectories::HeldDirectories(HeldDirectories&& other) noexcept : fds_(std::move(other.fds_)) {
    other.fds_.clear();
}

int HeldDirectories::fd(const std::string& dir) {
    const std::string key = held_key(dir);
    if (auto it = fds_.find(key); it != fds_.end()) return it->second.fd;
    // Through the directory above, held too: each directory on the way is looked at once.
    int parent = AT_FDCWD;
    std::string name = key;
    if (key != "/") {
        const std::size_t slash = key.rfind('/');
        if (slash == std::string::npos) return -1;
        parent = this->fd(key.substr(0, slash));
        if (parent < 0) return -1;
        name = key.substr(slash + 1);
    }
    bool readable = true;
    int fd = ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 && errno == EACCES) {
        readable = false;
        fd = ::openat(parent, name.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    }
    if (fd < 0) return -1;
    if (const int high = ::fcntl(fd, F_DUPFD_CLOEXEC, HELD_FD_FLOOR); high >= 0) {
        ::close(fd);
        fd = high;
    }
    fds_.emplace(key, Held{fd, readable});
    return fd;
}

bool HeldDirectories::holds(const std::string& dir) const {
    return fds_.contains(held_key(dir));
}

int HeldDirectories::readable_fd(const std::string& dir) {
    const int held = fd(dir);
    if (held < 0) return -1;
    return fds_.find(held_key(dir))->second.readable ? held : -1;
}

void HeldDirectories::forget(const std::string& dir) {
    const std::string_view key = strip_trailing_slashes(dir);
    for (auto it = fds_.begin(); it != fds_.end();) {
        const std::string_view held = it->first;
        if (held.starts_with(key) && (held.size() == key.size() || held[key.size()] == '/')) {
            ::close(it->second.fd);
            it = fds_.erase(it);
        } else {
            ++it;
        }
    }
}

HostAt host_at(HeldDirectories* held, const std::string& host) {
    const std::size_t slash = host.rfind('/');
    if (held == nullptr || slash == std::string::npos || slash + 1 == host.size())
        return {AT_FDCWD, host};
    const int dir = held->fd(host.substr(0, slash));
    if (dir < 0) return {AT_FDCWD, host};
    return {dir, host.substr(slash + 1)};
}

const std::vector<std::string>* DirectoryListings::names(const std::string& dir) {
    auto it = read_.find(dir);
    if (it == read_.end()) {
        std::optional<std::vector<std::string>> names(std::in_place);
        if (read_directory(held_, dir, [&](std::string_view name) { names->emplace_back(name); }))
            std::sort(names->begin(), names->end());
        else
            names.reset();
        it = read_.emplace(dir, std::move(names)).first;
    }
    return it->second ? &*it->second : nullptr;
}

void DirectoryListings::changed(const std::string& dir, const std::string& name, bool present) {
    auto it = read_.find(dir);
    if (it == read_.end()) {
        read_.clear();
        return;
    }
    if (!it->second) return;
    std::vector<std::string>& names = *it->second;
    const auto at = std::lower_bound(names.begin(), names.end(), name);
    const bool listed = at != names.end() && *at == name;
    if (present && !listed) names.insert(at, name);
    if (!present && listed) names.erase(at);
}

std::string exact_native_path(const DriveMap& drives, std::string_view cwd_native,
                              std::string_view dos_path) {
    dos_path = dos_path.substr(0, dos_path.find('\0'));
    PathStart start = path_start(drives, cwd_native, dos_path);
    const std::vector<std::string_view> parts = split_components(dos_path);
    if (!start.found || parts.empty() ||
        std::any_of(parts.begin(), parts.end(),
                    [](std::string_view p) { return p == "." || p == ".."; }))
        return {};
    std::string whole = std::move(start.native);
    for (std::string_view part : parts) whole += "/" + std::string(part);
    return whole;
}

ResolvedPath resolve_dos_path(const DriveMap& drives, std::string_view cwd_native,
                              std::string_view dos_path, const PathLook& look) {
    // DOS takes a name up to its terminating zero byte.
    dos_path = dos_path.substr(0, dos_path.find('\0'));
    PathStart start = path_start(drives, cwd_native, dos_path);
    if (!start.found) return {"", 3, false};
    std::string host = std::move(start.native); // the directory reached so far
    const std::size_t floor = start.floor;

    std::vector<std::string_view> parts = split_components(dos_path);
    // The name as given is nearly always the name on disk: one look at the whole path, where
    // each directory on the way would cost a network file system a round trip of its own.
    if (look.listings == nullptr && !look.exact_missing) {
        const std::string whole = exact_native_path(drives, cwd_native, dos_path);
        struct stat st;
        if (!whole.empty() && ((look.held != nullptr && look.held->holds(whole)) ||
                               look_at(look.held, whole, st) == 0))
            return {whole, 0, true};
    }
    // A missing directory on the way: the rest of the name as given, for the report.
    auto missing_from = [&](std::size_t i) {
        for (; i < parts.size(); ++i) host += "/" + std::string(parts[i]);
        return ResolvedPath{host, 3, false};
    };
    // Whether the last component reached exists, as its lookup found (none: a directory
    // the walk ended on, looked at below).
    std::optional<bool> exists;
    // Whether the directories so far are the ones the name as written names.
    bool as_written = true;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        std::string_view part = parts[i];
        bool last = i + 1 == parts.size();
        exists.reset();
        if (dos_dot_component(host, part, floor, '/')) continue;
        // A directory held under the name as written is the exact match, with no look.
        if (!last && look.held != nullptr && look.held->fd(host + "/" + std::string(part)) >= 0) {
            host += "/" + std::string(part);
            continue;
        }
        const bool exact_missing = look.exact_missing && last && as_written;
        std::optional<std::string> found = find_entry(host, part, look, exact_missing);
        if (!found) {
            if (!last) return missing_from(i);
            return {host + "/" + std::string(part), 0, false};
        }
        as_written = as_written && *found == part;
        host += "/" + *found;
        if (last) exists = true;
        if (!last && !is_directory(host, look)) return missing_from(i + 1);
    }
    if (!exists) {
        struct stat st;
        exists = look_at(look.held, host, st) == 0;
    }
    return {native_or_root(host), 0, *exists};
}

bool dos_dot_component(std::string& path, std::string_view part, std::size_t floor,
                       char separator) {
    if (part == "..") {
        const std::size_t cut = path.rfind(separator);
        if (path.size() > floor && cut != std::string::npos) path.erase(std::max(cut, floor));
        return true;
    }
    return part == ".";
}

std::string dos_current_directory(const DriveMap& drives, std::string_view cwd_native) {
    bool cwd_known = !cwd_native.empty() && cwd_native.front() == '/';
    std::string_view cwd = strip_trailing_slashes(cwd_native);
    CurrentDrive current = cwd_known ? current_drive(drives, cwd_native) : CurrentDrive{};
    std::string result = "C:";
    std::string_view rest = cwd;
    if (current.contained) {
        result[0] = current.drive;
        rest = cwd.substr(current.root.size());
    }
    if (rest.empty()) return result + "\\";
    for (char c : rest) result += c == '/' ? '\\' : (current.contained ? ascii_upper(c) : c);
    return result;
}

bool dos_wildcard_match(std::string_view pattern, std::string_view name) {
    NameParts p = split_name(pattern);
    NameParts n = split_name(name);
    return match_part(p.name, n.name) && match_part(p.ext, n.ext);
}

} // namespace trevanti::platform
