/*
 * Writes a door launch's files through the kit's whole-file mode. Drop files are closed at once,
 * while the batch stays open in kit.handoff, and that open handle is what marks the launch as
 * pending. It ends through launch_complete or launch_abandon, both of which end the set begun by
 * launch_begin.
 */
#include "kit/core/launch_files.h"

#include "kit/core/kit.h"
#include "kit/core/kit_text.h"
#include "platform/runtime_error.h"
#include "shared/text_lines.h"

namespace trevanti::kit {

namespace {

[[noreturn]] void write_failed(std::string_view name) {
    platform::runtime_error(platform::RTE_DISK_WRITE,
                            std::string(name) + ": " +
                                platform::error_words(platform::RTE_DISK_WRITE));
}

} // namespace

void launch_begin(Kit& kit) {
    kit.os.files.begin_handoff_set();
}

bool launch_write_drop_file(Kit& kit, std::string_view name,
                            const std::vector<std::string>& lines) {
    KitText file(kit.dos);
    file.assign(name);
    if (file.rewrite_whole() != 0) return false;
    for (const std::string& line : lines) file.write_line(BlankControlCharacters(line));
    return file.close();
}

void launch_write_batch(Kit& kit, std::string_view path, const std::vector<std::string>& lines) {
    kit.handoff.assign(path);
    if (kit.handoff.rewrite_whole() != 0) write_failed(path);
    for (const std::string& line : lines) kit.handoff.write_line(BlankControlCharacters(line));
    // Flushing brings out a write error now instead of at the closing; the file is abandoned first
    // because write_failed does not return.
    if (!kit.handoff.flush()) {
        kit.handoff.abandon();
        write_failed(path);
    }
}

bool launch_pending(const Kit& kit) {
    return kit.handoff.is_open();
}

void launch_complete(Kit& kit) {
    kit.os.files.end_handoff_set(); // RUNDOOR.BAT's own directory is flushed after it
    if (kit.handoff.is_open() && !kit.handoff.close()) write_failed(kit.dos.current_name());
}

void launch_abandon(Kit& kit) {
    // On a closed file this does nothing, so a batch already in place stays.
    kit.handoff.abandon();
    kit.os.files.end_handoff_set();
}

} // namespace trevanti::kit
