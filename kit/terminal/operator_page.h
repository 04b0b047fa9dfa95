// The caller's page of the sysop: the bells on the node's console until the sysop answers.
#pragma once

namespace trevanti::kit {

class Kit;

// The caller's page (the menu has asked for the reason).
void operator_page(Kit& kit);

} // namespace trevanti::kit
