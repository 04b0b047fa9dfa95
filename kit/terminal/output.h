// Everything shown to the caller: one write goes to the caller's terminal, the node's
// screen, the capture file and the printer, with the keyboard polled on the way.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace trevanti::kit {

class Kit;

// Writes up to 240 bytes as they are to every output; a pending Ctrl-K shows "^K" first.
void out_text(Kit& kit, std::string_view text);
// Writes one byte as out_text does.
void out_char(Kit& kit, char c);
// Ends the line (CR LF) and counts it for the page check; waits while the port's queue is full.
void out_newline(Kit& kit);
// Writes the text and ends the line.
void out_line(Kit& kit, std::string_view text);
// Writes the text with its macros and colour words expanded.
void out_macro_text(Kit& kit, std::string_view text);
// Writes the text with its macros expanded and ends the line.
void out_macro_line(Kit& kit, std::string_view text);
// Writes n blanks (n taken modulo 256).
void out_spaces(Kit& kit, int n);
// Writes one blank.
void out_space(Kit& kit);
// Rings the caller's bell (the node's only with the caller alarm on).
void out_bell(Kit& kit);
// Blanks the line written so far (ANSI: clear to its end; plain: blanks over it and extra more).
void erase_output_line(Kit& kit, int extra);
// Clears the caller's screen and the node's.
void clear_screen(Kit& kit);
// Clears from the cursor to the end of the line.
void clear_to_eol(Kit& kit);
// Sends the default colour (nothing to a caller without colour).
void send_default_colour(Kit& kit);
// Writes "(N used, M left) " or "(M left) " in its colours.
void time_left_piece(Kit& kit, bool with_used);
// The output abort of Ctrl-K: drops what is queued for the caller and what is typed ahead.
void abort_output(Kit& kit);
// Sends the text to the board's printer; a failing printer turns printing off.
void print_text(Kit& kit, std::string_view text);

} // namespace trevanti::kit
