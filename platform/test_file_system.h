// A file layer for tests: passes every call to a real one, counts them, and fails the
// calls it is told to fail.
#pragma once

#include "platform/file_system.h"

#include <functional>
#include <map>
#include <set>
#include <string>

namespace trevanti::platform {

class TestFileSystem : public FileSystem {
  public:
    explicit TestFileSystem(FileSystem& real) : real_(real) {}

    // Names are compared upper-cased, with '/' read as '\'.
    void fail_open(std::string_view name, int dos_error);  // open, create and exists
    void fail_reads(std::string_view name, int dos_error); // reads on handles of that name
    void limit_writes(std::string_view name,
                      std::uint32_t bytes); // disk full after that many bytes
    // The next `times` writes on handles of that name write only `keep` bytes.
    void cut_writes(std::string_view name, int times, std::uint32_t keep);
    // Shared appends go without their lock, and every write waits that long first (so
    // that nodes racing for one file meet).
    void ignore_locks(bool ignore) { ignore_locks_ = ignore; }
    void slow_writes(std::uint32_t microseconds) { write_delay_us_ = microseconds; }
    // Another node holds the locks of that file for `tries` lock calls (-1: for ever), each
    // refused; during(n) runs inside the nth refused call (from 1), as if it came then.
    void hold_lock_elsewhere(std::string_view name, int tries,
                             std::function<void(int)> during = {});
    int refused_locks() const { return refused_locks_; }
    void clear_faults();

    int opens() const { return opens_; }
    int reads() const { return reads_; } // read calls passed on (or failed)
    int writes() const { return writes_; }
    int seeks() const { return seeks_; }
    void reset_counts() { opens_ = reads_ = writes_ = seeks_ = 0; }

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
    void begin_lookup_chain() override { real_.begin_lookup_chain(); }
    void end_lookup_chain() override { real_.end_lookup_chain(); }
    void begin_handoff_set() override { real_.begin_handoff_set(); }
    void end_handoff_set() override { real_.end_handoff_set(); }

  private:
    static std::string key(std::string_view name);
    FileSystem& real_;
    std::map<std::string, int> open_faults_;
    std::map<std::string, int> read_faults_;
    std::map<std::string, std::uint32_t> write_limits_;
    struct WriteCut {
        int times;
        std::uint32_t keep;
    };
    std::map<std::string, WriteCut> write_cuts_;
    bool ignore_locks_ = false;
    struct HeldElsewhere {
        int tries;
        std::function<void(int)> during;
    };
    std::map<std::string, HeldElsewhere> held_elsewhere_;
    int refused_locks_ = 0;
    std::uint32_t write_delay_us_ = 0;
    std::map<int, std::string> handle_keys_;
    std::map<int, std::uint32_t> written_; // bytes written per handle
    std::set<int> whole_handles_;          // from create_whole
    std::set<int> cut_handles_;            // a write on them was cut short here
    int opens_ = 0, reads_ = 0, writes_ = 0, seeks_ = 0;
};

} // namespace trevanti::platform
