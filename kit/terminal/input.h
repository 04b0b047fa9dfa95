// What the caller types: keys, edited lines, stacked commands and the prompts that stop
// output after a screenful.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace trevanti::kit {

class Kit;

std::uint8_t get_key(Kit& kit);
// One key from the node's keyboard: an extended key goes to the sysop's console and, like
// the byte 227 or no key at all, is KEY_NONE for the caller.
std::uint8_t read_node_key(Kit& kit);
// Edits line (its contents shown and kept) up to max characters.
void read_line(Kit& kit, std::string& line, std::size_t max, bool echo);
void read_text(Kit& kit, std::string& line, std::size_t max);
void read_command_line(Kit& kit);
void prompted_input(Kit& kit, std::string_view prompt, std::string_view hint);
std::string split_word(std::string& line);
void next_command(Kit& kit);
void push_back_command(Kit& kit);
void translate_command(Kit& kit, std::string_view table);
bool page_check(Kit& kit);
void wait_enter(Kit& kit);
void pause_if_needed(Kit& kit);
void check_carrier(Kit& kit);
void force_redisplay(Kit& kit);
// Character i (from 0) of the command word; 0 past its end.
char command_char(const Kit& kit, std::size_t i);

// Characters the host refuses from callers unless it passes all characters.
bool refused_by_filter(std::uint8_t c);

} // namespace trevanti::kit
