// The keys of the node's keyboard that act on the call: the function keys, the arrows, the Alt
// keys and the sysop's prepared answers.
#pragma once

#include "screen/keys.h"

#include <cstdint>

namespace trevanti::kit {

class Kit;

// Scan codes of the keys the console acts on.
namespace scan = screen::scan;

// An extended key of the node's keyboard (its scan code); the status area is drawn after it.
void sysop_key(Kit& kit, std::uint8_t scan_code);

} // namespace trevanti::kit
