// The command processor's master environment: the block of NAME=value entries that outlives
// every program a batch starts. trshell keeps it in a file and names the file to its children
// in TRSHELL_ENV; the programs change it there.
//
// The file is a 16-byte header followed by the block:
//   offset 0   'M' (the letter of a DOS memory control block)
//   offset 1   three zero bytes
//   offset 4   owner: the process id of the trshell that keeps the block (32 bits, low first)
//   offset 8   size of the block in bytes (32 bits, low first)
//   offset 12  the owner's start time in clock ticks since boot, low 32 bits (0: unknown)
// The block has DOS's layout: entries "NAME=value" each ended by a zero byte, then one more
// zero byte; the bytes after it up to the size are free room (zero).
#pragma once

#include "platform/environment.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trevanti::platform {

inline constexpr char MASTER_ENVIRONMENT_VARIABLE[] = "TRSHELL_ENV";
inline constexpr std::size_t MASTER_HEADER_SIZE = 16;
inline constexpr std::size_t MASTER_FREE_ROOM = 1024; // beyond the starting environment
inline constexpr std::size_t MASTER_MIN_SIZE = 160;   // the range of /E:n
inline constexpr std::size_t MASTER_MAX_SIZE = 32768;
inline constexpr std::size_t MASTER_VALUE_MAX = 255; // what a program reads of one value
// The stacked commands of the door menu.
inline constexpr char STACKED_COMMANDS_VARIABLE[] = "PCBDOOR";

// ---- The block's entries, on its bytes in memory -------------------------------------------

// Bytes taken by the entries with their zero bytes: the offset of the final empty entry, or
// the end of the last entry that has its zero byte (bytes after it without one are damage,
// which the next change clears).
std::size_t env_block_used(std::string_view block);
// The entries "NAME=value" in order.
std::vector<std::string> env_block_entries(std::string_view block);
// The value of the first entry that begins with key (the name with its "="); nothing when
// no entry matches.
std::optional<std::string> env_block_get(std::string_view block, std::string_view key);
// Removes the entry of key and, unless value is empty, appends key + value; the rest of the
// block becomes zero bytes. False, with the block unchanged, when the result does not fit.
bool env_block_set(std::string& block, std::string_view key, std::string_view value);
// A block of size bytes holding the entries (size grows to hold them all when too small).
std::string env_block_build(const std::vector<std::string>& entries, std::size_t size);

// ---- The block file ------------------------------------------------------------------------

struct MasterEnvironmentHeader {
    std::uint32_t owner = 0;
    std::uint32_t size = 0;
    std::uint32_t owner_start = 0;
};

std::string encode_master_header(const MasterEnvironmentHeader& header);
// Nothing when the bytes are not an intact header.
std::optional<MasterEnvironmentHeader> decode_master_header(std::string_view bytes);
// The low 32 bits of a process's start time in ticks since boot; 0 when unknown.
std::uint32_t process_start_time(std::uint32_t pid);
// True when the process lives and, where its start time is known on both sides, is the
// same process (a process id can be reused after a crash).
bool master_owner_alive(const MasterEnvironmentHeader& header);

// The block file of one trshell: created at its start, removed at its end.
class MasterEnvironmentFile {
  public:
    // Creates a 0600 file "trshell-<host>-<pid>-XXXXXX" holding block, owned by this process:
    // under XDG_RUNTIME_DIR, else in the user's private directory /tmp/trshell-<uid> (mode
    // 0700), else, when that name is taken by anything else, in a fresh private directory
    // /tmp/trshell-<uid>-<pid>-XXXXXX that goes with the file. Nothing when no file can be made.
    static std::optional<MasterEnvironmentFile> create(const std::string& block);
    MasterEnvironmentFile(MasterEnvironmentFile&& other) noexcept;
    MasterEnvironmentFile& operator=(MasterEnvironmentFile&& other) noexcept;
    MasterEnvironmentFile(const MasterEnvironmentFile&) = delete;
    MasterEnvironmentFile& operator=(const MasterEnvironmentFile&) = delete;
    ~MasterEnvironmentFile(); // removes the file

    const std::string& path() const { return path_; }

  private:
    MasterEnvironmentFile(std::string path, std::string dir)
        : path_(std::move(path)), dir_(std::move(dir)) {}
    void remove();
    std::string path_;
    std::string dir_;                      // a fresh private directory made for this file alone
    std::uint64_t device_ = 0, inode_ = 0; // the file made, as against one put in its place
};

// Removes the block files in dir that this user's trshells on this machine left when they
// were killed outright: an intact header whose owner is gone. Only this user's regular files
// are opened (a FIFO or a link of that name is passed over). Created files do this first,
// and also remove the fresh private directories of shells that are gone.
void remove_stale_master_files(const std::string& dir);

// Reads the whole block of a block file under a shared lock; nothing when the file is
// missing, its header is not intact, or it is not a regular file of the running user with
// mode 0600 (a link is never followed; the check is made on the open file).
std::optional<std::string> read_master_block(const std::string& path);
// Reads the block, lets change edit it, and writes it back when change returns true, all
// under one exclusive lock. False when the file is gone or change returned false.
bool update_master_block(const std::string& path,
                         const std::function<bool(std::string& block)>& change);

// ---- The operations a program uses -----------------------------------------------------------

// Where the master environment is: the block file and its size; size 0 when there is none
// (no TRSHELL_ENV, a damaged header, an owner that is gone, or a file that is not the
// running user's own private regular file).
struct EnvironmentBlock {
    std::string path;
    std::uint32_t size = 0;
    bool found() const { return size != 0; }
};

// The master environment of the trshell that runs this program.
EnvironmentBlock FindMasterEnvironment(const Environment& env);
// The value of the variable (name upper-cased, "=" appended unless present), cut to 255
// characters; empty when absent or when there is no block.
std::string GetMasterVariable(const EnvironmentBlock& block, std::string_view name);
// Sets the variable; an empty value removes it. False, with the block unchanged, when there
// is no block, the name is empty or the value does not fit.
bool SetMasterVariable(const EnvironmentBlock& block, std::string_view name,
                       std::string_view value);

} // namespace trevanti::platform
