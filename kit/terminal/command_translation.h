// The command translation tables (PROXMORE and its language variants): a command word typed by
// the caller replaced by the table's entry for it.
#pragma once

#include <string_view>

namespace trevanti::kit {

class Kit;

// Takes the next command and replaces it by its entry in the translation table, if any.
void translate_command(Kit& kit, std::string_view table);

} // namespace trevanti::kit
