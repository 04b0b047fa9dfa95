// The status area of the sysop's console: two rows at the bottom of the node's screen that show
// the call, the console's keys, the caller's areas or the caller's record.
#pragma once

#include <cstdint>
#include <string>

namespace trevanti::kit {

class Kit;

// Modes of the status area.
inline constexpr std::uint8_t STATUS_CALL = 0;
inline constexpr std::uint8_t STATUS_KEY_HELP = 1;
inline constexpr std::uint8_t STATUS_AREAS = 2;
inline constexpr std::uint8_t STATUS_CALLER = 3;

// At the end of the call's start-up: room for the status area, drawn in mode 0.
void status_init(Kit& kit);
void status_line(Kit& kit, std::uint8_t mode);
// The status area drawn again in the mode it shows.
void redraw_status(Kit& kit);
void status_clear(Kit& kit);
void set_activity(Kit& kit, char code);

// The 70 marks of the areas line from conference offset on: "M" for 0, the tens digit on
// multiples of 10 (the hundreds digit in the mark before), "." between, blank past highest.
std::string conference_marks(std::uint16_t offset, int highest);

} // namespace trevanti::kit
