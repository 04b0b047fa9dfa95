// The editor's file work: whole files read and written (a node running the menu reads the old
// file or the new one, never half of each), backups, and the records in them. Every failure
// stops the editor with the run-time error report naming the file.
#pragma once

#include "editor/editor.h"
#include "platform/runtime_error.h"
#include "shared/records.h"

#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace trevanti::editor {

inline constexpr const char* CATEGORY_FILE = "CATEGORY.DAT";
inline constexpr const char* CATEGORY_BACKUP = "CATEGORY.BAK";
// The menu program counts entries in eight bits.
inline constexpr std::size_t MAX_MENU_ENTRIES = 255;

// A category's door file's backup (the door file is DoorFileName, shared/records.h).
std::string DoorBackupName(std::string_view base_name);

// Stops the editor with the run-time error report naming the file and what went wrong.
[[noreturn]] void FileError(int code, std::string_view name,
                            const platform::CodePlace& where = platform::CodePlace::here());

std::string ReadWholeFile(EditorContext& ctx, std::string_view name);
void SaveWholeFile(EditorContext& ctx, std::string_view name, std::string_view bytes);
// Creates the file empty when it does not exist.
void CreateIfMissing(EditorContext& ctx, std::string_view name);
// The copy of a file, replacing an older one.
void BackupFile(EditorContext& ctx, std::string_view from, std::string_view to);

template <class Record> std::vector<Record> DecodeRecords(std::string_view bytes) {
    std::vector<Record> records(bytes.size() / Record::SIZE);
    for (std::size_t i = 0; i < records.size(); ++i)
        records[i].decode(std::span<const std::uint8_t, Record::SIZE>(
            reinterpret_cast<const std::uint8_t*>(bytes.data()) + i * Record::SIZE, Record::SIZE));
    return records;
}

// The whole records of a file; a trailing part of a record is left out.
template <class Record> std::vector<Record> ReadRecords(EditorContext& ctx, std::string_view name) {
    return DecodeRecords<Record>(ReadWholeFile(ctx, name));
}

template <class Record>
void WriteRecords(EditorContext& ctx, std::string_view name, const std::vector<Record>& records) {
    std::string bytes;
    bytes.reserve(records.size() * Record::SIZE);
    for (const Record& r : records) bytes += RecordBytes(r);
    SaveWholeFile(ctx, name, bytes);
}

// File names compare as DOS compares them, without regard to case.
bool SameFileName(std::string_view a, std::string_view b);

// Sorts by Name, byte order, with the editor's passes (halving gaps until a pass swaps
// nothing); progress is told each comparison's first position.
template <class Record, class Progress>
void SortByName(std::vector<Record>& records, Progress progress) {
    const std::size_t n = records.size();
    std::size_t gap = n;
    bool swapped = false;
    do {
        swapped = false;
        gap = (gap + 1) / 2;
        for (std::size_t i = 1; i + gap <= n; ++i) {
            progress(static_cast<int>(i));
            Record& a = records[i - 1];
            Record& b = records[i - 1 + gap];
            if (a.Name.view() > b.Name.view()) {
                std::swap(a, b);
                swapped = true;
            }
        }
    } while (swapped || gap > 1);
}

} // namespace trevanti::editor
