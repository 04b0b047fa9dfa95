// The terminal side's part in putting the kit together.
#pragma once

namespace trevanti::kit {

class Kit;

// Fills the kit's table of terminal steps, through which the core and the caller side show
// text to the caller and read from the caller.
void connect_terminal(Kit& kit);

} // namespace trevanti::kit
