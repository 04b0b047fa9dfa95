#include "kit/core/kit_text.h"

#include <algorithm>
#include <vector>

namespace trevanti::kit {

KitText::~KitText() {
    if (is_open()) close();
}

void KitText::assign(std::string_view name) {
    if (is_open()) close();
    name_ = std::string(name);
    dos_.set_current_name(name);
}

void KitText::set_buffer(std::uint8_t* buffer, std::size_t size) {
    if (buffer == nullptr || size == 0) {
        buffer_ = own_buffer_.data();
        buffer_size_ = own_buffer_.size();
    } else {
        buffer_ = buffer;
        buffer_size_ = size;
    }
    pos_ = fill_ = 0;
}

std::uint16_t KitText::open_result(std::int16_t handle) {
    handle_ = handle;
    pos_ = fill_ = 0;
    eof_ = false;
    write_failed_ = false;
    appending_ = entry_per_flush_ = entry_dropped_ = false;
    entry_start_ = 0;
    if (handle >= 0) return 0;
    mode_ = Mode::Closed;
    return dos_.last_error() == platform::DOS_FILE_NOT_FOUND || dos_.current_name().empty()
               ? platform::DOS_FILE_NOT_FOUND
               : TEXT_ERROR_REPORTED;
}

std::uint16_t KitText::reset() {
    if (is_open()) close();
    mode_ = Mode::Reading;
    whole_ = false;
    return open_result(dos_.dos_open(name_, 0));
}

std::uint16_t KitText::rewrite() {
    if (is_open()) close();
    mode_ = Mode::Writing;
    whole_ = false;
    return open_result(dos_.dos_create(name_));
}

std::uint16_t KitText::rewrite_whole() {
    if (is_open()) close();
    mode_ = Mode::Writing;
    whole_ = true;
    return open_result(dos_.dos_create_whole(name_));
}

std::uint16_t KitText::append(AppendEntry entry) {
    if (is_open()) close();
    whole_ = false;
    mode_ = Mode::Writing;
    // Another node may create the file between a look and a create: open it in one step.
    std::uint16_t r = open_result(dos_.dos_open_append(name_));
    if (r != 0) return r;
    if (dos_.dos_lock(handle_, 0, 0, true) == LockOutcome::GivenUp) {
        // The call is ending and another node holds the file: the entry goes, unmixed.
        dos_.dos_close(handle_);
        handle_ = -1;
        mode_ = Mode::Closed;
        return TEXT_ERROR_REPORTED;
    }
    appending_ = true;
    entry_per_flush_ = entry == AppendEntry::EachFlush;
    entry_start_ = end_of_text();
    dos_.dos_seek(handle_, entry_start_, 0);
    return 0;
}

// Where new text goes: at the first Ctrl-Z of the last 128-byte block, else at the end. The
// end is found by reading under the lock; the size the file system tells is only where to
// start, since a network file system may still hold one from before another node's entry.
std::int32_t KitText::end_of_text() {
    constexpr std::int32_t BLOCK = 128;
    constexpr std::uint16_t CHUNK = 4096;
    constexpr std::size_t READ_AHEAD_MAX = 1 << 20;
    const std::int32_t told = dos_.dos_seek(handle_, 0, 2);
    std::int32_t from = told > 0 ? (told - 1) / BLOCK * BLOCK : 0;
    std::vector<std::uint8_t> tail;
    for (;;) {
        std::array<std::uint8_t, CHUNK> chunk{};
        dos_.dos_seek(handle_, from + static_cast<std::int32_t>(tail.size()), 0);
        const std::int32_t n = dos_.dos_read(handle_, chunk.data(), CHUNK);
        if (n > 0) tail.insert(tail.end(), chunk.begin(), chunk.begin() + n);
        // A device never ends (a capture on /dev/full): no file grows by that much unseen.
        if (n == CHUNK && tail.size() < READ_AHEAD_MAX) continue;
        // Shorter than it was told: read it again from its start.
        if (tail.empty() && from > 0 && n == 0) {
            from = 0;
            continue;
        }
        break;
    }
    if (tail.empty()) return from;
    const auto size = static_cast<std::int32_t>(tail.size());
    const std::int32_t last = (size + from - 1) / BLOCK * BLOCK - from;
    const auto z = std::find(tail.begin() + last, tail.end(), static_cast<std::uint8_t>(CTRL_Z));
    return from + static_cast<std::int32_t>(z - tail.begin());
}

bool KitText::fill() {
    if (eof_ || handle_ < 0) return false;
    const auto want = static_cast<std::uint16_t>(std::min<std::size_t>(buffer_size_, 65535));
    std::int32_t n = dos_.dos_read(handle_, buffer_, want);
    pos_ = 0;
    fill_ = n > 0 ? static_cast<std::size_t>(n) : 0;
    if (fill_ == 0) eof_ = true;
    return fill_ != 0;
}

int KitText::peek_byte() {
    if (mode_ != Mode::Reading) return -1;
    if (pos_ >= fill_ && !fill()) return -1;
    return buffer_[pos_];
}

int KitText::read_byte() {
    int c = peek_byte();
    if (c >= 0) ++pos_;
    return c;
}

bool KitText::at_end() {
    int c = peek_byte();
    return c < 0 || c == CTRL_Z;
}

bool KitText::read_line(std::string& line, std::size_t max) {
    line.clear();
    if (at_end()) return false;
    for (;;) {
        int c = peek_byte();
        if (c < 0 || c == CTRL_Z) break;
        ++pos_;
        if (c == '\n') break;
        if (c == '\r') {
            if (peek_byte() == '\n') ++pos_;
            break;
        }
        if (line.size() < max) line.push_back(static_cast<char>(c));
    }
    return true;
}

void KitText::flush_writes() {
    if (mode_ != Mode::Writing || handle_ < 0 || pos_ == 0) {
        pos_ = 0;
        return;
    }
    if (entry_dropped_) {
        pos_ = 0;
        return;
    }
    dos_.dos_write(handle_, buffer_, static_cast<std::uint16_t>(pos_));
    pos_ = 0;
    if (!dos_.short_write()) {
        if (appending_ && entry_per_flush_) entry_start_ += dos_.bytes_written();
        return;
    }
    write_failed_ = true;
    if (!appending_) return;
    // Take the entry back while the lock still holds; the next one starts where it began.
    dos_.dos_truncate(handle_, entry_start_);
    dos_.dos_seek(handle_, entry_start_, 0);
    entry_dropped_ = !entry_per_flush_;
}

void KitText::write(std::string_view text) {
    if (mode_ != Mode::Writing || handle_ < 0) return;
    while (!text.empty()) {
        const std::size_t room = buffer_size_ - pos_;
        const std::size_t n = std::min(room, text.size());
        std::copy_n(text.data(), n, buffer_ + pos_);
        pos_ += n;
        text.remove_prefix(n);
        if (pos_ == buffer_size_) flush_writes();
    }
}

void KitText::write_line(std::string_view text) {
    write(text);
    write("\r\n");
}

bool KitText::flush() {
    flush_writes();
    return !write_failed_;
}

void KitText::abandon() {
    if (handle_ < 0) return;
    if (whole_)
        dos_.dos_abandon(handle_);
    else
        dos_.dos_close(handle_);
    handle_ = -1;
    mode_ = Mode::Closed;
    pos_ = fill_ = 0;
}

bool KitText::close() {
    if (handle_ < 0) {
        mode_ = Mode::Closed;
        return false;
    }
    flush_writes();
    bool placed = true;
    if (whole_ && write_failed_) {
        dos_.dos_abandon(handle_);
        placed = false;
    } else {
        placed = dos_.dos_close_checked(handle_) == 0;
    }
    handle_ = -1;
    mode_ = Mode::Closed;
    pos_ = fill_ = 0;
    return placed && !write_failed_;
}

} // namespace trevanti::kit
