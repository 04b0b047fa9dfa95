/*
 * Edits, draws and checks a single field. FieldEditor holds the text, the cursor and the typing
 * state; edit_field draws it, reads a key and passes it to handle until a key comes that is not
 * for editing, which it returns for the caller to act on. The picture filters characters as they
 * are typed, while a number's form and range are checked by check_number only when the caller
 * asks.
 */
#include "toolkit/field.h"

#include "platform/ascii.h"
#include "toolkit/keys.h"

#include <algorithm>
#include <charconv>

namespace trevanti::toolkit {

namespace {

bool is_blank(char c) {
    return c == ' ' || c == FIELD_FILL;
}

} // namespace

// The result may differ from what was typed: 'a' gives 'A' under '!', and 'e' gives 'E' under '#'.
// It is an int so that -1 stays apart from every character code.
int picture_accepts(char position, std::uint8_t c) {
    if (c < 32 || c == 127) return -1;
    switch (position) {
    case '!':
        return static_cast<std::uint8_t>(platform::ascii_upper(static_cast<char>(c)));
    case '#':
        if ((c >= '0' && c <= '9') || c == '-' || c == '.') return c;
        if (c == 'E' || c == 'e') return 'E';
        return -1;
    default:
        return c;
    }
}

// Writes value only when the result is Ok, so a caller's earlier value outlasts a refusal.
NumberCheck check_number(const FieldSpec& spec, std::string_view text, int& value) {
    while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
    // from_chars takes a minus but not a plus.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    long long v = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, v);
    // In "5-5" the parse stops at the minus, short of the end, so it is no number. Too many digits
    // are still read to the end and go on to the range check. Empty text needs its own test, as
    // there the parse stops at the end at once.
    if (text.empty() || ptr != end) return NumberCheck::NotANumber;
    if (ec == std::errc::result_out_of_range || v < spec.min || v > spec.max)
        return NumberCheck::OutOfRange;
    // Lies between min and max, both int, so the cast loses nothing.
    value = static_cast<int>(v);
    return NumberCheck::Ok;
}

std::string number_message(const NumberMessages& texts, NumberCheck check, const FieldSpec& spec) {
    if (check == NumberCheck::NotANumber) return texts.invalid;
    return std::string(texts.range_head) + std::to_string(spec.min) + " to " +
           std::to_string(spec.max) + texts.range_tail;
}

int show_message(Screen& screen, int y, std::string_view text, ColourPair colours) {
    const screen::Framebuffer before = screen.save();
    screen.write_centred(y, text, colours.fg, colours.bg);
    screen.hide_cursor(); // nothing is typed while the message waits
    const int key = screen.read_key();
    screen.restore(before); // the cursor back where the field had it
    return key;
}

void draw_field(Screen& screen, const FieldSpec& spec, std::string_view text, ColourPair colours,
                bool editing) {
    const int width = spec.width();
    std::string shown(static_cast<std::size_t>(width), FIELD_FILL);
    // Text longer than the field would make the replace below lengthen the row and write over what
    // stands beside it.
    text = text.substr(0, static_cast<std::size_t>(width));
    // With width 5, " 42 " is drawn as three dots and 42. While editing, the text stays at the
    // left so that the cursor index matches the column.
    if (spec.right_justify && !editing) {
        while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
        while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
        shown.replace(shown.size() - text.size(), text.size(), text);
    } else {
        shown.replace(0, text.size(), text);
    }
    screen.write(spec.x, spec.y, shown, colours.fg, colours.bg);
}

// Keeps a reference to spec, which must outlive the editor.
FieldEditor::FieldEditor(const FieldSpec& spec, std::string_view text) : spec_(spec) {
    set_text(text);
    first_key_ = true;
}

// Leaves first_key_ and insert_ alone: text put back in the middle of editing is not erased by the
// next character.
void FieldEditor::set_text(std::string_view text) {
    text_ = std::string(text.substr(0, static_cast<std::size_t>(spec_.width())));
    edited_ = false;
    if (spec_.right_justify) {
        while (!text_.empty() && text_.front() == ' ') text_.erase(0, 1);
        while (!text_.empty() && text_.back() == ' ') text_.pop_back();
    }
    // A right-justified value is continued at its end, any other text is edited from its start.
    cursor_ = static_cast<int>(text_.size());
    if (!spec_.right_justify) cursor_ = 0;
}

void FieldEditor::to_end() {
    cursor_ = std::min(static_cast<int>(text_.size()), spec_.width() - 1);
}

void FieldEditor::type(std::uint8_t c) {
    const int width = spec_.width();
    // A one-position field (a switch) takes each character typed in its place.
    if (cursor_ >= width && width == 1 && !insert_) cursor_ = 0;
    // After the last position has been typed the cursor equals the width, and further characters
    // are dropped.
    if (cursor_ >= width) return;
    const int accepted = picture_accepts(spec_.picture[static_cast<std::size_t>(cursor_)], c);
    if (accepted < 0) return;
    const char ch = static_cast<char>(accepted);
    const auto at = static_cast<std::size_t>(cursor_);
    if (at >= text_.size()) {
        text_.append(at - text_.size(), ' ');
        text_ += ch;
    } else if (insert_) {
        // A full field refuses an insertion rather than push its last character out.
        if (static_cast<int>(text_.size()) >= width) return;
        text_.insert(at, 1, ch);
    } else {
        text_[at] = ch;
    }
    ++cursor_;
}

bool FieldEditor::handle(int key) {
    const bool first = first_key_;
    first_key_ = false;
    const int length = static_cast<int>(text_.size());
    if (key >= 32 && key < 127) {
        edited_ = true;
        // The clearing comes before type, so that the new character is tested against the first
        // position of the picture.
        if (first && spec_.erase_first) {
            text_.clear();
            cursor_ = 0;
        }
        type(static_cast<std::uint8_t>(key));
        return true;
    }
    switch (key) {
    case KEY_BACKSPACE:
        edited_ = true;
        // The cursor steps back first and the character it then stands on goes.
        if (cursor_ > 0 && cursor_ <= length)
            text_.erase(static_cast<std::size_t>(--cursor_), 1);
        else if (cursor_ > 0)
            --cursor_;
        return true;
    case KEY_DEL:
        edited_ = true;
        if (first && spec_.erase_first) {
            text_.clear();
            cursor_ = 0;
        } else if (cursor_ < length) {
            text_.erase(static_cast<std::size_t>(cursor_), 1);
        } else if (cursor_ == spec_.width() && length == cursor_) {
            // Past the end of a full field the cursor shows on its last character.
            text_.pop_back();
            --cursor_;
        }
        return true;
    case KEY_LEFT:
        if (cursor_ > 0) --cursor_;
        return true;
    case KEY_RIGHT:
        // The cursor may stand just after the text, but in a full field Right stops on the last
        // character.
        if (cursor_ < std::min(length, spec_.width() - 1)) ++cursor_;
        return true;
    case KEY_HOME:
        cursor_ = 0;
        return true;
    case KEY_END:
        cursor_ = std::min(length, spec_.width() - 1);
        return true;
    case KEY_INS:
        insert_ = !insert_;
        return true;
    default:
        // A key not taken does not count as the first, so erase_first still holds for the next
        // one. Any editing key uses it up: after Left, a character changes the old value instead
        // of replacing it.
        first_key_ = first;
        return false;
    }
}

void FieldEditor::draw(Screen& screen, ColourPair colours) const {
    draw_field(screen, spec_, text_, colours, true);
    // After typing into the last position the cursor is one past the field; it is shown on the
    // last column instead.
    screen.place_cursor(spec_.x + std::min(cursor_, spec_.width() - 1), spec_.y);
}

int edit_field(Screen& screen, FieldEditor& editor, ColourPair colours) {
    for (;;) {
        editor.draw(screen, colours);
        const int key = screen.read_key();
        if (!editor.handle(key)) return key;
    }
}

} // namespace trevanti::toolkit
