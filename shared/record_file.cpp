/*
 * Serves fixed-size records from a window of consecutive records held in one buffer. Open sizes
 * the buffer, the seeks choose a position, and ReadNext copies from the window and refills it
 * through fill when the position runs off its end. The position is base_ plus index_, and count_
 * records from base_ on are loaded. The error flag is shared, so a later call on another file can
 * overwrite it.
 */
#include "shared/record_file.h"

#include <algorithm>
#include <limits>

namespace trevanti {

namespace {
constexpr std::uint32_t MAX_RECORD_NUMBER = std::numeric_limits<std::uint16_t>::max();
}

void RecordFile::Open(std::string_view name, std::int16_t capacity, std::uint16_t record_size) {
    // Must come before the new record size is stored, since Close still seeks in the old file by
    // the old one.
    Close();
    name_ = name;
    record_size_ = record_size;
    handle_ = record_size == 0 ? std::int16_t{-1} : io_.dos_open(name_.view(), 2);
    const std::uint32_t fitting = record_size == 0 ? 0 : MAX_BUFFER_BYTES / record_size;
    // A capacity of -1 becomes 65535, so the buffer limit decides: records of 512 bytes give 127,
    // which fill 65024 bytes and still fit 16 bits.
    capacity_ = static_cast<std::uint16_t>(
        std::min<std::uint32_t>(static_cast<std::uint16_t>(capacity), fitting));
    buffer_bytes_ = static_cast<std::uint16_t>(capacity_ * record_size);
    base_ = index_ = count_ = 0;
    backwards_ = true;
    state_.RecordFileError = handle_ == -1;
    if (handle_ != -1) buffer_ = io_.dos_getmem(buffer_bytes_);
}

void RecordFile::SeekRecord(std::uint16_t record) {
    // The upper bound is inclusive: at base_ + count_ the next read refills from there.
    if (base_ <= record && record <= std::uint32_t{base_} + count_) {
        index_ = static_cast<std::uint16_t>(record - base_);
        return;
    }
    backwards_ = record < base_;
    base_ = record;
    index_ = count_ = 0;
    if (handle_ != -1) io_.dos_seek_record(handle_, record, record_size_, 0);
}

void RecordFile::SeekEnd() {
    if (handle_ == -1) return;
    const std::int32_t end = io_.dos_seek(handle_, 0, 2);
    const std::uint32_t records = end <= 0 ? 0 : static_cast<std::uint32_t>(end) / record_size_;
    base_ = static_cast<std::uint16_t>(std::min(records, MAX_RECORD_NUMBER));
    index_ = count_ = 0;
}

void RecordFile::fill() {
    const std::int32_t got = io_.dos_read(handle_, buffer_, buffer_bytes_);
    // The division drops an incomplete last record, and a failed read (-1) counts as none: 1000
    // bytes at 300 each give 3 records.
    const std::uint32_t records = got <= 0 ? 0 : static_cast<std::uint32_t>(got) / record_size_;
    // Record numbers are 16 bits; records past the last number cannot be reached.
    count_ = static_cast<std::uint16_t>(std::min(records, MAX_RECORD_NUMBER - base_));
}

bool RecordFile::ReadNext(std::span<std::uint8_t> destination) {
    if (buffer_ == nullptr) {
        state_.RecordFileError = true;
        return false;
    }
    if (index_ >= count_) {
        // With room for 40 records and 100 wanted, the lead is 10: records 90 to 129 are loaded
        // and index_ becomes 10, so further steps back need no read.
        if (backwards_ && count_ == 0) {
            // Coming from behind: load so the wanted record sits a quarter into the buffer.
            const std::uint16_t wanted = base_;
            const std::uint16_t lead = capacity_ / 4;
            SeekRecord(wanted <= lead ? 0 : static_cast<std::uint16_t>(wanted - lead));
            index_ = 0;
            fill();
            SeekRecord(wanted);
        } else {
            base_ = static_cast<std::uint16_t>(base_ + count_);
            index_ = 0;
            fill();
        }
        if (index_ >= count_) {
            state_.RecordFileError = true;
            return false;
        }
    }
    const auto* record =
        static_cast<const std::uint8_t*>(buffer_) + static_cast<std::size_t>(index_) * record_size_;
    std::copy_n(record, std::min<std::size_t>(destination.size(), record_size_),
                destination.begin());
    ++index_;
    state_.RecordFileError = false;
    return true;
}

void RecordFile::Close() {
    // The buffer marks an open file, so a second Close, or one after a failed Open, does nothing.
    if (buffer_ == nullptr) return;
    if (handle_ != -1) {
        base_ = static_cast<std::uint16_t>(base_ + index_);
        index_ = count_ = 0;
        io_.dos_seek_record(handle_, base_, record_size_, 0);
        io_.dos_close(handle_);
        handle_ = -1;
    }
    io_.dos_freemem(buffer_);
    buffer_ = nullptr;
}

bool CreateEmptyFile(DosIo& io, std::string_view name) {
    // Names are cut to 64 characters, as in Open.
    const PString<64> kept(name);
    const std::int16_t handle = io.dos_create(kept.view());
    if (handle == -1) return false;
    io.dos_close(handle);
    return true;
}

} // namespace trevanti
