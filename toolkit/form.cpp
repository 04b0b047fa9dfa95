/*
 * Runs a form of linked fields, numbered from 1. Each slot keeps the whole value it was given and
 * the shown text, cut to the field's width. run gives the current field an editor, lets accept
 * check and store the result, and follows the field's links until F10, or Esc where allowed, ends
 * the form. Afterwards text and number read the values back.
 */
#include "toolkit/form.h"

#include "toolkit/keys.h"

#include <charconv>

namespace trevanti::toolkit {

Form::Form(int count, const FormColours& colours)
    : fields_(static_cast<std::size_t>(count)), colours_(colours) {}

// A value may be set before or after its field is placed; the shown part is cut here once the
// width is known.
void Form::add_field(int n, const FieldLinks& links, const FieldSpec& spec) {
    Slot& s = slot(n);
    s.links = links;
    s.spec = spec;
    s.placed = true;
    s.shown = s.value.substr(0, static_cast<std::size_t>(spec.width()));
}

// Joins the fields in a ring: of three, field 1 goes back to 3 and on to 2. Call it after
// add_field, which would replace the links again.
void Form::link_in_order() {
    const int count = static_cast<int>(fields_.size());
    for (int n = 1; n <= count; ++n) {
        const int previous = n == 1 ? count : n - 1;
        const int next = n == count ? 1 : n + 1;
        slot(n).links = FieldLinks{previous, next, previous, next};
    }
}

void Form::set_text(int n, std::string_view text) {
    Slot& s = slot(n);
    s.value = std::string(text);
    s.edited = false;
    s.shown = s.placed ? s.value.substr(0, static_cast<std::size_t>(s.spec.width())) : s.value;
}

void Form::set_number(int n, int value) {
    set_text(n, std::to_string(value));
}

// A 12-character value in a field of 8 comes back whole if its 8 shown characters are unchanged;
// otherwise only the shown text is returned.
std::string Form::text(int n) const {
    const Slot& s = slot(n);
    // A typing slip put right again does not cut a long value to the field.
    if (s.shown == s.value.substr(0, static_cast<std::size_t>(s.spec.width()))) return s.value;
    return s.shown;
}

// An edited field is read by the same check that accepted it, so blanks and a plus are understood.
// Text that is no number gives 0.
int Form::number(int n) const {
    const Slot& s = slot(n);
    int value = 0;
    if (s.edited)
        check_number(s.spec, s.shown, value);
    else
        std::from_chars(s.value.data(), s.value.data() + s.value.size(), value);
    return value;
}

void Form::draw_all(Screen& screen) const {
    for (const Slot& s : fields_)
        if (s.placed) draw_field(screen, s.spec, s.shown, colours_.field, false);
}

namespace {

// The field a key leads to, 0 when it is no moving key or the field has no such neighbour.
int target(const FieldLinks& links, int key) {
    switch (key) {
    case KEY_UP:
        return links.up;
    case KEY_DOWN:
        return links.down;
    case KEY_SHIFT_TAB:
        return links.back;
    case KEY_TAB:
    case KEY_ENTER:
        return links.next;
    default:
        return 0;
    }
}

} // namespace

bool Form::accept(Screen& screen, Slot& s, FieldEditor& editor) {
    if (s.spec.kind == FieldKind::Number) {
        int value = 0;
        const NumberCheck check = check_number(s.spec, editor.text(), value);
        if (check != NumberCheck::Ok) {
            editor.draw(screen, colours_.editing);
            const int key =
                show_message(screen, message_row_,
                             number_message(FORM_NUMBER_MESSAGES, check, s.spec), colours_.message);
            // Esc at the message brings back the last accepted text; after any other key the
            // refused text stays for correction.
            if (key == KEY_ESC) editor.set_text(s.shown);
            return false;
        }
    }
    if (editor.edited()) s.edited = true;
    s.shown = editor.text();
    return true;
}

int Form::run(Screen& screen, int start) {
    draw_all(screen);
    int n = start;
    for (;;) {
        Slot& s = slot(n);
        // A new editor for each visit, so erase_first applies again whenever the field is entered.
        FieldEditor editor(s.spec, s.shown);
        int to = 0;
        int key = 0;
        do {
            key = edit_field(screen, editor, colours_.editing);
            if (key == KEY_ESC && esc_allowed_) {
                // What was typed in this field is dropped, as only accept writes to the slot.
                // Fields accepted earlier keep their new values.
                draw_field(screen, s.spec, s.shown, colours_.field, false);
                return KEY_ESC;
            }
            to = target(s.links, key);
        } while ((key != KEY_F10 && to == 0) || !accept(screen, s, editor));
        draw_field(screen, s.spec, s.shown, colours_.field, false);
        if (key == KEY_F10) return KEY_F10;
        n = to;
    }
}

} // namespace trevanti::toolkit
