// Stacked commands: the words of the command line, taken one at a time and put back.
#pragma once

#include <cstddef>
#include <string>

namespace trevanti::kit {

class Kit;

// Takes the first word off line (up to a blank, ";" or ","), at most 128 characters.
std::string split_word(std::string& line);
// Takes the next stacked command from command_line into command_word and command_value.
void next_command(Kit& kit);
// Puts command_word back in front of command_line.
void push_back_command(Kit& kit);
// Character i (from 0) of the command word; 0 past its end.
char command_char(const Kit& kit, std::size_t i);

} // namespace trevanti::kit
