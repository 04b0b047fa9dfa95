// The real file layer over POSIX.
#pragma once

#include "platform/dos_path.h"
#include "platform/file_system.h"

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <sys/types.h>

namespace trevanti::platform {

// errno to DOS error code: 2 missing file, 3 missing or non-directory component,
// 4 EMFILE/ENFILE, 5 EACCES/EPERM/EISDIR/EROFS, 6 EBADF, 8 ENOMEM, others as themselves.
int dos_error_from_errno(int err);

// The process's working directory as a native path; empty when it cannot be read.
std::string working_directory();

// Waits for a whole-file lock (F_RDLCK or F_WRLCK) of the open file description, held until
// it is closed; 0, or the errno of the failure.
int lock_whole_file(int fd, short type);
// The same for a range, waited for as range.wait says; 0, EAGAIN when it is held elsewhere
// and not waited for, EINTR when a hang-up ended the wait, or another errno.
int lock_file_range(int fd, const LockRange& range);

// open(2) with O_CREAT (and without O_EXCL): when another machine creates the name between
// the file system's look and its create, some network file systems answer EEXIST; the file
// is there then, so the open is made again. The descriptor, or -1 with errno.
int open_creating(const std::string& host, int flags, mode_t mode);
// The same for a name in the directory of descriptor dir (or AT_FDCWD).
int open_creating(int dir, const std::string& name, int flags, mode_t mode);

class PosixFileSystem : public FileSystem {
  public:
    explicit PosixFileSystem(DriveMap drives);
    // The drive map of DOSDRIVES in the process environment.
    static PosixFileSystem from_environment();

    IoResult open(std::string_view name, int mode) override;
    IoResult create(std::string_view name) override;
    IoResult open_shared_append(std::string_view name) override;
    IoResult create_whole(std::string_view name) override;
    IoResult read(int handle, void* buffer, std::uint32_t count) override;
    IoResult write(int handle, const void* buffer, std::uint32_t count) override;
    IoResult seek(int handle, std::int64_t offset, SeekFrom from) override;
    int close(int handle) override;
    void abandon(int handle) override;
    int truncate(int handle, std::int64_t size) override;
    int lock(int handle, const LockRange& range) override;
    int remove(std::string_view name) override;
    int rename(std::string_view from, std::string_view to) override;
    bool exists(std::string_view name) override;
    std::vector<std::string> find(std::string_view pattern) override;
    std::string current_directory() override;
    std::string native_path(std::string_view name) override;
    void begin_lookup_chain() override;
    void end_lookup_chain() override;
    void begin_handoff_set() override;
    void end_handoff_set() override;

    const DriveMap& drives() const { return drives_; }
    // For the rest of a short run (a visit): the directories looked at stay held open, and a
    // directory read for a name of another case is read once. Each name then costs a network
    // file system one round trip, not one for every directory on its way.
    void hold_directories();

  private:
    struct WholeFile {
        std::string temp;  // native path of the temporary
        std::string final; // native path it is renamed to
        bool failed = false;
    };
    // Removes the temporaries in the directory whose writer on this machine is gone; once
    // per directory and run, and only those made before the run began.
    void remove_stale_temporaries(const std::string& dir);
    // A name looked up with the listings of the chain or set in progress, if any.
    ResolvedPath resolve(std::string_view name, bool exact_missing = false);
    HeldDirectories* held() { return held_ ? &*held_ : nullptr; }
    // This program added or removed the file at native path: listings held keep in step.
    void note_change(const std::string& host, bool present);

    DriveMap drives_;
    std::uint64_t began_ms_; // the wall clock when this run's file layer was made
    std::optional<HeldDirectories> held_;
    std::optional<DirectoryListings> other_case_; // listings for names of another case
    // The lookup chain in progress: its depth, working directory and listings.
    int chain_depth_ = 0;
    std::string chain_cwd_;
    std::optional<DirectoryListings> chain_listings_;
    std::map<int, WholeFile> whole_; // handles of files written whole
    std::set<std::string> swept_;    // directories cleared of stale temporaries
    bool handoff_set_ = false;
    std::set<std::string> unflushed_; // directories that received whole files since a flush
};

} // namespace trevanti::platform
