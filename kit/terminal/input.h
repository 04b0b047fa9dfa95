// What the caller types: keys, edited lines, stacked commands and the prompts that stop
// output after a screenful.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace trevanti::kit {

class Kit;

// Waits for the next key from the caller or the node's keyboard, watching the carrier, the
// time limit and the keyboard time-out; KEY_CARRIER_LOST once the call has ended.
std::uint8_t get_key(Kit& kit);
// One key from the node's keyboard: an extended key goes to the sysop's console and, like
// the byte 227 or no key at all, is KEY_NONE for the caller.
std::uint8_t read_node_key(Kit& kit);
// Edits line (its contents shown and kept) up to max characters.
void read_line(Kit& kit, std::string& line, std::size_t max, bool echo);
// Reads a new line (line starts empty) up to max characters, with echo.
void read_text(Kit& kit, std::string& line, std::size_t max);
// Reads a line of its own, upper-cased, into command_line (" NS" at its end: no pauses).
void read_command_line(Kit& kit);
// Shows the prompt and its hint, reads the answer into command_line and translates its first
// word through PROXMORE.
void prompted_input(Kit& kit, std::string_view prompt, std::string_view hint);
// Takes the first word off line (up to a blank, ";" or ","), at most 128 characters.
std::string split_word(std::string& line);
// Takes the next stacked command from command_line into command_word and command_value.
void next_command(Kit& kit);
// Puts command_word back in front of command_line.
void push_back_command(Kit& kit);
// Takes the next command and replaces it by its entry in the translation table, if any.
void translate_command(Kit& kit, std::string_view table);
// After a screenful asks "More:"; true when output must stop (the answer, or the call ended).
bool page_check(Kit& kit);
// Asks "Press (Enter) to continue:" on a line of its own.
void wait_enter(Kit& kit);
// Asks for Enter when lines were shown since the last prompt, unless the caller is an expert.
void pause_if_needed(Kit& kit);
// Ends the call when the carrier is gone for a second ("Carrier Lost ..." once).
void check_carrier(Kit& kit);
// Makes the next read_line show its prompt again.
void force_redisplay(Kit& kit);
// Character i (from 0) of the command word; 0 past its end.
char command_char(const Kit& kit, std::size_t i);

// Characters the host refuses from callers unless it passes all characters.
bool refused_by_filter(std::uint8_t c);

} // namespace trevanti::kit
