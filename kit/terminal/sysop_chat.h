// The chat between the sysop at the node's keyboard and the caller.
#pragma once

namespace trevanti::kit {

class Kit;

void sysop_chat(Kit& kit);

} // namespace trevanti::kit
