#include "kit/caller/record_io.h"

#include "kit/caller/fatal.h"
#include "kit/core/kit.h"

#include <algorithm>
#include <vector>

namespace trevanti::kit {

namespace {

// Whole records in the open file, counted as the 16-bit DOS code counted them.
std::uint16_t record_count(Kit& kit, std::int16_t handle, std::uint16_t size) {
    std::int32_t end = kit.dos.dos_seek(handle, 0, 2);
    if (end <= 0 || size == 0) return 0;
    return static_cast<std::uint16_t>(static_cast<std::uint32_t>(end) / size);
}

// Opens the file for reading (mode 0) or writing (2) and makes sure record index is in it, or
// just past its end: the handle and the records the file has.
struct OpenRecordFile {
    std::int16_t handle;
    std::uint16_t records;
};

OpenRecordFile open_record_file(Kit& kit, std::string_view name, int mode, std::uint16_t index,
                                std::uint16_t size) {
    const std::int16_t handle = kit.dos.dos_open(name, mode);
    if (handle < 0)
        open_failure(kit, mode == 0 ? OPEN_FAILURE_READ_RECORD : OPEN_FAILURE_WRITE_RECORD);
    // The record is read or written, and the file's length counted, under a lock of the
    // record, so a node on another machine never sees half of another's write; after a
    // hang-up that is not had at once the work goes on without it: the caller's own record
    // matters more than a reader's view of it.
    kit.dos.dos_lock(handle, static_cast<std::int64_t>(index) * size, size, mode != 0);
    const std::uint16_t records = record_count(kit, handle, size);
    kit.params.text4 = kit.dos.name_of(handle);
    if (records < index) {
        kit.params.word5 = index;
        kit.params.word6 = records;
        fatal_error(kit, mode == 0 ? "ATTEMPTED READ BEYOND EOF, FN=$4$ N=$5W$ EOF=$6W$"
                                   : "ATTEMPTED WRITE BEYOND EOF, FN=$4$ N=$5W$ EOF=$6W$");
    }
    return {handle, records};
}

} // namespace

void read_record(Kit& kit, std::string_view name, std::uint16_t index, void* buffer,
                 std::uint16_t size) {
    const std::int16_t handle = open_record_file(kit, name, 0, index, size).handle;
    kit.dos.dos_seek_record(handle, index, size, 0);
    const std::int32_t position = kit.dos.last_position();
    const std::int32_t got = kit.dos.dos_read(handle, buffer, size);
    if (got != size) {
        kit.params.word5 = size;
        kit.params.word6 = got < 0 ? 65535 : static_cast<std::uint16_t>(got);
        kit.params.long7 = position;
        fatal_error(kit, "READ FAILURE, FN=$4$ B=$5W$ N=$6W$ P=$7L$");
    }
    kit.dos.dos_close(handle);
}

void write_record(Kit& kit, std::string_view name, std::uint16_t index, const void* buffer,
                  std::uint16_t size) {
    const auto [handle, records] = open_record_file(kit, name, 2, index, size);
    // The record as it stands, to put back should every try fail.
    std::vector<std::uint8_t> old;
    if (index < records) {
        old.resize(size);
        kit.dos.dos_seek_record(handle, index, size, 0);
        if (kit.dos.dos_read(handle, old.data(), size) != size) old.clear();
    }
    // A write that fails part-way is tried again whole: the host never finds half a record.
    const int tries = std::max(1, kit.dos.retry_count());
    std::uint16_t written = 0; // by the first try that failed, for the message
    for (int attempt = 1; attempt <= tries; ++attempt) {
        kit.dos.dos_seek_record(handle, index, size, 0);
        kit.dos.dos_write(handle, buffer, size);
        if (!kit.dos.short_write()) {
            kit.dos.dos_close(handle);
            return;
        }
        if (attempt == 1) written = kit.dos.bytes_written();
    }
    if (index == records) {
        kit.dos.dos_truncate(handle, static_cast<std::int32_t>(records) * size);
    } else if (!old.empty()) {
        kit.dos.dos_seek_record(handle, index, size, 0);
        kit.dos.dos_write(handle, old.data(), size);
    }
    kit.dos.dos_close(handle);
    kit.params.word5 = written;
    kit.params.word6 = size;
    fatal_error(kit, "WRITE FAILURE, FN=$4$ AX=$5W$ CX=$6W$");
}

} // namespace trevanti::kit
