// Read-only buffered access to a file of fixed-size records: one large buffer of whole
// records, so a menu listing costs one DOS read and a pick from it none.
#pragma once

#include "shared/dos_io.h"
#include "shared/pstring.h"

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace trevanti {

// The one error flag that all record files of a program share, owned by whoever owns the
// files and handed to each. After Open it tells that the open failed; after ReadNext that no
// record was read (end of file).
struct RecordFileState {
    bool RecordFileError = false;
};

class RecordFile {
  public:
    // The largest buffer, in bytes, that one file may hold.
    static constexpr std::uint32_t MAX_BUFFER_BYTES = 65024;

    RecordFile(DosIo& io, RecordFileState& state) : io_(io), state_(state) {}
    ~RecordFile() { Close(); }
    RecordFile(const RecordFile&) = delete;
    RecordFile& operator=(const RecordFile&) = delete;

    // Opens for reading with sharing and takes a buffer of min(capacity as unsigned,
    // MAX_BUFFER_BYTES div record_size) records (-1: as many as fit). A missing file sets
    // RecordFileError and takes no memory. A file still open is closed first; a record size
    // of 0 fails like a missing file.
    void Open(std::string_view name, std::int16_t capacity, std::uint16_t record_size);
    // Within the window or just after it: no DOS call. Elsewhere the window is dropped.
    void SeekRecord(std::uint16_t record);
    // Positions just after the last whole record.
    void SeekEnd();
    std::uint16_t Position() const { return static_cast<std::uint16_t>(base_ + index_); }
    // Copies the record at the position (record-size bytes, fewer if destination is
    // smaller) and advances. At the end sets RecordFileError and leaves destination alone.
    // Returns whether a record was read.
    bool ReadNext(std::span<std::uint8_t> destination);
    // ReadNext into a record type with decode(); the record stays unchanged at the end.
    template <class Record> bool read_next_record(Record& record) {
        std::array<std::uint8_t, Record::SIZE> bytes{};
        if (!ReadNext(bytes)) return false;
        record.decode(bytes);
        return true;
    }
    // Closes the handle and frees the buffer; nothing for a file whose open failed.
    void Close();

    bool is_open() const { return handle_ != -1; }
    std::string_view name() const { return name_.view(); }
    std::int16_t handle() const { return handle_; }
    std::uint16_t capacity() const { return capacity_; }
    std::uint16_t record_size() const { return record_size_; }
    std::uint16_t buffer_bytes() const { return buffer_bytes_; }

  private:
    void fill();

    DosIo& io_;
    RecordFileState& state_;
    PString<64> name_;
    std::int16_t handle_ = -1;
    std::uint16_t capacity_ = 0;
    std::uint16_t record_size_ = 0;
    std::uint16_t buffer_bytes_ = 0;
    void* buffer_ = nullptr;
    std::uint16_t base_ = 0;
    std::uint16_t index_ = 0;
    std::uint16_t count_ = 0;
    bool backwards_ = true;
};

// Creates (or truncates) the named file with normal attributes and closes it at once, as a
// marker. Returns whether it was created.
bool CreateEmptyFile(DosIo& io, std::string_view name);

} // namespace trevanti
