// How a call begins: the kit's set-up at program load and the call's set-up from the host's
// files.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace trevanti::kit {

class Kit;

// Program load: arguments, defaults and the host file names.
void prepare_kit(Kit& kit, const std::vector<std::string>& args);
// Loads the host files (or sets up a local call), opens the caller's side and applies the
// event rule. The failures end the program with exit code 99.
void start_call(Kit& kit, const std::vector<std::string>& args);
void read_kit_config(Kit& kit);
void start_local_call(Kit& kit);

} // namespace trevanti::kit
