// One-line prompts (a text, a number in a range, Yes or No) and the Yes/No question in a box.
// Each writes its prompt and puts the answer field right after it.
#pragma once

#include "toolkit/colour_schemes.h"
#include "toolkit/screen.h"

#include <string>
#include <string_view>

namespace trevanti::toolkit {

// Shows value in a field of width after the prompt at (x, y), the cursor after it. Enter
// takes the field's text into value; Esc leaves value as it was. upper turns letters to
// upper case as they are typed. Returns the last key (KEY_ESC or KEY_ENTER).
int prompt_text(Screen& screen, int x, int y, std::string_view prompt, std::string& value,
                int width, bool upper, const PromptColours& colours = PROMPT_COLOURS);

// As prompt_text for a whole number in min to max: the first key typed (or Del) erases the
// shown value; an empty field keeps it; a value that is no number or lies outside the range
// is refused with its message centred on the row below, and the prompt is asked again.
// kind is the field's picture character: '#' takes only the characters of a number, '*'
// any character (letters then get the "not a number" message).
int prompt_number(Screen& screen, int x, int y, std::string_view prompt, int& value, int width,
                  int min, int max, const PromptColours& colours = PROMPT_COLOURS, char kind = '#');

// A one-character field showing the answer: Y or N (either case) answers at once, Enter
// takes the answer shown, Esc leaves it unchanged; other keys are refused. Returns the last
// key (KEY_ESC, KEY_ENTER, or the letter typed).
int prompt_yes_no(Screen& screen, int x, int y, std::string_view prompt, bool& answer,
                  const PromptColours& colours = PROMPT_COLOURS);

// The Yes/No question in a single-line box with its top-left corner at (x, y): the question
// on the next row from the next column, cut where the box would leave the screen. Esc counts
// as No. Returns the answer.
// The longest question that ask_yes_no shows whole in a box at column x.
std::size_t yes_no_room(int x);

bool ask_yes_no(Screen& screen, int x, int y, std::string_view question, bool default_answer,
                const PromptColours& colours = PROMPT_COLOURS);

} // namespace trevanti::toolkit
