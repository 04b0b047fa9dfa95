// Colour words and PCBoard @X codes as ANSI colour sequences.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace trevanti::kit {

class Kit;

// ESC "[" p "m" when the caller takes ANSI colour, else empty; kept as current_colour.
std::string colour_sequence(Kit& kit, std::string_view parameters);
// colour_sequence of colour-table entry 0 to 8 (red 1 ... gray 8), cut to 20.
std::string colour_of(Kit& kit, int index);
// An "@X" code: "@X" and the two hex digits of background and foreground.
inline constexpr std::size_t PCB_CODE_LENGTH = 4;

// The sequence for an "@X" code of four characters.
std::string pcb_colour(Kit& kit, std::string_view code);
// Colour-table entry 0 from the host's default intensity and colour.
void set_default_colour(Kit& kit, std::string_view intensity, std::string_view colour);

} // namespace trevanti::kit
