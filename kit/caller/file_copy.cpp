/*
 * Copies and moves files through the DOS calls of kit.dos. copy_file passes blocks from source to
 * target until one is not full, and deletes the target when a read or write went wrong. move_file
 * tries a rename first and falls back on copy_file.
 */
#include "kit/caller/file_copy.h"

#include "kit/core/call_log.h"
#include "kit/core/kit.h"

#include <algorithm>
#include <cstdint>
#include <string>

namespace trevanti::kit {

namespace {

constexpr std::uint32_t COPY_BUFFER = 32768;
constexpr std::uint32_t COPY_RESERVE = 2048;

void tell(Kit& kit, const std::string& text) {
    show_and_log(kit, text, true);
}

} // namespace

bool copy_file(Kit& kit, std::string_view source_name, std::string_view target_name) {
    const std::string target_text(target_name);
    std::int16_t source = kit.dos.dos_open(source_name, 0);
    if (source < 0) return false;
    std::int16_t target = kit.dos.dos_create(target_name);
    if (target < 0) {
        kit.dos.dos_close(source);
        return false;
    }
    // Signed 64-bit arithmetic lets less than COPY_RESERVE free bytes come out negative instead of
    // wrapping. With 10000 bytes free the block is 7952.
    const std::int64_t avail = static_cast<std::int64_t>(kit.dos.dos_maxavail()) - COPY_RESERVE;
    if (avail < 1) {
        tell(kit, "Can't allocate COPY_FILE buffer!");
        kit.dos.dos_close(source);
        kit.dos.dos_close(target);
        return false;
    }
    const auto size = static_cast<std::uint16_t>(
        std::min<std::int64_t>(std::min<std::int64_t>(COPY_BUFFER, avail), 65535));
    void* buffer = kit.dos.dos_getmem(size);
    bool failed = false;
    std::int32_t last_read = 0;
    std::uint16_t last_written = 0;
    for (;;) {
        last_read = kit.dos.dos_read(source, buffer, size);
        if (last_read < 0) {
            failed = true;
            break;
        }
        last_written = kit.dos.dos_write(target, buffer, static_cast<std::uint16_t>(last_read));
        // A block that is not full marks the end: 70000 bytes in blocks of 32768 go as 32768,
        // 32768 and 4464.
        if (kit.dos.short_write() || last_written != size) break;
    }
    kit.dos.dos_freemem(buffer);
    kit.dos.dos_close(source);
    kit.dos.dos_close(target);
    if (failed || kit.dos.short_write() || last_written != last_read) {
        // The handles are closed by now, and no partial target stays behind.
        kit.dos.dos_delete(target_text);
        tell(kit, "Sorry, no disk space for " + target_text);
        return false;
    }
    return true;
}

void move_file(Kit& kit, std::string_view source, std::string_view target) {
    const std::string source_text(source), target_text(target);
    if (!kit.dos.dos_rename(source_text, target_text)) {
        // The source goes only once its copy is safely in place.
        if (copy_file(kit, source_text, target_text)) kit.dos.dos_delete(source_text);
        return;
    }
    // Writing the first byte back gives the moved file the current date and time.
    std::int16_t h = kit.dos.dos_open(target_text, 2);
    // The move itself is already done; without a handle the file just keeps its old date.
    if (h < 0) return;
    std::uint8_t first = 0;
    // An empty file has no byte to write back and keeps its date too.
    if (kit.dos.dos_read(h, &first, 1) == 1) {
        // The read moved the position to 1, so without the seek the second byte would be
        // overwritten.
        kit.dos.dos_seek(h, 0, 0);
        kit.dos.dos_write(h, &first, 1);
    }
    kit.dos.dos_close(h);
}

} // namespace trevanti::kit
