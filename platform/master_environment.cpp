#include "platform/master_environment.h"

#include "platform/ascii.h"
#include "platform/posix_file_system.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace trevanti::platform {

namespace {

// A header larger than this is taken for damage (a starting environment is kept whole, so
// the block may exceed /E's range, but never by this much).
constexpr std::uint32_t SANE_BLOCK_LIMIT = 1U << 24;
constexpr std::size_t START_TIME_FIELD = 19;
constexpr char MASTER_FILE_PREFIX[] = "trshell-"; // starttime, counted from the field after ")"
constexpr char TMP_DIR[] = "/tmp";

void put32(std::string& out, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        out[at + static_cast<std::size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

std::uint32_t get32(std::string_view in, std::size_t at) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | static_cast<unsigned char>(in[at + static_cast<std::size_t>(i)]);
    return value;
}

// The name as a key: letters upper-cased, "=" appended unless it ends with one.
std::string master_key(std::string_view name) {
    name = name.substr(0, name.find('\0'));
    std::string key = ascii_upper(name);
    if (key.empty() || key.back() != '=') key += '=';
    return key;
}

bool read_exactly(int fd, std::string& out, std::size_t count, off_t at) {
    out.assign(count, '\0');
    std::size_t done = 0;
    while (done < count) {
        const ssize_t n =
            ::pread(fd, out.data() + done, count - done, at + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool write_exactly(int fd, std::string_view bytes, off_t at) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n =
            ::pwrite(fd, bytes.data() + done, bytes.size() - done, at + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// This machine's name as it goes into a block file's name (no "/" and no "-" in it).
std::string file_host() {
    std::array<char, 65> name{};
    if (::gethostname(name.data(), name.size() - 1) != 0 || name[0] == '\0') return "host";
    std::string text(name.data());
    for (char& c : text)
        if (c == '/' || c == '-') c = '_';
    return text.substr(0, 32);
}

// Opens a name in a shared directory without following a link and without waiting on a
// FIFO or a device; the descriptor is then checked with fstat, never the name.
int open_unfollowed(const std::string& path, int flags) {
    return ::open(path.c_str(), flags | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
}

// A regular file of the running user with one name.
bool is_own_regular_file(const struct stat& st) {
    return S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && st.st_nlink == 1;
}

// A block file is used only when it is this user's own, private and not a link: another
// local user who plants a file under its name must not hand the node's programs a PATH.
bool is_usable_block_file(const struct stat& st) {
    return is_own_regular_file(st) && (st.st_mode & 07777) == (S_IRUSR | S_IWUSR);
}

// The open block file with its header checked; -1 when missing, damaged or not to be trusted.
int open_block_file(const std::string& path, int flags, MasterEnvironmentHeader& header) {
    if (path.empty()) return -1;
    const int fd = open_unfollowed(path, flags);
    if (fd < 0) return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !is_usable_block_file(st)) {
        ::close(fd);
        return -1;
    }
    std::string bytes;
    std::optional<MasterEnvironmentHeader> decoded;
    if (read_exactly(fd, bytes, MASTER_HEADER_SIZE, 0)) decoded = decode_master_header(bytes);
    if (!decoded || static_cast<std::uint64_t>(st.st_size) != MASTER_HEADER_SIZE + decoded->size) {
        ::close(fd);
        return -1;
    }
    header = *decoded;
    return fd;
}

// The header of a file named like a block, when it is one of this user's regular files: the
// name is looked at with lstat, the open file again with fstat, so a FIFO, a device or a link
// planted under such a name is never opened or waited on.
std::optional<MasterEnvironmentHeader> own_block_header(const std::string& path) {
    struct stat named {};
    if (::lstat(path.c_str(), &named) != 0 || !is_own_regular_file(named)) return std::nullopt;
    const int fd = open_unfollowed(path, O_RDONLY);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    std::string bytes;
    std::optional<MasterEnvironmentHeader> header;
    if (::fstat(fd, &st) == 0 && is_own_regular_file(st) && st.st_ino == named.st_ino &&
        st.st_dev == named.st_dev && read_exactly(fd, bytes, MASTER_HEADER_SIZE, 0))
        header = decode_master_header(bytes);
    ::close(fd);
    return header;
}

// The name of this user's private directory under /tmp, and the prefix of the fresh ones
// made when that name is taken: "trshell-<uid>", "trshell-<uid>-<pid>-XXXXXX".
std::string private_dir_name() {
    return MASTER_FILE_PREFIX + std::to_string(::geteuid());
}

// A directory of this user's alone (mode 0700), checked by its name without following a link.
bool is_private_dir(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
           (st.st_mode & 07777) == S_IRWXU;
}

// XDG_RUNTIME_DIR when it is a directory of this user's that nobody else may write to; one
// kept across su belongs to another user and is passed over.
std::optional<std::string> runtime_dir() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime == nullptr || runtime[0] != '/') return std::nullopt;
    struct stat st {};
    if (::stat(runtime, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() ||
        (st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return std::nullopt;
    return std::string(runtime);
}

// This user's private directory /tmp/trshell-<uid>: made when missing, used when it is the
// user's own 0700 directory; nothing when the name is taken by anything else.
std::optional<std::string> shared_private_dir() {
    std::string path = std::string(TMP_DIR) + "/" + private_dir_name();
    if (::mkdir(path.c_str(), S_IRWXU) != 0 && errno != EEXIST) return std::nullopt;
    if (!is_private_dir(path)) return std::nullopt;
    return path;
}

// The process id in the name of a fresh private directory, "trshell-<uid>-<pid>-XXXXXX"; 0
// for any other name.
std::uint32_t fresh_dir_owner(std::string_view name) {
    const std::string prefix = private_dir_name() + "-";
    if (!name.starts_with(prefix)) return 0;
    name.remove_prefix(prefix.size());
    const std::size_t dash = name.find('-');
    if (dash == 0 || dash == std::string_view::npos || dash > 10) return 0;
    const std::uint64_t pid = decimal_digits(name.substr(0, dash), 10).value_or(0);
    return pid <= 0xFFFFFFFFU ? static_cast<std::uint32_t>(pid) : 0;
}

bool process_alive(std::uint32_t pid) {
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

// Fresh private directories of this user's trshells that are gone: their stale blocks go,
// then the directory when that left it empty.
void remove_stale_private_dirs(const std::string& tmp) {
    DIR* d = ::opendir(tmp.c_str());
    if (d == nullptr) return;
    std::vector<std::string> stale;
    while (const dirent* e = ::readdir(d)) {
        const std::uint32_t owner = fresh_dir_owner(e->d_name);
        if (owner != 0 && !process_alive(owner)) stale.push_back(tmp + "/" + e->d_name);
    }
    ::closedir(d);
    for (const std::string& dir : stale) {
        if (!is_private_dir(dir)) continue;
        remove_stale_master_files(dir);
        ::rmdir(dir.c_str());
    }
}

} // namespace

std::size_t env_block_used(std::string_view block) {
    std::size_t at = 0;
    while (at < block.size() && block[at] != '\0') {
        const std::size_t end = block.find('\0', at);
        if (end == std::string_view::npos) return at; // an unended tail is damage, not an entry
        at = end + 1;
    }
    return at;
}

std::vector<std::string> env_block_entries(std::string_view block) {
    std::vector<std::string> entries;
    const std::size_t used = env_block_used(block);
    std::size_t at = 0;
    while (at < used) {
        std::size_t end = block.find('\0', at);
        if (end == std::string_view::npos || end > used) end = used;
        entries.emplace_back(block.substr(at, end - at));
        at = end + 1;
    }
    return entries;
}

std::optional<std::string> env_block_get(std::string_view block, std::string_view key) {
    for (const std::string& entry : env_block_entries(block))
        if (entry.starts_with(key)) return entry.substr(key.size());
    return std::nullopt;
}

bool env_block_set(std::string& block, std::string_view key, std::string_view value) {
    const std::size_t used = env_block_used(block);
    std::size_t start = std::string::npos;
    std::size_t old = 0;
    for (std::size_t at = 0; at < used;) {
        std::size_t end = block.find('\0', at);
        if (end == std::string::npos || end > used) end = used;
        if (std::string_view(block).substr(at, end - at).starts_with(key)) {
            start = at;
            old = end - at;
            break;
        }
        at = end + 1;
    }
    const bool exists = start != std::string::npos;
    if (!value.empty()) {
        const std::size_t needed =
            used - (exists ? old + 1 : 0) + key.size() + value.size() + 1 + 1;
        if (needed > block.size()) return false;
    }
    std::string entries = block.substr(0, used);
    if (exists) entries.erase(start, std::min(old + 1, entries.size() - start));
    if (!value.empty()) {
        entries += key;
        entries += value;
        entries += '\0';
    }
    entries.resize(block.size(), '\0');
    block = std::move(entries);
    return true;
}

std::string env_block_build(const std::vector<std::string>& entries, std::size_t size) {
    std::string block;
    for (const std::string& e : entries) {
        block += e.substr(0, e.find('\0'));
        block += '\0';
    }
    block += '\0';
    if (block.size() < size) block.resize(size, '\0');
    return block;
}

std::string encode_master_header(const MasterEnvironmentHeader& header) {
    std::string bytes(MASTER_HEADER_SIZE, '\0');
    bytes[0] = 'M';
    put32(bytes, 4, header.owner);
    put32(bytes, 8, header.size);
    put32(bytes, 12, header.owner_start);
    return bytes;
}

std::optional<MasterEnvironmentHeader> decode_master_header(std::string_view bytes) {
    if (bytes.size() < MASTER_HEADER_SIZE || bytes[0] != 'M' || bytes[1] != '\0' ||
        bytes[2] != '\0' || bytes[3] != '\0')
        return std::nullopt;
    MasterEnvironmentHeader h{get32(bytes, 4), get32(bytes, 8), get32(bytes, 12)};
    if (h.owner == 0 || h.size == 0 || h.size > SANE_BLOCK_LIMIT) return std::nullopt;
    return h;
}

std::uint32_t process_start_time(std::uint32_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    if (!std::getline(in, text)) return 0;
    const std::size_t close = text.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream fields(text.substr(close + 1));
    std::string field;
    for (std::size_t i = 0; i <= START_TIME_FIELD; ++i)
        if (!(fields >> field)) return 0;
    return static_cast<std::uint32_t>(std::strtoull(field.c_str(), nullptr, 10) & 0xFFFFFFFFU);
}

bool master_owner_alive(const MasterEnvironmentHeader& header) {
    if (static_cast<pid_t>(header.owner) <= 0 || !process_alive(header.owner)) return false;
    if (header.owner_start == 0) return true;
    const std::uint32_t now = process_start_time(header.owner);
    return now == 0 || now == header.owner_start;
}

void remove_stale_master_files(const std::string& dir) {
    DIR* d = ::opendir(dir.c_str());
    if (d == nullptr) return;
    // Only this machine's: a process id says nothing about another machine's processes.
    const std::string mine = MASTER_FILE_PREFIX + file_host() + "-";
    std::vector<std::string> names;
    while (const dirent* e = ::readdir(d))
        if (std::string_view(e->d_name).starts_with(mine)) names.emplace_back(e->d_name);
    ::closedir(d);
    for (const std::string& name : names) {
        std::string path = dir;
        path += '/';
        path += name;
        const std::optional<MasterEnvironmentHeader> header = own_block_header(path);
        if (header && !master_owner_alive(*header)) ::unlink(path.c_str());
    }
}

std::optional<MasterEnvironmentFile> MasterEnvironmentFile::create(const std::string& block) {
    // Blocks that earlier versions kept as bare files in /tmp, and fresh private directories
    // of killed shells.
    remove_stale_master_files(TMP_DIR);
    remove_stale_private_dirs(TMP_DIR);
    const std::string base =
        "/" + std::string(MASTER_FILE_PREFIX) + file_host() + "-" + std::to_string(::getpid());
    // A runtime directory this user cannot write (another user's, kept across su) is passed
    // over for the private directory under /tmp, and that for a fresh one when its name is
    // taken.
    std::string fresh_dir;
    int fd = -1;
    std::string name;
    for (int choice = 0; choice < 3 && fd < 0; ++choice) {
        std::optional<std::string> dir;
        if (choice == 0) dir = runtime_dir();
        if (choice == 1) dir = shared_private_dir();
        if (choice == 2) {
            std::string pattern = std::string(TMP_DIR) + "/" + private_dir_name() + "-" +
                                  std::to_string(::getpid()) + "-XXXXXX";
            if (::mkdtemp(pattern.data()) == nullptr) break;
            fresh_dir = pattern;
            dir = pattern;
        }
        if (!dir) continue;
        if (choice < 2) remove_stale_master_files(*dir);
        name = *dir + base + "-XXXXXX";
        fd = ::mkostemp(name.data(), O_CLOEXEC); // mode 0600
    }
    if (fd < 0) {
        const int error = errno;
        if (!fresh_dir.empty()) ::rmdir(fresh_dir.c_str());
        errno = error;
        return std::nullopt;
    }
    const auto pid = static_cast<std::uint32_t>(::getpid());
    const std::string header = encode_master_header(
        {pid, static_cast<std::uint32_t>(block.size()), process_start_time(pid)});
    const bool written = ::fchmod(fd, S_IRUSR | S_IWUSR) == 0 && write_exactly(fd, header, 0) &&
                         write_exactly(fd, block, static_cast<off_t>(MASTER_HEADER_SIZE));
    struct stat st {};
    const bool known = ::fstat(fd, &st) == 0;
    ::close(fd);
    MasterEnvironmentFile file(name, fresh_dir);
    file.device_ = known ? st.st_dev : 0;
    file.inode_ = known ? st.st_ino : 0;
    if (!written) return std::nullopt; // the file and a fresh directory go with it
    return file;
}

MasterEnvironmentFile::MasterEnvironmentFile(MasterEnvironmentFile&& other) noexcept
    : path_(std::move(other.path_)), dir_(std::move(other.dir_)), device_(other.device_),
      inode_(other.inode_) {
    other.path_.clear();
    other.dir_.clear();
}

MasterEnvironmentFile& MasterEnvironmentFile::operator=(MasterEnvironmentFile&& other) noexcept {
    if (this != &other) {
        remove();
        path_ = std::move(other.path_);
        dir_ = std::move(other.dir_);
        device_ = other.device_;
        inode_ = other.inode_;
        other.path_.clear();
        other.dir_.clear();
    }
    return *this;
}

MasterEnvironmentFile::~MasterEnvironmentFile() {
    remove();
}

void MasterEnvironmentFile::remove() {
    // Only the file made here: another's file put under the name after ours was removed stays.
    struct stat st {};
    if (!path_.empty() && ::lstat(path_.c_str(), &st) == 0 && st.st_dev == device_ &&
        st.st_ino == inode_)
        ::unlink(path_.c_str());
    if (!dir_.empty()) ::rmdir(dir_.c_str());
    path_.clear();
    dir_.clear();
}

std::optional<std::string> read_master_block(const std::string& path) {
    MasterEnvironmentHeader header;
    const int fd = open_block_file(path, O_RDONLY, header);
    if (fd < 0) return std::nullopt;
    std::string block;
    const bool ok = lock_whole_file(fd, F_RDLCK) == 0 &&
                    read_exactly(fd, block, header.size, static_cast<off_t>(MASTER_HEADER_SIZE));
    ::close(fd);
    if (!ok) return std::nullopt;
    return block;
}

bool update_master_block(const std::string& path,
                         const std::function<bool(std::string& block)>& change) {
    MasterEnvironmentHeader header;
    const int fd = open_block_file(path, O_RDWR, header);
    if (fd < 0) return false;
    std::string block;
    bool ok = lock_whole_file(fd, F_WRLCK) == 0 &&
              read_exactly(fd, block, header.size, static_cast<off_t>(MASTER_HEADER_SIZE));
    if (ok) {
        const std::size_t size = block.size();
        ok = change(block) && block.size() == size &&
             write_exactly(fd, block, static_cast<off_t>(MASTER_HEADER_SIZE));
    }
    ::close(fd);
    return ok;
}

EnvironmentBlock FindMasterEnvironment(const Environment& env) {
    const std::string path = env.get(MASTER_ENVIRONMENT_VARIABLE).value_or("");
    MasterEnvironmentHeader header;
    const int fd = open_block_file(path, O_RDONLY, header);
    if (fd < 0) return {};
    ::close(fd);
    if (!master_owner_alive(header)) return {};
    return {path, header.size};
}

std::string GetMasterVariable(const EnvironmentBlock& block, std::string_view name) {
    const std::string key = master_key(name);
    if (!block.found() || key == "=") return {};
    const std::optional<std::string> bytes = read_master_block(block.path);
    if (!bytes) return {};
    std::string value = env_block_get(*bytes, key).value_or("");
    if (value.size() > MASTER_VALUE_MAX) value.resize(MASTER_VALUE_MAX);
    return value;
}

bool SetMasterVariable(const EnvironmentBlock& block, std::string_view name,
                       std::string_view value) {
    const std::string key = master_key(name);
    if (!block.found() || key == "=") return false;
    value = value.substr(0, value.find('\0'));
    return update_master_block(
        block.path, [&](std::string& bytes) { return env_block_set(bytes, key, value); });
}

} // namespace trevanti::platform
