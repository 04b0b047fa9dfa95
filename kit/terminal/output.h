// Everything shown to the caller: one write goes to the caller's terminal, the node's
// screen, the capture file and the printer, with the keyboard polled on the way.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace trevanti::kit {

class Kit;

void out_text(Kit& kit, std::string_view text);
void out_char(Kit& kit, char c);
void out_newline(Kit& kit);
void out_line(Kit& kit, std::string_view text);
void out_macro_text(Kit& kit, std::string_view text);
void out_macro_line(Kit& kit, std::string_view text);
void out_spaces(Kit& kit, int n);
void out_space(Kit& kit);
void out_bell(Kit& kit);
void erase_output_line(Kit& kit, int extra);
void clear_screen(Kit& kit);
void clear_to_eol(Kit& kit);
void send_default_colour(Kit& kit);
void time_left_piece(Kit& kit, bool with_used);
void abort_output(Kit& kit);
void print_text(Kit& kit, std::string_view text);

// Shows a text to the caller (optionally, in white) and logs it in the caller log.
void show_and_log(Kit& kit, std::string_view text, bool show);

} // namespace trevanti::kit
