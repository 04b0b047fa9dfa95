#include "platform/posix_file_system.h"

#include "platform/ascii.h"
#include "platform/environment.h"
#include "platform/runtime_error.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <iterator>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace trevanti::platform {

namespace {

struct ErrnoMapping {
    int err;
    int dos;
};

constexpr ErrnoMapping ERRNO_TO_DOS[] = {
    {ENOENT, DOS_FILE_NOT_FOUND}, {ENOTDIR, DOS_PATH_NOT_FOUND}, {EMFILE, DOS_TOO_MANY_OPEN},
    {ENFILE, DOS_TOO_MANY_OPEN},  {EACCES, DOS_ACCESS_DENIED},   {EPERM, DOS_ACCESS_DENIED},
    {EISDIR, DOS_ACCESS_DENIED},  {EROFS, DOS_ACCESS_DENIED},    {EBADF, DOS_INVALID_HANDLE},
    {ENOMEM, DOS_OUT_OF_MEMORY},
};

// Open modes 0 read, 1 write, 2 read and write.
constexpr int OPEN_FLAGS[] = {O_RDONLY, O_WRONLY, O_RDWR};
// DOS's answer to any other mode.
constexpr int DOS_INVALID_ACCESS = 12;

IoResult failure(int err) {
    return {-1, dos_error_from_errno(err)};
}

// A directory opened as a file is refused, as DOS refuses it. The kind of a file never
// changes, so what the open learnt of it serves: no round trip to a network file system.
IoResult opened_file(int fd) {
    struct statx st {};
    if (::statx(fd, "", AT_EMPTY_PATH | AT_STATX_DONT_SYNC, STATX_TYPE, &st) == 0 &&
        S_ISDIR(st.stx_mode)) {
        ::close(fd);
        return {-1, DOS_ACCESS_DENIED};
    }
    return {fd, DOS_OK};
}

std::string parent_of(const std::string& host) {
    std::size_t slash = host.rfind('/');
    if (slash == std::string::npos || slash == 0) return "/";
    return host.substr(0, slash);
}

std::string last_component(std::string_view path) {
    std::size_t slash = path.find_last_of("\\/");
    if (slash != std::string_view::npos) return std::string(path.substr(slash + 1));
    if (path.size() >= 2 && path[1] == ':') return std::string(path.substr(2));
    return std::string(path);
}

// Six characters that make a temporary's name unique in its directory.
std::string unique_suffix() {
    static constexpr char ALPHABET[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char bytes[6];
    if (::getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
        timespec ts{};
        ::clock_gettime(CLOCK_MONOTONIC, &ts);
        std::uint64_t seed =
            static_cast<std::uint64_t>(ts.tv_nsec) ^ (static_cast<std::uint64_t>(::getpid()) << 32);
        for (unsigned char& b : bytes) {
            seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
            b = static_cast<unsigned char>(seed >> 56);
        }
    }
    std::string suffix;
    for (unsigned char b : bytes) suffix += ALPHABET[b % (sizeof ALPHABET - 1)];
    return suffix;
}

// Temporaries of whole-file writes: "." + name + ".trtmp-" + host + "-" + process id + "-"
// + the time of its creation + "-" + six characters, so the next run on the directory can
// tell whose they are, and which of them were there before it began.
constexpr std::string_view TEMP_MARK = ".trtmp-";

// This machine's name as it goes into a temporary's name (no "/" and no "-" in it).
const std::string& temp_host() {
    static const std::string HOST = [] {
        char name[65] = {};
        if (::gethostname(name, sizeof name - 1) != 0 || name[0] == '\0')
            return std::string("host");
        std::string text(name);
        for (char& c : text)
            if (c == '/' || c == '-') c = '_';
        return text.substr(0, 32);
    }();
    return HOST;
}

// Milliseconds of the wall clock: shared by every process of the machine and kept across
// a restart, which is when leftovers are made.
std::uint64_t wall_ms() {
    timespec ts{};
    ::clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<std::uint64_t>(ts.tv_sec) * 1000 +
           static_cast<std::uint64_t>(ts.tv_nsec) / 1'000'000;
}

std::string temp_name(const std::string& final_name) {
    // Cut so that the mark, host, process id, time and suffix still fit a 255-byte file name.
    return "." + final_name.substr(0, 150) + std::string(TEMP_MARK) + temp_host() + "-" +
           std::to_string(::getpid()) + "-" + std::to_string(wall_ms()) + "-" + unique_suffix();
}

// Who wrote a temporary on this machine, and when (0 in the names of earlier versions,
// which carry no time).
struct TempWriter {
    pid_t pid = 0; // 0 for a name that is not a temporary of this machine
    std::uint64_t created_ms = 0;
};

TempWriter temp_writer(std::string_view name) {
    if (name.empty() || name.front() != '.') return {};
    const std::size_t mark = name.rfind(TEMP_MARK);
    if (mark == std::string_view::npos) return {};
    std::string_view rest = name.substr(mark + TEMP_MARK.size());
    // host-pid[-time]-suffix, the host without "-" in it
    const std::size_t suffix = rest.rfind('-');
    if (suffix == std::string_view::npos || rest.size() - suffix - 1 != 6) return {};
    rest = rest.substr(0, suffix);
    const std::size_t host_end = rest.find('-');
    if (host_end == std::string_view::npos || rest.substr(0, host_end) != temp_host()) return {};
    rest = rest.substr(host_end + 1);
    const std::size_t time_at = rest.find('-');
    const auto pid = decimal_digits(rest.substr(0, time_at), 9);
    if (!pid || *pid == 0) return {};
    TempWriter writer{static_cast<pid_t>(*pid), 0};
    if (time_at != std::string_view::npos) {
        const auto created = decimal_digits(rest.substr(time_at + 1), 18);
        if (!created) return {};
        writer.created_ms = *created;
    }
    return writer;
}

// A temporary made after this run began is another run's, live or not: looking at its
// writer is left to a later run. A time far ahead (a clock set back since) does not count.
constexpr std::uint64_t AHEAD_OF_THE_CLOCK_MS = 24ULL * 60 * 60 * 1000;

bool made_during(const TempWriter& writer, std::uint64_t run_began_ms) {
    return writer.created_ms > run_began_ms &&
           writer.created_ms - run_began_ms <= AHEAD_OF_THE_CLOCK_MS;
}

bool process_gone(pid_t pid) {
    return ::kill(pid, 0) != 0 && errno == ESRCH;
}

// Makes a replacement carry what the old file had: its owner and group where this process
// may give them (root, or a group it belongs to), then its permission bits. What the create
// told of the new file says which of them it lacks.
void keep_owner_and_mode(int fd, const struct stat& old) {
    struct statx now {};
    bool known = ::statx(fd, "", AT_EMPTY_PATH | AT_STATX_DONT_SYNC,
                         STATX_UID | STATX_GID | STATX_MODE, &now) == 0;
    const uid_t owner = ::geteuid() == 0 ? old.st_uid : static_cast<uid_t>(-1);
    if (!known || (owner != static_cast<uid_t>(-1) && now.stx_uid != owner) ||
        now.stx_gid != old.st_gid) {
        // A refusal (another user's group, a file system without owners) leaves our own.
        [[maybe_unused]] const int given = ::fchown(fd, owner, old.st_gid);
        known = false;
    }
    // After the owner, which may clear set-id bits.
    if (!known || (now.stx_mode & 07777) != (old.st_mode & 07777))
        ::fchmod(fd, old.st_mode & 07777);
}

// Flushes a directory's entries, so a rename in it outlives a power loss.
void sync_directory(HeldDirectories* held, const std::string& dir) {
    if (const int own = held != nullptr ? held->readable_fd(dir) : -1; own >= 0) {
        ::fsync(own);
        return;
    }
    const int at = held != nullptr ? held->fd(dir) : -1;
    const int fd = at >= 0 ? ::openat(at, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                           : ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

} // namespace

std::string working_directory() {
    std::string buffer(256, '\0');
    while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
        if (errno != ERANGE) return {};
        buffer.resize(buffer.size() * 2);
    }
    buffer.resize(buffer.find('\0'));
    return buffer;
}

int dos_error_from_errno(int err) {
    for (const ErrnoMapping& m : ERRNO_TO_DOS)
        if (m.err == err) return m.dos;
    return err;
}

PosixFileSystem::PosixFileSystem(DriveMap drives)
    : drives_(std::move(drives)), began_ms_(wall_ms()) {}

PosixFileSystem PosixFileSystem::from_environment() {
    std::optional<std::string> text = ProcessEnvironment().get("DOSDRIVES");
    return PosixFileSystem(text ? DriveMap::parse(*text) : DriveMap());
}

IoResult PosixFileSystem::open(std::string_view name, int mode) {
    if (mode < 0 || mode >= static_cast<int>(std::size(OPEN_FLAGS)))
        return {-1, DOS_INVALID_ACCESS};
    const int flags = OPEN_FLAGS[mode] | O_CLOEXEC | O_NOCTTY;
    // The name as written first: on a network file system the look before an open costs a
    // round trip for each directory on the way.
    bool exact_missing = false;
    if (!chain_listings_) {
        const std::string exact = exact_native_path(drives_, working_directory(), name);
        if (!exact.empty()) {
            const HostAt at = host_at(held(), exact);
            const int fd = ::openat(at.dir, at.name.c_str(), flags);
            if (fd >= 0) return opened_file(fd);
            if (errno != ENOENT && errno != ENOTDIR) return failure(errno);
            exact_missing = true;
        }
    }
    ResolvedPath path = resolve(name, exact_missing);
    if (path.error != DOS_OK) return {-1, path.error};
    if (!path.exists) return {-1, DOS_FILE_NOT_FOUND};
    const HostAt at = host_at(held(), path.native);
    const int fd = ::openat(at.dir, at.name.c_str(), flags);
    if (fd < 0) return failure(errno);
    return opened_file(fd);
}

IoResult PosixFileSystem::create(std::string_view name) {
    ResolvedPath path = resolve(name);
    if (path.error != DOS_OK) return {-1, path.error};
    const HostAt at = host_at(held(), path.native);
    int fd =
        open_creating(at.dir, at.name, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0) return failure(errno);
    if (!path.exists) note_change(path.native, true);
    return {fd, DOS_OK};
}

IoResult PosixFileSystem::open_shared_append(std::string_view name) {
    ResolvedPath path = resolve(name);
    if (path.error != DOS_OK) return {-1, path.error};
    // A directory refuses the open for writing (EISDIR), as DOS refuses it.
    const HostAt at = host_at(held(), path.native);
    int fd = open_creating(at.dir, at.name, O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0) return failure(errno);
    if (!path.exists) note_change(path.native, true);
    return {fd, DOS_OK};
}

IoResult PosixFileSystem::create_whole(std::string_view name) {
    ResolvedPath path = resolve(name);
    if (path.error != DOS_OK) return {-1, path.error};
    struct stat old {};
    const HostAt at = host_at(held(), path.native);
    bool replacing =
        path.exists && ::fstatat(at.dir, at.name.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0;
    // Through a symbolic link the file it names is replaced; the link stays.
    if (replacing && S_ISLNK(old.st_mode)) {
        replacing = ::stat(path.native.c_str(), &old) == 0;
        if (char* target = replacing ? ::realpath(path.native.c_str(), nullptr) : nullptr) {
            path.native = target;
            std::free(target);
        }
    }
    if (replacing && S_ISDIR(old.st_mode)) return {-1, DOS_ACCESS_DENIED};
    std::string dir = parent_of(path.native);
    remove_stale_temporaries(dir);
    if (dir != "/") dir += "/";
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string temp = dir + temp_name(last_component(path.native));
        const HostAt temp_at = host_at(held(), temp);
        // A replacement stays private until it has the old file's owner and mode.
        int fd =
            ::openat(temp_at.dir, temp_at.name.c_str(),
                     O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, replacing ? 0600 : 0666);
        if (fd >= 0) {
            if (replacing) keep_owner_and_mode(fd, old);
            whole_[fd] = WholeFile{temp, path.native, false};
            return {fd, DOS_OK};
        }
        if (errno != EEXIST) return failure(errno);
    }
    return failure(EEXIST);
}

void PosixFileSystem::remove_stale_temporaries(const std::string& dir) {
    if (!swept_.insert(dir).second) return;
    const std::string prefix = dir == "/" ? "/" : dir + "/";
    std::vector<std::string> stale;
    // Only the temporaries that were there before this run began: a launch beside many
    // nodes' launches asks about none of theirs.
    auto look_at = [&](const char* name) {
        const TempWriter writer = temp_writer(name);
        if (writer.pid > 0 && writer.pid != ::getpid() && !made_during(writer, began_ms_) &&
            process_gone(writer.pid))
            stale.emplace_back(name);
    };
    // The set's listing of the directory serves, when it holds one.
    std::optional<DirectoryListings> once;
    DirectoryListings* listings = chain_listings_ ? &*chain_listings_ : &once.emplace(held());
    if (const std::vector<std::string>* names = listings->names(dir == "/" ? "" : dir))
        for (const std::string& name : *names) look_at(name.c_str());
    for (const std::string& name : stale) {
        const HostAt at = host_at(held(), prefix + name);
        if (::unlinkat(at.dir, at.name.c_str(), 0) == 0) note_change(prefix + name, false);
    }
}

IoResult PosixFileSystem::read(int handle, void* buffer, std::uint32_t count) {
    std::uint32_t done = 0;
    while (done < count) {
        ssize_t n = ::read(handle, static_cast<char*>(buffer) + done, count - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (done == 0) return failure(errno);
            break;
        }
        if (n == 0) break;
        done += static_cast<std::uint32_t>(n);
        // A regular file reads short only at its end: asking again would cost a network file
        // system another round trip for nothing.
        if (done < count) break;
    }
    return {done, DOS_OK};
}

IoResult PosixFileSystem::write(int handle, const void* buffer, std::uint32_t count) {
    std::uint32_t done = 0;
    int err = 0;
    while (done < count) {
        ssize_t n = ::write(handle, static_cast<const char*>(buffer) + done, count - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            err = errno;
            break;
        }
        if (n == 0) break;
        done += static_cast<std::uint32_t>(n);
    }
    if (done < count) {
        auto whole = whole_.find(handle);
        if (whole != whole_.end()) whole->second.failed = true;
    }
    // A partial write is a short count (disk full), as DOS reports it.
    if (done == 0 && err != 0) return failure(err);
    return {done, DOS_OK};
}

IoResult PosixFileSystem::seek(int handle, std::int64_t offset, SeekFrom from) {
    int whence = from == SeekFrom::Start     ? SEEK_SET
                 : from == SeekFrom::Current ? SEEK_CUR
                                             : SEEK_END;
    off_t pos = ::lseek(handle, static_cast<off_t>(offset), whence);
    if (pos < 0) return failure(errno);
    return {static_cast<std::int64_t>(pos), DOS_OK};
}

int PosixFileSystem::close(int handle) {
    auto it = whole_.find(handle);
    if (it == whole_.end()) return ::close(handle) == 0 ? DOS_OK : dos_error_from_errno(errno);

    WholeFile whole = std::move(it->second);
    whole_.erase(it);
    // The file's bytes reach the disk before its name does, and the name before we go on: a
    // power loss can never undo the order in which hand-off files were placed.
    int result = DOS_OK;
    if (whole.failed)
        result = dos_error_from_errno(ENOSPC);
    else if (::fsync(handle) != 0)
        result = dos_error_from_errno(errno);
    if (::close(handle) != 0 && result == DOS_OK) result = dos_error_from_errno(errno);
    const HostAt temp = host_at(held(), whole.temp);
    const HostAt final = host_at(held(), whole.final);
    if (result == DOS_OK &&
        ::renameat(temp.dir, temp.name.c_str(), final.dir, final.name.c_str()) != 0)
        result = dos_error_from_errno(errno);
    if (result != DOS_OK) {
        ::unlinkat(temp.dir, temp.name.c_str(), 0);
        return result;
    }
    note_change(whole.final, true);
    if (handoff_set_)
        unflushed_.insert(parent_of(whole.final));
    else
        sync_directory(held(), parent_of(whole.final));
    return DOS_OK;
}

void PosixFileSystem::abandon(int handle) {
    auto it = whole_.find(handle);
    ::close(handle);
    if (it == whole_.end()) return;
    const HostAt temp = host_at(held(), it->second.temp);
    ::unlinkat(temp.dir, temp.name.c_str(), 0);
    whole_.erase(it);
}

int PosixFileSystem::truncate(int handle, std::int64_t size) {
    while (::ftruncate(handle, static_cast<off_t>(size)) != 0) {
        if (errno != EINTR) return dos_error_from_errno(errno);
    }
    return DOS_OK;
}

int open_creating(int dir, const std::string& name, int flags, mode_t mode) {
    // Each answer of EEXIST means the file now exists, so a few tries always suffice unless
    // another machine keeps removing it again.
    constexpr int TRIES = 8;
    int fd = -1;
    for (int attempt = 0; attempt < TRIES; ++attempt) {
        fd = ::openat(dir, name.c_str(), flags, mode);
        if (fd >= 0 || errno != EEXIST || (flags & O_EXCL) != 0) return fd;
    }
    return fd;
}

int open_creating(const std::string& host, int flags, mode_t mode) {
    return open_creating(AT_FDCWD, host, flags, mode);
}

int lock_file_range(int fd, const LockRange& range) {
    struct flock lock {};
    lock.l_type = range.exclusive ? F_WRLCK : F_RDLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = static_cast<off_t>(range.start);
    lock.l_len = static_cast<off_t>(range.length);
    // A lock of the open file itself: closing another descriptor of the same file in this
    // process does not drop it, and it still excludes the classic locks of other programs.
    const bool wait = range.wait != LockWait::Never;
    int command = wait ? F_OFD_SETLKW : F_OFD_SETLK;
    std::optional<HangupInterruptsWaits> interruptible;
    if (range.wait == LockWait::UntilHangup) interruptible.emplace();
    for (;;) {
        if (range.wait == LockWait::UntilHangup && hangup_requested()) return EINTR;
        if (::fcntl(fd, command, &lock) == 0) return 0;
        if (errno == EINTR) continue;
        if (errno == EINVAL && (command == F_OFD_SETLKW || command == F_OFD_SETLK)) {
            command = wait ? F_SETLKW : F_SETLK; // a kernel without open-file locks
            continue;
        }
        return errno == EACCES ? EAGAIN : errno;
    }
}

int lock_whole_file(int fd, short type) {
    return lock_file_range(fd, LockRange{0, 0, type == F_WRLCK, LockWait::Always});
}

int PosixFileSystem::lock(int handle, const LockRange& range) {
    const int err = lock_file_range(handle, range);
    if (err == 0) return DOS_OK;
    return err == EAGAIN || err == EINTR ? DOS_LOCK_VIOLATION : dos_error_from_errno(err);
}

int PosixFileSystem::remove(std::string_view name) {
    ResolvedPath path = resolve(name);
    if (path.error != DOS_OK) return path.error;
    if (!path.exists) return DOS_FILE_NOT_FOUND;
    // A directory refuses it (EISDIR), as DOS refuses it.
    const HostAt at = host_at(held(), path.native);
    if (::unlinkat(at.dir, at.name.c_str(), 0) != 0) return dos_error_from_errno(errno);
    note_change(path.native, false);
    return DOS_OK;
}

int PosixFileSystem::rename(std::string_view from, std::string_view to) {
    ResolvedPath source = resolve(from);
    if (source.error != DOS_OK) return source.error;
    if (!source.exists) return DOS_FILE_NOT_FOUND;
    ResolvedPath target = resolve(to);
    if (target.error != DOS_OK) return target.error;
    std::string destination = target.native;
    if (target.exists) {
        // DOS never renames over another file; the same file under another case is fine.
        if (target.native != source.native) return DOS_ACCESS_DENIED;
        destination = parent_of(target.native);
        if (destination != "/") destination += "/";
        destination += last_component(to.substr(0, to.find('\0')));
        if (destination == source.native) return DOS_OK;
    }
    const HostAt from_at = host_at(held(), source.native);
    const HostAt to_at = host_at(held(), destination);
    const bool renamed = ::renameat2(from_at.dir, from_at.name.c_str(), to_at.dir,
                                     to_at.name.c_str(), RENAME_NOREPLACE) == 0;
    if (!renamed) {
        if (errno == EEXIST) return DOS_ACCESS_DENIED;
        if (errno != EINVAL && errno != ENOSYS) return dos_error_from_errno(errno);
        // A file system without the no-replace rename; the check above has to do.
        if (::renameat(from_at.dir, from_at.name.c_str(), to_at.dir, to_at.name.c_str()) != 0)
            return dos_error_from_errno(errno);
    }
    // A directory renamed: what is held of it is held under its old name.
    if (held_) held_->forget(source.native);
    note_change(source.native, false);
    note_change(destination, true);
    return DOS_OK;
}

bool PosixFileSystem::exists(std::string_view name) {
    const ResolvedPath path = resolve(name);
    return path.error == DOS_OK && path.exists;
}

ResolvedPath PosixFileSystem::resolve(std::string_view name, bool exact_missing) {
    PathLook look;
    look.held = held();
    look.other_case = other_case_ ? &*other_case_ : nullptr;
    look.exact_missing = exact_missing;
    if (chain_listings_) {
        look.listings = &*chain_listings_;
        return resolve_dos_path(drives_, chain_cwd_, name, look);
    }
    return resolve_dos_path(drives_, working_directory(), name, look);
}

void PosixFileSystem::hold_directories() {
    if (held_) return;
    held_.emplace();
    other_case_.emplace(&*held_);
}

void PosixFileSystem::note_change(const std::string& host, bool present) {
    const std::size_t slash = host.rfind('/');
    if (slash == std::string::npos) return;
    if (chain_listings_)
        chain_listings_->changed(host.substr(0, slash), host.substr(slash + 1), present);
    if (other_case_) other_case_->changed(host.substr(0, slash), host.substr(slash + 1), present);
}

void PosixFileSystem::begin_handoff_set() {
    if (handoff_set_) return;
    handoff_set_ = true;
    begin_lookup_chain();
}

void PosixFileSystem::end_handoff_set() {
    for (const std::string& dir : unflushed_) sync_directory(held(), dir);
    unflushed_.clear();
    if (!handoff_set_) return;
    handoff_set_ = false;
    end_lookup_chain();
}

void PosixFileSystem::begin_lookup_chain() {
    if (chain_depth_++ > 0) return;
    chain_cwd_ = working_directory();
    chain_listings_.emplace(held());
}

void PosixFileSystem::end_lookup_chain() {
    if (chain_depth_ == 0 || --chain_depth_ > 0) return;
    chain_listings_.reset();
}

std::vector<std::string> PosixFileSystem::find(std::string_view pattern) {
    pattern = pattern.substr(0, pattern.find('\0'));
    std::size_t cut = pattern.find_last_of("\\/");
    if (cut != std::string_view::npos)
        ++cut;
    else
        cut = (pattern.size() >= 2 && pattern[1] == ':') ? 2 : 0;
    std::string_view mask = pattern.substr(cut);

    ResolvedPath dir = resolve(pattern.substr(0, cut));
    if (dir.error != DOS_OK) return {};
    // Its listing, from the chain in progress or read once here.
    std::optional<DirectoryListings> once;
    DirectoryListings* listings = chain_listings_ ? &*chain_listings_ : &once.emplace(held());
    const std::vector<std::string>* listed = listings->names(dir.native == "/" ? "" : dir.native);
    if (listed == nullptr) return {};
    // DOS lists "." and ".." in every directory but a drive's root.
    bool drive_root = false;
    for (const auto& [letter, root] : drives_.drives())
        if ((root.empty() ? "/" : root) == dir.native) drive_root = true;

    std::vector<std::string> names;
    auto take = [&](std::string_view name) {
        bool dot_entry = name == "." || name == "..";
        // Other names with a leading dot cannot exist under DOS (and the temporaries of
        // whole-file writes are among them).
        if (dot_entry ? drive_root : name.front() == '.') return;
        if (dos_wildcard_match(mask, name)) names.emplace_back(name);
    };
    take(".");
    take("..");
    for (const std::string& name : *listed) take(name);
    std::sort(names.begin(), names.end());
    return names;
}

std::string PosixFileSystem::current_directory() {
    return dos_current_directory(drives_, working_directory());
}

std::string PosixFileSystem::native_path(std::string_view name) {
    return resolve(name).native;
}

} // namespace trevanti::platform
