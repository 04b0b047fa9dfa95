// A data-entry form: numbered fields placed on the screen, each naming its neighbours for
// Up, Down, Shift-Tab and Tab/Enter. It ends on F10 (once the field in hand is accepted)
// or, when allowed, on Esc.
#pragma once

#include "toolkit/colour_schemes.h"
#include "toolkit/field.h"
#include "toolkit/screen.h"

#include <string>
#include <string_view>
#include <vector>

namespace trevanti::toolkit {

struct FieldLinks {
    int up = 0;
    int down = 0;
    int back = 0; // Shift-Tab
    int next = 0; // Tab and Enter
};

class Form {
  public:
    // Room for fields 1 to count.
    Form(int count, const FormColours& colours);

    // Places field n with its neighbours.
    void add_field(int n, const FieldLinks& links, const FieldSpec& spec);
    // Links fields 1 to count in order, the last wrapping to the first, for all four keys.
    void link_in_order();
    void allow_esc(bool allowed) { esc_allowed_ = allowed; }
    // Row of the number messages (centred on it).
    void set_message_row(int y) { message_row_ = y; }

    void set_text(int n, std::string_view text);
    void set_number(int n, int value);
    // The field's value. A field that was not changed keeps its whole value, even one
    // longer than the field or, for a number, outside its range.
    std::string text(int n) const;
    int number(int n) const;

    // Runs the form from field start; returns the last key: KEY_ESC, else KEY_F10.
    int run(Screen& screen, int start = 1);

  private:
    struct Slot {
        FieldLinks links;
        FieldSpec spec;
        std::string value;   // as given
        std::string shown;   // as the field holds it
        bool edited = false; // shown was changed by typing
        bool placed = false;
    };
    Slot& slot(int n) { return fields_.at(static_cast<std::size_t>(n - 1)); }
    const Slot& slot(int n) const { return fields_.at(static_cast<std::size_t>(n - 1)); }
    void draw_all(Screen& screen) const;
    // The field's text is accepted, or its refusal shown; false when it stays.
    bool accept(Screen& screen, Slot& s, FieldEditor& editor);

    std::vector<Slot> fields_;
    FormColours colours_;
    bool esc_allowed_ = false;
    int message_row_ = 24;
};

} // namespace trevanti::toolkit
