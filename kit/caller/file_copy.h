// Copying and moving whole files through the DOS layer.
#pragma once

#include <string_view>

namespace trevanti::kit {

class Kit;

// A failed copy leaves no target behind and says so; true when the copy is complete.
bool copy_file(Kit& kit, std::string_view source, std::string_view target);
// Renames, or copies and deletes when the rename fails (keeping the source when the copy
// fails); the moved file gets today's date.
void move_file(Kit& kit, std::string_view source, std::string_view target);

} // namespace trevanti::kit
