// One data-entry field: its picture, its editing keys, its display and, for a number field,
// the check of its value. Forms and one-line prompts are built of these.
#pragma once

#include "toolkit/colour_schemes.h"
#include "toolkit/screen.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace trevanti::toolkit {

// Shown in the positions of a field that hold no character: a small centred dot.
inline constexpr char FIELD_FILL = '\xFA';

enum class FieldKind { Text, Number };

struct FieldSpec {
    int x = 1;
    int y = 1;
    // One character per position, its length the field's width: '*' any character, '!' any
    // character turned to upper case, '#' a character of a number (digit, minus, point, E).
    std::string picture;
    FieldKind kind = FieldKind::Text;
    int min = 0; // a number field's range
    int max = 0;
    bool right_justify = false; // a number field's value shown at the right end
    bool erase_first = false;   // the old value goes at the first character typed (or Del)

    int width() const { return static_cast<int>(picture.size()); }
};

// A picture of n positions of one kind.
inline std::string picture(char kind, int n) {
    return std::string(static_cast<std::size_t>(n), kind);
}

// The character the picture takes at a position, or -1 when it refuses it.
int picture_accepts(char position, std::uint8_t c);

enum class NumberCheck { Ok, NotANumber, OutOfRange };

// A whole number with an optional sign and blanks around it, within the field's range.
NumberCheck check_number(const FieldSpec& spec, std::string_view text, int& value);

// The texts of a number field's two refusals.
struct NumberMessages {
    const char* invalid;
    const char* range_head; // followed by min, " to ", max and the tail
    const char* range_tail;
};

inline constexpr NumberMessages FORM_NUMBER_MESSAGES = {
    "Invalid number - press any key ... and make correction!", "Error value must be in the range ",
    " - press any key & correct"};
inline constexpr NumberMessages PROMPT_NUMBER_MESSAGES = {
    "Invalid number - press any key to resume", "Error value must be in the range ",
    " - press any key to resume"};

std::string number_message(const NumberMessages& texts, NumberCheck check, const FieldSpec& spec);

// Shows text centred on row y until a key is pressed, then puts the row back. Returns the key.
int show_message(Screen& screen, int y, std::string_view text, ColourPair colours);

// Draws a field's value: from the left while it is edited, else right-justified if the field
// says so; empty positions show FIELD_FILL.
void draw_field(Screen& screen, const FieldSpec& spec, std::string_view text, ColourPair colours,
                bool editing);

// The editing of one field while the cursor is in it.
class FieldEditor {
  public:
    FieldEditor(const FieldSpec& spec, std::string_view text);

    // Takes an editing key (characters, Backspace, Del, Left, Right, Home, End, Ins);
    // false for any other key.
    bool handle(int key);
    const std::string& text() const { return text_; }
    // A character, Backspace or Del was typed since the text was set.
    bool edited() const { return edited_; }
    void set_text(std::string_view text);
    // The cursor goes after the text.
    void to_end();
    int cursor() const { return cursor_; }
    void draw(Screen& screen, ColourPair colours) const;

  private:
    void type(std::uint8_t c);

    const FieldSpec& spec_;
    std::string text_;
    int cursor_ = 0;
    bool first_key_ = true;
    bool edited_ = false;
    bool insert_ = false; // typing overwrites; Ins switches to inserting
};

// Edits the field on the screen until a key that is not an editing key comes, and returns
// that key; text holds the field's text then.
int edit_field(Screen& screen, FieldEditor& editor, ColourPair colours);

} // namespace trevanti::toolkit
