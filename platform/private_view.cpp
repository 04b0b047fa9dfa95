/*
 * Gathers pairs of file and path in the parent, then binds each file over its path from the child
 * that start_program forks. The mounts wait for the child because a namespace entered there leaves
 * the parent untouched, and the strings they need are built beforehand. The other two classes tie
 * a file or folder on disk to an object's lifetime, so they have to outlive the program that uses
 * them.
 */
#include "platform/private_view.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace trevanti::platform {

namespace {

int write_proc(const char* path, const std::string& text) {
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0) return errno;
    const ssize_t n = ::write(fd, text.data(), text.size());
    const int error = n == static_cast<ssize_t>(text.size()) ? 0 : (n < 0 ? errno : EIO);
    ::close(fd);
    return error;
}

} // namespace

// The maps are rebuilt with the same text at each call: effective user 1000 gives "1000 1000 1",
// one ID that maps to itself.
void PrivateView::show(std::string file, std::string shown_at) {
    views_.push_back({std::move(file), std::move(shown_at)});
    uid_map_ = std::to_string(::geteuid()) + " " + std::to_string(::geteuid()) + " 1\n";
    gid_map_ = std::to_string(::getegid()) + " " + std::to_string(::getegid()) + " 1\n";
}

int PrivateView::enter() const noexcept {
    if (views_.empty()) return 0;
    if (::geteuid() == 0) {
        if (::unshare(CLONE_NEWNS) != 0) return errno;
    } else {
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return errno;
        // The kernel refuses a gid_map from an unprivileged process until setgroups is denied, so
        // this write has to precede the one to gid_map.
        if (int e = write_proc("/proc/self/setgroups", "deny\n")) return e;
        if (int e = write_proc("/proc/self/uid_map", uid_map_)) return e;
        if (int e = write_proc("/proc/self/gid_map", gid_map_)) return e;
    }
    // Our mounts stay ours: none of them propagates back to the system.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return errno;
    for (const View& v : views_)
        if (::mount(v.file.c_str(), v.shown_at.c_str(), nullptr, MS_BIND, nullptr) != 0)
            return errno;
    return 0;
}

PlaceHolder::PlaceHolder(std::string path) : path_(std::move(path)) {
    const int fd =
        ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) return; // something is there already
    struct stat st {};
    if (::fstat(fd, &st) == 0) inode_ = st.st_ino;
    ::close(fd);
}

PlaceHolder::~PlaceHolder() {
    // 0 means the constructor made nothing, so whatever is at the path belongs to someone else.
    if (inode_ == 0) return;
    struct stat st {};
    // Another node may have written its own file there meanwhile: that one stays.
    if (::lstat(path_.c_str(), &st) == 0 && st.st_ino == inode_ && st.st_size == 0)
        ::unlink(path_.c_str());
}

PrivateFolder::PrivateFolder(const std::string& prefix, std::string& error) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp");
    pattern += '/';
    pattern += prefix;
    pattern += "-XXXXXX";
    // mkdtemp overwrites the six X in place, so afterwards pattern is the real folder's path.
    if (::mkdtemp(pattern.data()) == nullptr) {
        error = std::string("cannot make a private folder: ") + std::strerror(errno);
        return;
    }
    path_ = pattern;
}

PrivateFolder::~PrivateFolder() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
}

} // namespace trevanti::platform
