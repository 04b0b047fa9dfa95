/*
 * Reads and writes files whole through the context's file system and hands each failure to
 * FileError, which ends the editor, so callers carry on without checking a result. Creating and
 * backing up a file are built on the same read and save.
 */
#include "editor/data_files.h"

#include "platform/ascii.h"
#include "platform/runtime_error.h"
#include "shared/whole_file.h"

#include <array>

namespace trevanti::editor {

std::string DoorBackupName(std::string_view base_name) {
    return std::string(base_name) + ".bak";
}

void FileError(int code, std::string_view name, const platform::CodePlace& where) {
    platform::runtime_error(code, std::string(name) + ": " + platform::error_words(code), where);
}

std::string ReadWholeFile(EditorContext& ctx, std::string_view name) {
    const platform::IoResult opened = ctx.fs.open(name, 0);
    if (!opened.ok()) FileError(opened.error, name);
    const int handle = static_cast<int>(opened.value);
    std::string bytes;
    std::array<char, 8192> chunk;
    for (;;) {
        // A read may bring fewer bytes than asked, so the loop goes on until one brings none:
        // 10000 bytes may come as 8192, then 1808, then 0.
        const platform::IoResult got = ctx.fs.read(handle, chunk.data(), chunk.size());
        if (!got.ok()) {
            // FileError does not return, so the handle is closed first.
            ctx.fs.close(handle);
            FileError(got.error, name);
        }
        if (got.value <= 0) break;
        bytes.append(chunk.data(), static_cast<std::size_t>(got.value));
    }
    ctx.fs.close(handle);
    return bytes;
}

void SaveWholeFile(EditorContext& ctx, std::string_view name, std::string_view bytes) {
    const int error = WriteWholeFile(ctx.fs, name, bytes);
    if (error != 0) FileError(error, name);
}

void CreateIfMissing(EditorContext& ctx, std::string_view name) {
    if (!ctx.fs.exists(name)) SaveWholeFile(ctx, name, "");
}

void BackupFile(EditorContext& ctx, std::string_view from, std::string_view to) {
    // The source is read in full before the copy is written, so an unreadable source leaves the
    // older backup alone.
    SaveWholeFile(ctx, to, ReadWholeFile(ctx, from));
}

bool SameFileName(std::string_view a, std::string_view b) {
    return platform::ascii_same_ignoring_case(a, b);
}

} // namespace trevanti::editor
