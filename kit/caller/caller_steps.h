// The caller side's part in putting the kit together.
#pragma once

namespace trevanti::kit {

class Kit;

// Fills the kit's table of caller steps, through which the terminal side asks the caller side.
void connect_caller(Kit& kit);

} // namespace trevanti::kit
