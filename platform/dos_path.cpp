#include "platform/dos_path.h"

#include "platform/ascii.h"

#include <algorithm>
#include <dirent.h>
#include <sys/stat.h>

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

// True when host path lies in the tree of root ("" stands for "/").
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

std::string host_or_root(const std::string& host) {
    return host.empty() ? "/" : host;
}

// An entry found in a directory: its name on disk and what lstat said of it.
struct Entry {
    std::string name;
    struct stat st {};
};

// The entry of dir that a DOS name component stands for: the exact name, else the first
// case-insensitive match in byte order.
std::optional<Entry> find_entry(const std::string& dir, std::string_view component,
                                DirectoryListings* listings) {
    if (const std::vector<std::string>* names = listings ? listings->names(dir) : nullptr) {
        const auto exact = std::lower_bound(names->begin(), names->end(), component);
        auto match = exact;
        if (exact == names->end() || *exact != component)
            match = std::find_if(names->begin(), names->end(), [&](const std::string& name) {
                return ascii_same_ignoring_case(name, component);
            });
        if (match == names->end()) return std::nullopt;
        Entry entry;
        entry.name = *match;
        if (::lstat((dir + "/" + entry.name).c_str(), &entry.st) != 0) return std::nullopt;
        return entry;
    }
    Entry entry;
    entry.name = component;
    if (::lstat((dir + "/" + entry.name).c_str(), &entry.st) == 0) return entry;

    DIR* d = ::opendir(host_or_root(dir).c_str());
    if (d == nullptr) return std::nullopt;
    std::optional<std::string> best;
    while (const dirent* e = ::readdir(d)) {
        std::string_view name = e->d_name;
        if (name == "." || name == "..") continue;
        if (ascii_same_ignoring_case(name, component) && (!best || name < *best))
            best = std::string(name);
    }
    ::closedir(d);
    if (!best) return std::nullopt;
    entry.name = *best;
    if (::lstat((dir + "/" + entry.name).c_str(), &entry.st) != 0) return std::nullopt;
    return entry;
}

// A directory on the way: what lstat found, or where a link leads.
bool is_directory(const std::string& host, const struct stat& st) {
    if (S_ISDIR(st.st_mode)) return true;
    if (!S_ISLNK(st.st_mode)) return false;
    struct stat target;
    return ::stat(host_or_root(host).c_str(), &target) == 0 && S_ISDIR(target.st_mode);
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

// Where a DOS name starts on the host: its drive's root, or the working directory for a
// relative name on the current drive. The drive letter is taken off the name.
struct PathStart {
    bool found = false;
    std::string host;      // "" is the host root
    std::size_t floor = 0; // ".." never climbs above this many leading characters
};

PathStart path_start(const DriveMap& drives, std::string_view cwd_host,
                     std::string_view& dos_path) {
    bool cwd_known = !cwd_host.empty() && cwd_host.front() == '/';
    CurrentDrive current = cwd_known ? current_drive(drives, cwd_host) : CurrentDrive{};

    char drive = current.drive;
    if (dos_has_drive(dos_path)) {
        drive = ascii_upper(dos_path[0]);
        dos_path.remove_prefix(2);
    }
    bool absolute = !dos_path.empty() && is_separator(dos_path.front());
    if (!absolute && drive == current.drive) {
        // Without a known working directory a relative name leads nowhere.
        if (!cwd_known) return {};
        return {true, std::string(strip_trailing_slashes(cwd_host)),
                current.contained ? current.root.size() : 0};
    }
    std::optional<std::string> root = drives.root(drive);
    if (!root) return {};
    const std::size_t floor = root->size();
    return {true, std::move(*root), floor};
}

} // namespace

const std::vector<std::string>* DirectoryListings::names(const std::string& dir) {
    auto it = read_.find(dir);
    if (it == read_.end()) {
        std::optional<std::vector<std::string>> names;
        if (DIR* d = ::opendir(host_or_root(dir).c_str())) {
            names.emplace();
            while (const dirent* e = ::readdir(d)) {
                const std::string_view name = e->d_name;
                if (name != "." && name != "..") names->emplace_back(name);
            }
            ::closedir(d);
            std::sort(names->begin(), names->end());
        }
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

std::string exact_host_path(const DriveMap& drives, std::string_view cwd_host,
                            std::string_view dos_path) {
    dos_path = dos_path.substr(0, dos_path.find('\0'));
    PathStart start = path_start(drives, cwd_host, dos_path);
    const std::vector<std::string_view> parts = split_components(dos_path);
    if (!start.found || parts.empty() ||
        std::any_of(parts.begin(), parts.end(),
                    [](std::string_view p) { return p == "." || p == ".."; }))
        return {};
    std::string whole = std::move(start.host);
    for (std::string_view part : parts) whole += "/" + std::string(part);
    return whole;
}

ResolvedPath resolve_dos_path(const DriveMap& drives, std::string_view cwd_host,
                              std::string_view dos_path, DirectoryListings* listings) {
    // DOS takes a name up to its terminating zero byte.
    dos_path = dos_path.substr(0, dos_path.find('\0'));
    PathStart start = path_start(drives, cwd_host, dos_path);
    if (!start.found) return {"", 3, false};
    std::string host = std::move(start.host); // the directory reached so far
    const std::size_t floor = start.floor;

    std::vector<std::string_view> parts = split_components(dos_path);
    // The name as given is nearly always the name on disk: one look at the whole path, where
    // each directory on the way would cost a network file system a round trip of its own.
    if (listings == nullptr) {
        const std::string whole = exact_host_path(drives, cwd_host, dos_path);
        struct stat st;
        if (!whole.empty() && ::lstat(whole.c_str(), &st) == 0) return {whole, 0, true};
    }
    // A missing directory on the way: the rest of the name as given, for the report.
    auto missing_from = [&](std::size_t i) {
        for (; i < parts.size(); ++i) host += "/" + std::string(parts[i]);
        return ResolvedPath{host, 3, false};
    };
    // Whether the last component reached exists, as its lookup found (none: a directory
    // the walk ended on, looked at below).
    std::optional<bool> exists;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        std::string_view part = parts[i];
        bool last = i + 1 == parts.size();
        exists.reset();
        if (dos_dot_component(host, part, floor, '/')) continue;
        std::optional<Entry> found = find_entry(host, part, listings);
        if (!found) {
            if (!last) return missing_from(i);
            return {host + "/" + std::string(part), 0, false};
        }
        host += "/" + found->name;
        if (last) exists = true;
        if (!last && !is_directory(host, found->st)) return missing_from(i + 1);
    }
    if (!exists) {
        struct stat st;
        exists = ::lstat(host_or_root(host).c_str(), &st) == 0;
    }
    return {host_or_root(host), 0, *exists};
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

std::string dos_current_directory(const DriveMap& drives, std::string_view cwd_host) {
    bool cwd_known = !cwd_host.empty() && cwd_host.front() == '/';
    std::string_view cwd = strip_trailing_slashes(cwd_host);
    CurrentDrive current = cwd_known ? current_drive(drives, cwd_host) : CurrentDrive{};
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
