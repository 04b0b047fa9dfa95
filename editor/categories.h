// What the door editing shares with the category editing.
#pragma once

#include "editor/editor.h"
#include "shared/records.h"

#include <string>
#include <vector>

namespace trevanti::editor {

// A door-file name for a new category from the time of day. A name that a category already
// uses, or whose door file exists, moves on to the next second's until one is free, so two
// categories never share a door file.
std::string NewDoorFileName(EditorContext& ctx, const std::vector<CategoryRecord>& categories);

// The records of CATEGORY.DAT, none when it is missing.
std::vector<CategoryRecord> ReadCategories(EditorContext& ctx);

// The names of records, in file order, for a pick list.
template <class Record> std::vector<std::string> Names(const std::vector<Record>& records) {
    std::vector<std::string> names;
    names.reserve(records.size());
    for (const Record& r : records) names.push_back(r.Name.str());
    return names;
}

} // namespace trevanti::editor
