// The wait for a key: the caller's line and the node's keyboard, watched with the carrier, the
// time limit and the keyboard time-out.
#pragma once

#include <cstdint>

namespace trevanti::kit {

class Kit;

// Waits for the next key from the caller or the node's keyboard, watching the carrier, the
// time limit and the keyboard time-out; KEY_CARRIER_LOST once the call has ended.
std::uint8_t get_key(Kit& kit);
// One key from the node's keyboard: an extended key goes to the sysop's console and, like
// the byte 227 or no key at all, is KEY_NONE for the caller.
std::uint8_t read_node_key(Kit& kit);
// Ends the call when the carrier is gone for a second ("Carrier Lost ..." once).
void check_carrier(Kit& kit);

} // namespace trevanti::kit
