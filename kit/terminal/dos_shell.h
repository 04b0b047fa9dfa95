// The sysop's DOS shell (F5): the command processor on the node's terminal while the call waits.
#pragma once

namespace trevanti::kit {

class Kit;

void dos_shell(Kit& kit);

} // namespace trevanti::kit
