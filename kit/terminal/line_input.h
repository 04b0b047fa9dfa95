// The caller's typed lines: editing a line as it is typed, and the answers to prompts.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace trevanti::kit {

class Kit;

// Edits line (its contents shown and kept) up to max characters.
void read_line(Kit& kit, std::string& line, std::size_t max, bool echo);
// Reads a new line (line starts empty) up to max characters, with echo.
void read_text(Kit& kit, std::string& line, std::size_t max);
// Reads a line of its own, upper-cased, into command_line (" NS" at its end: no pauses).
void read_command_line(Kit& kit);
// Shows the prompt and its hint, reads the answer into command_line and translates its first
// word through PROXMORE.
void prompted_input(Kit& kit, std::string_view prompt, std::string_view hint);
// Makes the next read_line show its prompt again.
void force_redisplay(Kit& kit);

// Characters the host refuses from callers unless it passes all characters.
bool refused_by_filter(std::uint8_t c);

} // namespace trevanti::kit
