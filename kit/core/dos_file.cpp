#include "kit/core/dos_file.h"

#include "platform/free_memory.h"
#include "platform/process_exit.h"
#include "platform/runtime_error.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

namespace trevanti::kit {

namespace {

constexpr std::int16_t NO_HANDLE = -1;
constexpr std::uint32_t REPORT_PAUSE_MS = 3000;
constexpr std::uint64_t MACHINE_FREE_KEPT_MS = 1000;
constexpr std::uint32_t REPORT_PAUSE_SLICE_MS = 100;
constexpr std::uint32_t LOCK_AFTER_HANGUP_MS = 1000;
constexpr std::uint32_t LOCK_AFTER_HANGUP_SLICE_MS = 50;

std::string_view op_name(DosOp op) {
    switch (op) {
    case DosOp::Open:
        return "OPEN";
    case DosOp::Create:
        return "CREAT";
    case DosOp::Read:
        return "READ";
    case DosOp::Write:
        return "WRITE";
    case DosOp::SeekRecord:
        return "RSEEK";
    case DosOp::Seek:
        return "LSEEK";
    }
    return "?";
}

// Names are cut to DOS_NAME_MAX characters and lose trailing control characters and blanks.
std::string_view clean_name(std::string_view name) {
    if (name.size() > DOS_NAME_MAX) name = name.substr(0, DOS_NAME_MAX);
    while (!name.empty() && static_cast<unsigned char>(name.back()) <= 32) name.remove_suffix(1);
    return name;
}

// A block as the kit hands it out: its size sits in front so the pool can be kept.
struct BlockHeader {
    std::uint32_t size;
    std::uint32_t magic;
};
constexpr std::uint32_t BLOCK_MAGIC = 0x4B4D454D; // "MEMK"

} // namespace

int retry_count_from_environment(const platform::Environment& env) {
    auto value = env.get("RETRY_COUNT");
    if (!value) return DEFAULT_RETRY_COUNT;
    std::string_view s = *value;
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    int n = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
    if (ec != std::errc() || end == s.data() || n == 0) return DEFAULT_RETRY_COUNT;
    return n;
}

std::string dos_error_text(int code) {
    switch (code) {
    case 2:
        return "FILE NOT FOUND";
    case 3:
        return "DIR NOT FOUND";
    case 5:
        return "ACCESS DENIED";
    default:
        return std::to_string(code);
    }
}

DosFiles::DosFiles(platform::FileSystem& fs, platform::Clock& clock, screen::LocalConsole& console,
                   int retry_count)
    : fs_(fs), clock_(clock), console_(console), retry_count_(retry_count) {}

void DosFiles::set_current_name(std::string_view name) {
    current_name_ = clean_name(name);
}

void DosFiles::clear_handle_names() {
    for (auto& n : handle_names_) n.clear();
}

std::string_view DosFiles::name_of(std::int16_t handle) const {
    if (handle >= 2 && handle <= 10) return handle_names_[handle - 2].view();
    return current_name_.view();
}

void DosFiles::report_dos_error(DosOp op) {
    std::string line = " DOS error [" + dos_error_text(last_error_) + "] on file [" +
                       std::string(current_name_.view()) + "] during [" + std::string(op_name(op)) +
                       "]\r\n";
    console_.write(line);
    console_.present();
    // A caller who hung up (or a host that ends the node) must not wait out every retry's
    // pause: the call ends at once, whatever the tries that are left.
    for (std::uint32_t slept = 0; slept < REPORT_PAUSE_MS && !platform::hangup_requested();
         slept += REPORT_PAUSE_SLICE_MS)
        clock_.sleep_ms(std::min(REPORT_PAUSE_SLICE_MS, REPORT_PAUSE_MS - slept));
}

// The handle of a file just opened, its name noted for the messages (handles 2 to 10).
std::int16_t DosFiles::opened(const platform::IoResult& r) {
    const auto handle = static_cast<std::int16_t>(r.value);
    if (handle >= 2 && handle <= 10) handle_names_[handle - 2] = current_name_;
    return handle;
}

// Opens with the retry count: every failure is reported and tried again, except a missing
// directory (and, where missing_ends, a missing file, which is not reported).
template <class Open>
std::int16_t DosFiles::retry_open(std::string_view name, bool missing_ends, Open open) {
    for (int attempt = 1; attempt <= retry_count_; ++attempt) {
        set_current_name(name);
        if (current_name_.empty()) return NO_HANDLE;
        const platform::IoResult r = open(current_name_.view());
        if (r.ok()) return opened(r);
        last_error_ = r.error;
        if (missing_ends && r.error == platform::DOS_FILE_NOT_FOUND) return NO_HANDLE;
        report_dos_error(DosOp::Open);
        if (r.error == platform::DOS_PATH_NOT_FOUND) return NO_HANDLE;
    }
    return NO_HANDLE;
}

// Creates once; a failure is reported.
template <class Create> std::int16_t DosFiles::create_once(std::string_view name, Create create) {
    set_current_name(name);
    if (current_name_.empty()) return NO_HANDLE;
    const platform::IoResult r = create(current_name_.view());
    if (r.ok()) return opened(r);
    last_error_ = r.error;
    report_dos_error(DosOp::Create);
    return NO_HANDLE;
}

std::int16_t DosFiles::dos_open(std::string_view name, int mode) {
    return retry_open(name, true, [&](std::string_view n) { return fs_.open(n, mode); });
}

std::int16_t DosFiles::dos_create(std::string_view name) {
    return create_once(name, [&](std::string_view n) { return fs_.create(n); });
}

std::int16_t DosFiles::dos_open_append(std::string_view name) {
    return retry_open(name, false, [&](std::string_view n) { return fs_.open_shared_append(n); });
}

std::int16_t DosFiles::dos_create_whole(std::string_view name) {
    return create_once(name, [&](std::string_view n) { return fs_.create_whole(n); });
}

std::int32_t DosFiles::dos_read(std::int16_t handle, void* buffer, std::uint16_t count) {
    for (int attempt = 1; attempt <= retry_count_; ++attempt) {
        platform::IoResult r = fs_.read(handle, buffer, count);
        if (r.ok()) return static_cast<std::int32_t>(r.value);
        last_error_ = r.error;
        report_dos_error(DosOp::Read);
        // Only a region locked by another node is worth another try.
        if (r.error != platform::DOS_ACCESS_DENIED) return -1;
    }
    return retry_count_ < 1 ? 0 : -1;
}

std::uint16_t DosFiles::dos_write(std::int16_t handle, const void* buffer, std::uint16_t count) {
    platform::IoResult r = fs_.write(handle, buffer, count);
    if (!r.ok()) {
        last_error_ = r.error;
        report_dos_error(DosOp::Write);
        bytes_written_ = 0xFFFF; // what the failed call leaves for the messages
        short_write_ = true;
        return 0;
    }
    bytes_written_ = static_cast<std::uint16_t>(r.value);
    short_write_ = bytes_written_ != count;
    return bytes_written_;
}

// Seeks from the start (method 0), the position (1) or the end (2); a failure is reported as
// the operation op and leaves the position -1.
std::int32_t DosFiles::seek(std::int16_t handle, std::int64_t offset, int method, DosOp op) {
    const auto from = method == 2   ? platform::SeekFrom::End
                      : method == 1 ? platform::SeekFrom::Current
                                    : platform::SeekFrom::Start;
    const platform::IoResult r = fs_.seek(handle, offset, from);
    if (!r.ok()) {
        last_error_ = r.error;
        report_dos_error(op);
        position_ = -1;
        return -1;
    }
    position_ = static_cast<std::int32_t>(r.value);
    return position_;
}

std::int32_t DosFiles::dos_seek(std::int16_t handle, std::int32_t offset, int method) {
    return seek(handle, offset, method, DosOp::Seek);
}

std::int32_t DosFiles::dos_seek_record(std::int16_t handle, std::uint16_t index, std::uint16_t size,
                                       int method) {
    return seek(handle, static_cast<std::int64_t>(index) * size, method, DosOp::SeekRecord);
}

void DosFiles::dos_close(std::int16_t handle) {
    if (handle < 0) return;
    fs_.close(handle);
}

int DosFiles::dos_close_checked(std::int16_t handle) {
    if (handle < 0) return platform::DOS_INVALID_HANDLE;
    return fs_.close(handle);
}

void DosFiles::dos_abandon(std::int16_t handle) {
    if (handle < 0) return;
    fs_.abandon(handle);
}

LockOutcome DosFiles::dos_lock(std::int16_t handle, std::int64_t start, std::int64_t length,
                               bool exclusive) {
    if (handle < 0) return LockOutcome::NoLocks;
    // One wait in the file system, in the order the nodes asked, that a hang-up ends (also
    // one that comes just before the wait begins); a wait that ends otherwise is tried again.
    platform::LockRange range{start, length, exclusive, platform::LockWait::UntilHangup};
    while (!platform::hangup_requested()) {
        const int err = fs_.lock(handle, range);
        if (err == platform::DOS_OK) return LockOutcome::Held;
        if (err != platform::DOS_LOCK_VIOLATION) return LockOutcome::NoLocks;
    }
    // The call's last entries still get their lock where another node holds it only briefly.
    range.wait = platform::LockWait::Never;
    for (std::uint32_t waited = 0;; waited += LOCK_AFTER_HANGUP_SLICE_MS) {
        if (fs_.lock(handle, range) == platform::DOS_OK) return LockOutcome::Held;
        if (waited >= LOCK_AFTER_HANGUP_MS) return LockOutcome::GivenUp;
        clock_.sleep_ms(LOCK_AFTER_HANGUP_SLICE_MS);
    }
}

void DosFiles::dos_truncate(std::int16_t handle, std::int32_t size) {
    if (handle >= 0 && size >= 0) fs_.truncate(handle, size);
}

void DosFiles::dos_delete(std::string_view name) {
    set_current_name(name);
    if (!current_name_.empty()) fs_.remove(current_name_.view());
}

bool DosFiles::dos_rename(std::string_view from, std::string_view to) {
    std::string source(clean_name(from));
    set_current_name(to);
    if (source.empty() || current_name_.empty()) return false;
    int err = fs_.rename(source, current_name_.view());
    if (err != 0) last_error_ = err;
    return err == 0;
}

bool DosFiles::file_exists(std::string_view name) {
    set_current_name(name);
    if (current_name_.empty()) return false;
    return fs_.exists(current_name_.view());
}

void DosFiles::set_memory_pool(std::uint32_t bytes) {
    pool_limited_ = true;
    pool_size_ = bytes;
}

std::uint32_t DosFiles::dos_maxavail() const {
    // Blocks come in whole 16-byte paragraphs, so the largest one is a multiple of 16.
    if (pool_limited_) return pool_size_ > pool_used_ ? (pool_size_ - pool_used_) & ~0xFu : 0;
    // Without a pool of our own, what the machine has free is the honest answer. Asking costs
    // a system call, and start-up asks once for every host setting it keeps.
    const std::uint64_t now = clock_.monotonic_ms();
    if (machine_free_known_ && now - machine_free_at_ < MACHINE_FREE_KEPT_MS) return machine_free_;
    const unsigned long long bytes = platform::free_memory_bytes().value_or(~0ull);
    machine_free_ =
        bytes > 0x7FFFFFF0ull ? 0x7FFFFFF0u : static_cast<std::uint32_t>(bytes & ~0xFull);
    machine_free_at_ = now;
    machine_free_known_ = true;
    return machine_free_;
}

void* DosFiles::try_getmem(std::uint32_t size) {
    const std::uint64_t rounded = (static_cast<std::uint64_t>(size) + 15) / 16 * 16;
    if (rounded > 0xFFFFFFF0ull) return nullptr;
    if (pool_limited_ && rounded > static_cast<std::uint64_t>(pool_size_ - pool_used_))
        return nullptr;
    auto* raw =
        static_cast<unsigned char*>(::operator new(sizeof(BlockHeader) + rounded, std::nothrow));
    if (raw == nullptr) return nullptr;
    std::memset(raw + sizeof(BlockHeader), 0, rounded);
    auto* header = reinterpret_cast<BlockHeader*>(raw);
    header->size = static_cast<std::uint32_t>(rounded);
    header->magic = BLOCK_MAGIC;
    pool_used_ += static_cast<std::uint32_t>(rounded);
    return raw + sizeof(BlockHeader);
}

void* DosFiles::dos_getmem(std::uint32_t size) {
    void* block = try_getmem(size);
    if (block != nullptr) return block;
    const std::string text = "dos_getmem: Can't allocate " + std::to_string(size) +
                             " bytes.\r\nLargest available block is " +
                             std::to_string(dos_maxavail()) + " bytes.";
    console_.write("\r\n" + text + "\r\n");
    if (memory_failure_) memory_failure_(text);
    // A file layer without a program's way out around it ends here.
    console_.suspend();
    platform::end_process(platform::system_exit(), MEMORY_FAILURE_EXIT_CODE);
}

void DosFiles::dos_freemem(void*& block) {
    if (block == nullptr) return;
    auto* raw = static_cast<unsigned char*>(block) - sizeof(BlockHeader);
    auto* header = reinterpret_cast<BlockHeader*>(raw);
    if (header->magic == BLOCK_MAGIC) {
        pool_used_ -= std::min(pool_used_, header->size);
        header->magic = 0;
        ::operator delete(raw);
    }
    block = nullptr;
}

} // namespace trevanti::kit
