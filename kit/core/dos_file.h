// The kit's DOS file layer: shared opens, retries, and a DOS error line on the node's
// screen for every failure worth telling.
#pragma once

#include "platform/clock.h"
#include "platform/environment.h"
#include "platform/file_system.h"
#include "screen/local_console.h"
#include "shared/dos_io.h"
#include "shared/pstring.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string_view>

namespace trevanti::kit {

inline constexpr int DEFAULT_RETRY_COUNT = 5;
// The longest file name the layer takes; a longer one is cut, as DOS would.
inline constexpr std::size_t DOS_NAME_MAX = 64;
// The exit code when dos_getmem cannot have its block, as for every fatal error.
inline constexpr int MEMORY_FAILURE_EXIT_CODE = 99;

// Operation codes named in the DOS error line.
enum class DosOp { Open = 0, Create = 1, Read = 4, Write = 5, SeekRecord = 6, Seek = 7 };

// RETRY_COUNT as a decimal number; unset, 0 or not a number gives 5.
int retry_count_from_environment(const platform::Environment& env);

// What a lock request came to: held; none, on a file system without locks (the work goes
// on as it would on a lone machine); or given up, because the call is ending.
enum class LockOutcome { Held, NoLocks, GivenUp };

// "FILE NOT FOUND", "DIR NOT FOUND", "ACCESS DENIED", else the code in decimal.
std::string dos_error_text(int code);

class DosFiles : public DosIo {
  public:
    DosFiles(platform::FileSystem& fs, platform::Clock& clock, screen::LocalConsole& console,
             int retry_count);

    std::int16_t dos_open(std::string_view name, int mode) override;
    std::int16_t dos_create(std::string_view name) override;
    std::int32_t dos_read(std::int16_t handle, void* buffer, std::uint16_t count) override;
    std::uint16_t dos_write(std::int16_t handle, const void* buffer, std::uint16_t count) override;
    std::int32_t dos_seek(std::int16_t handle, std::int32_t offset, int method) override;
    std::int32_t dos_seek_record(std::int16_t handle, std::uint16_t index, std::uint16_t size,
                                 int method) override;
    void dos_close(std::int16_t handle) override;
    void* dos_getmem(std::uint32_t size) override;
    void dos_freemem(void*& block) override;

    // Opens a shared file for appending, creating it when missing (never truncating).
    std::int16_t dos_open_append(std::string_view name);
    // Created under a temporary name and renamed into place by dos_close when every write
    // went through; dos_abandon drops it.
    std::int16_t dos_create_whole(std::string_view name);
    void dos_abandon(std::int16_t handle);
    // dos_close that tells whether the file is in place (0) or the DOS error.
    int dos_close_checked(std::int16_t handle);
    // Waits for an advisory lock (the whole file when length is 0); close releases it. A
    // hang-up ends the wait: the lock is then taken only if it comes free within a second.
    LockOutcome dos_lock(std::int16_t handle, std::int64_t start, std::int64_t length,
                         bool exclusive);
    // Cuts the file back to size bytes; no report (it takes back a failed write).
    void dos_truncate(std::int16_t handle, std::int32_t size);
    void dos_delete(std::string_view name);
    bool dos_rename(std::string_view from, std::string_view to);
    // A directory search for any attribute finds the name.
    bool file_exists(std::string_view name);
    std::uint32_t dos_maxavail() const;
    // Gives the kit a memory pool of that many bytes, as DOS has; without one the machine's
    // free memory is the limit.
    void set_memory_pool(std::uint32_t bytes);
    // What ends the program when dos_getmem cannot have its block; it must not return.
    void set_memory_failure(std::function<void(std::string_view text)> end) {
        memory_failure_ = std::move(end);
    }
    // dos_getmem without the fatal end: null when the block cannot be had.
    void* try_getmem(std::uint32_t size);

    // Shows the DOS error line for the last error and pauses three seconds.
    void report_dos_error(DosOp op);

    // The name the file was opened under, for handles 2 to 10; else the current name.
    std::string_view name_of(std::int16_t handle) const;
    std::string_view current_name() const { return current_name_.view(); }
    void set_current_name(std::string_view name);

    int retry_count() const { return retry_count_; }
    void set_retry_count(int n) { retry_count_ = n; }
    int last_error() const { return last_error_; }
    bool short_write() const { return short_write_; }
    std::int32_t last_position() const { return position_; }
    // Bytes the last write wrote; 65535 after a failed one.
    std::uint16_t bytes_written() const { return bytes_written_; }
    void clear_handle_names();

    platform::FileSystem& file_system() { return fs_; }
    platform::Clock& clock() { return clock_; }
    screen::LocalConsole& console() { return console_; }

  private:
    std::int16_t opened(const platform::IoResult& r);
    template <class Open>
    std::int16_t retry_open(std::string_view name, bool missing_ends, Open open);
    template <class Create> std::int16_t create_once(std::string_view name, Create create);
    std::int32_t seek(std::int16_t handle, std::int64_t offset, int method, DosOp op);

    platform::FileSystem& fs_;
    platform::Clock& clock_;
    screen::LocalConsole& console_;
    std::function<void(std::string_view)> memory_failure_;
    int retry_count_;
    PString<64> current_name_;
    std::array<PString<64>, 9> handle_names_; // handles 2 to 10
    int last_error_ = 0;
    bool short_write_ = false;
    std::int32_t position_ = 0;
    std::uint16_t bytes_written_ = 0;
    bool pool_limited_ = false;
    std::uint32_t pool_size_ = 0;
    std::uint32_t pool_used_ = 0;
    // The machine's free memory as last asked, and when (monotonic ms): asked once a second.
    mutable std::uint32_t machine_free_ = 0;
    mutable std::uint64_t machine_free_at_ = 0;
    mutable bool machine_free_known_ = false;
};

} // namespace trevanti::kit
