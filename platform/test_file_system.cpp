/*
 * Wraps a real file layer and lets a test decide which calls go wrong. Faults are stored under a
 * normalised name, but reads, writes and locks arrive with only a handle, so a successful open
 * notes the name under its handle and later calls find their fault through it. Close and abandon
 * drop those notes, so that a handle number used again starts fresh. Where a test has set nothing
 * up, a call goes on to the real layer.
 */
#include "platform/test_file_system.h"

#include "platform/ascii.h"
#include "platform/posix_file_system.h"

#include <cerrno>
#include <unistd.h>

namespace trevanti::platform {

// Both the setters and the calls go through here, so "data/a.txt" and "DATA\A.TXT" meet in one map
// entry.
std::string TestFileSystem::key(std::string_view name) {
    std::string k = ascii_upper(name);
    for (char& c : k)
        if (c == '/') c = '\\';
    return k;
}

void TestFileSystem::fail_open(std::string_view name, int dos_error) {
    open_faults_[key(name)] = dos_error;
}

void TestFileSystem::fail_reads(std::string_view name, int dos_error) {
    read_faults_[key(name)] = dos_error;
}

void TestFileSystem::limit_writes(std::string_view name, std::uint32_t bytes) {
    write_limits_[key(name)] = bytes;
}

void TestFileSystem::cut_writes(std::string_view name, int times, std::uint32_t keep) {
    write_cuts_[key(name)] = WriteCut{times, keep};
}

// Held locks, the write delay and the ignoring of locks are not touched here and stay as they were
// set.
void TestFileSystem::clear_faults() {
    open_faults_.clear();
    read_faults_.clear();
    write_limits_.clear();
    write_cuts_.clear();
}

namespace {

// Fails the open when told to, else opens and notes the handle's name.
template <typename Open>
IoResult open_tracked(const std::map<std::string, int>& faults, std::string k,
                      std::map<int, std::string>& handle_keys,
                      std::map<int, std::uint32_t>& written, Open&& open) {
    auto fault = faults.find(k);
    // Returning before the real open means a failed create leaves the disk as it was.
    if (fault != faults.end()) return {-1, fault->second};
    IoResult r = open();
    if (r.ok()) {
        handle_keys[static_cast<int>(r.value)] = std::move(k);
        // The count starts at 0 with each open, so a write limit applies to one handle's bytes,
        // not to the file's size.
        written[static_cast<int>(r.value)] = 0;
    }
    return r;
}

} // namespace

IoResult TestFileSystem::open(std::string_view name, int mode) {
    ++opens_;
    return open_tracked(open_faults_, key(name), handle_keys_, written_,
                        [&] { return real_.open(name, mode); });
}

IoResult TestFileSystem::create(std::string_view name) {
    ++opens_;
    return open_tracked(open_faults_, key(name), handle_keys_, written_,
                        [&] { return real_.create(name); });
}

IoResult TestFileSystem::open_shared_append(std::string_view name) {
    ++opens_;
    return open_tracked(open_faults_, key(name), handle_keys_, written_,
                        [&] { return real_.open_shared_append(name); });
}

IoResult TestFileSystem::create_whole(std::string_view name) {
    ++opens_;
    IoResult r = open_tracked(open_faults_, key(name), handle_keys_, written_,
                              [&] { return real_.create_whole(name); });
    if (r.ok()) whole_handles_.insert(static_cast<int>(r.value));
    return r;
}

IoResult TestFileSystem::read(int handle, void* buffer, std::uint32_t count) {
    ++reads_;
    auto k = handle_keys_.find(handle);
    if (k != handle_keys_.end()) {
        auto fault = read_faults_.find(k->second);
        if (fault != read_faults_.end()) return {-1, fault->second};
    }
    return real_.read(handle, buffer, count);
}

IoResult TestFileSystem::write(int handle, const void* buffer, std::uint32_t count) {
    ++writes_;
    if (write_delay_us_ != 0) ::usleep(write_delay_us_);
    auto k = handle_keys_.find(handle);
    if (k == handle_keys_.end()) return real_.write(handle, buffer, count);
    auto cut = write_cuts_.find(k->second);
    // A write that fits in `keep` does not use up one of the times. With times 1 and keep 3, a
    // write of 3 bytes passes this test, and a later one of 10 sends 3 and uses the cut.
    if (cut != write_cuts_.end() && cut->second.times > 0 && count > cut->second.keep) {
        --cut->second.times;
        cut_handles_.insert(handle);
        if (cut->second.keep == 0) return {0, DOS_OK};
        return real_.write(handle, buffer, cut->second.keep);
    }
    auto limit = write_limits_.find(k->second);
    if (limit == write_limits_.end()) return real_.write(handle, buffer, count);

    std::uint32_t& written = written_[handle];
    // The comparison keeps the unsigned subtraction from wrapping. With a limit of 100 and 90
    // written, room is 10: a write of 25 sends 10, and the next finds room 0.
    std::uint32_t room = written < limit->second ? limit->second - written : 0;
    if (count <= room) {
        IoResult r = real_.write(handle, buffer, count);
        if (r.ok()) written += static_cast<std::uint32_t>(r.value);
        return r;
    }
    // The disk is full: what fits goes out, the count comes back short.
    cut_handles_.insert(handle);
    // A full disk shows as success with a count of 0, so the caller has to compare the count to
    // notice it.
    if (room == 0) return {0, DOS_OK};
    IoResult r = real_.write(handle, buffer, room);
    if (r.ok()) written += static_cast<std::uint32_t>(r.value);
    return r;
}

IoResult TestFileSystem::seek(int handle, std::int64_t offset, SeekFrom from) {
    ++seeks_;
    return real_.seek(handle, offset, from);
}

int TestFileSystem::close(int handle) {
    // Worked out first, because the erasing below removes what it is read from.
    bool failed_whole = whole_handles_.count(handle) != 0 && cut_handles_.count(handle) != 0;
    handle_keys_.erase(handle);
    written_.erase(handle);
    whole_handles_.erase(handle);
    cut_handles_.erase(handle);
    if (failed_whole) {
        // The real layer saw only sound writes; a cut one must not reach the file's name.
        real_.abandon(handle);
        return dos_error_from_errno(ENOSPC);
    }
    return real_.close(handle);
}

void TestFileSystem::abandon(int handle) {
    handle_keys_.erase(handle);
    written_.erase(handle);
    whole_handles_.erase(handle);
    cut_handles_.erase(handle);
    real_.abandon(handle);
}

int TestFileSystem::truncate(int handle, std::int64_t size) {
    return real_.truncate(handle, size);
}

void TestFileSystem::hold_lock_elsewhere(std::string_view name, int tries,
                                         std::function<void(int)> during) {
    held_elsewhere_[key(name)] = HeldElsewhere{tries, std::move(during)};
}

int TestFileSystem::lock(int handle, const LockRange& range) {
    if (ignore_locks_) return DOS_OK;
    const auto name = handle_keys_.find(handle);
    // A handle without a noted name gives the same end iterator as a name nobody holds, so one
    // test below covers both.
    const auto held =
        name == handle_keys_.end() ? held_elsewhere_.end() : held_elsewhere_.find(name->second);
    // With tries 2, two calls are refused and the third reaches the real lock; -1 is never counted
    // down, so it refuses without end.
    if (held != held_elsewhere_.end() && held->second.tries != 0) {
        ++refused_locks_;
        // The number passed is the running total of refusals over all names, already including
        // this one.
        if (held->second.during) held->second.during(refused_locks_);
        if (held->second.tries > 0) --held->second.tries;
        return DOS_LOCK_VIOLATION;
    }
    return real_.lock(handle, range);
}

int TestFileSystem::remove(std::string_view name) {
    return real_.remove(name);
}

int TestFileSystem::rename(std::string_view from, std::string_view to) {
    return real_.rename(from, to);
}

bool TestFileSystem::exists(std::string_view name) {
    auto fault = open_faults_.find(key(name));
    // Only the two "not found" errors hide the file; with another open fault, the real layer still
    // answers.
    if (fault != open_faults_.end() &&
        (fault->second == DOS_FILE_NOT_FOUND || fault->second == DOS_PATH_NOT_FOUND))
        return false;
    return real_.exists(name);
}

std::vector<std::string> TestFileSystem::find(std::string_view pattern) {
    return real_.find(pattern);
}

std::string TestFileSystem::current_directory() {
    return real_.current_directory();
}

std::string TestFileSystem::native_path(std::string_view name) {
    return real_.native_path(name);
}

} // namespace trevanti::platform
