// Category and door records from their few fields of interest, the rest as a new record has
// them (switches "N", not deleted): for the sample BBS and the tests alike.
#pragma once

#include "shared/records.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace trevanti {

inline CategoryRecord MakeCategoryRecord(std::string_view name, std::string_view door_file,
                                         int level, bool show_to_lower = false) {
    CategoryRecord r;
    r.Name = name;
    r.DoorFile = door_file;
    r.AccessLevel = static_cast<std::int16_t>(level);
    r.ShowToLower = show_to_lower ? "Y" : "N";
    r.Deleted = "N";
    return r;
}

// info_kind "" asks for no door information file.
inline DoorRecord MakeDoorRecord(std::string_view name, std::string_view description, int level,
                                 const std::vector<std::string>& commands,
                                 std::string_view info_kind, std::string_view info_path) {
    DoorRecord r;
    r.Name = name;
    r.Description = description;
    r.DoorSecurity = static_cast<std::int16_t>(level);
    r.UseWatchdog = "N";
    r.LockPort = "N";
    for (std::size_t i = 0; i < commands.size() && i < DoorRecord::COMMAND_LINE_COUNT; ++i)
        r.CommandLines[i] = commands[i];
    r.InfoFileKind = info_kind;
    r.InfoFilePath = info_path;
    r.Deleted = "N";
    return r;
}

} // namespace trevanti
