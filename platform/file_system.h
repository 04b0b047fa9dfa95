// The file layer under the DOS semantics: every name given here is a DOS path
// (drive letter, backslashes, any case); only the implementation knows POSIX.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace trevanti::platform {

// DOS error codes the layer reports (other errno values pass through as their own number).
inline constexpr int DOS_OK = 0;
inline constexpr int DOS_FILE_NOT_FOUND = 2;
inline constexpr int DOS_PATH_NOT_FOUND = 3;
inline constexpr int DOS_TOO_MANY_OPEN = 4;
inline constexpr int DOS_ACCESS_DENIED = 5;
inline constexpr int DOS_INVALID_HANDLE = 6;
inline constexpr int DOS_OUT_OF_MEMORY = 8;
// A lock another program holds, or a wait for one given up.
inline constexpr int DOS_LOCK_VIOLATION = 33;

// Result of a call: value is the handle, byte count or position; -1 with a DOS error code
// on failure.
struct IoResult {
    std::int64_t value = -1;
    int error = DOS_OK;
    bool ok() const { return error == DOS_OK; }
};

enum class SeekFrom { Start = 0, Current = 1, End = 2 };

// How a lock is waited for: as long as it takes, until a hang-up (a slow or stuck file system
// must not keep a call that is ending), or not at all.
enum class LockWait { Always, UntilHangup, Never };

// An advisory lock on bytes of an open file (length 0: to the end, whatever it grows to).
struct LockRange {
    std::int64_t start = 0;
    std::int64_t length = 0;
    bool exclusive = true;
    LockWait wait = LockWait::Always;
};

class FileSystem {
  public:
    virtual ~FileSystem() = default;

    // mode 0 read, 1 write, 2 read and write; always shared (deny none).
    virtual IoResult open(std::string_view name, int mode) = 0;
    // Creates or truncates. An existing file of another case is reused.
    virtual IoResult create(std::string_view name) = 0;
    // Opens for reading and writing, creating the file when it is missing; never truncates,
    // so nodes appending to one shared file cannot wipe each other's entries.
    virtual IoResult open_shared_append(std::string_view name) = 0;
    // Creates a file that appears under its name only when closed after a sound write:
    // written under a temporary name in the same directory and renamed by close().
    virtual IoResult create_whole(std::string_view name) = 0;
    virtual IoResult read(int handle, void* buffer, std::uint32_t count) = 0;
    virtual IoResult write(int handle, const void* buffer, std::uint32_t count) = 0;
    virtual IoResult seek(int handle, std::int64_t offset, SeekFrom from) = 0;
    // Returns a DOS error code; for a whole file, 0 only when it is in place.
    virtual int close(int handle) = 0;
    // Drops a whole file's temporary (the old file, or none, stays); a plain close otherwise.
    virtual void abandon(int handle) = 0;
    // Cuts the open file to size bytes (a failed append is taken back this way).
    virtual int truncate(int handle, std::int64_t size) = 0;
    // Takes the lock, held until close(); DOS_LOCK_VIOLATION when it is held elsewhere and
    // the wait was not to be, or was given up.
    virtual int lock(int handle, const LockRange& range) = 0;
    // Advisory whole-file write lock, waited for.
    int lock_whole(int handle) { return lock(handle, LockRange{}); }
    virtual int remove(std::string_view name) = 0;
    virtual int rename(std::string_view from, std::string_view to) = 0;
    // True when the name is an existing file or directory (a DOS search for any attribute).
    virtual bool exists(std::string_view name) = 0;
    // Names (last component, as on disk) in the pattern's directory matching its DOS
    // wildcard, in byte order.
    virtual std::vector<std::string> find(std::string_view pattern) = 0;
    // The current drive and directory in DOS form, such as C:\SRV\BBS\TREV.
    virtual std::string current_directory() = 0;
    // The native path a DOS name stands for (for running programs); empty when the drive is
    // not mapped.
    virtual std::string native_path(std::string_view name) = 0;
    // Between these, lookups by exists() read each directory and the working directory once:
    // for a run of tries at names while nothing creates, removes or renames a file.
    virtual void begin_lookup_chain() {}
    virtual void end_lookup_chain() {}
    // A door's launch places its hand-off files as one set: until end_handoff_set(), each
    // directory is read once for every lookup (this program's own changes kept in step), and
    // a directory that receives a whole file is flushed once, at the end of the set, instead
    // of after each file. The data of each file is still flushed before its rename.
    virtual void begin_handoff_set() {}
    // Flushes each directory that received a whole file in the set, once, and ends the set.
    virtual void end_handoff_set() {}
};

// One chain of lookups, for the length of a scope.
class LookupChain {
  public:
    explicit LookupChain(FileSystem& fs) : fs_(fs) { fs_.begin_lookup_chain(); }
    ~LookupChain() { fs_.end_lookup_chain(); }
    LookupChain(const LookupChain&) = delete;
    LookupChain& operator=(const LookupChain&) = delete;

  private:
    FileSystem& fs_;
};

} // namespace trevanti::platform
