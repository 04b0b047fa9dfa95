#include "toolkit/prompts.h"

#include "toolkit/field.h"
#include "toolkit/keys.h"

#include <algorithm>

namespace trevanti::toolkit {

namespace {

// Writes the prompt and returns the field that follows it.
FieldSpec prompt_field(Screen& screen, int x, int y, std::string_view prompt, char kind, int width,
                       const PromptColours& colours) {
    screen.write(x, y, prompt, colours.prompt.fg, colours.prompt.bg);
    FieldSpec spec;
    spec.x = x + static_cast<int>(prompt.size());
    spec.y = y;
    spec.picture = picture(kind, width);
    return spec;
}

// Edits until Enter or Esc; other keys that do not edit are ignored.
int edit_line(Screen& screen, FieldEditor& editor, const PromptColours& colours) {
    for (;;) {
        const int key = edit_field(screen, editor, colours.field);
        if (key == KEY_ENTER || key == KEY_ESC) return key;
    }
}

} // namespace

int prompt_text(Screen& screen, int x, int y, std::string_view prompt, std::string& value,
                int width, bool upper, const PromptColours& colours) {
    const FieldSpec spec = prompt_field(screen, x, y, prompt, upper ? '!' : '*', width, colours);
    FieldEditor editor(spec, value);
    editor.to_end();
    const int key = edit_line(screen, editor, colours);
    if (key == KEY_ENTER) value = editor.text();
    draw_field(screen, spec, key == KEY_ENTER ? editor.text() : value, colours.field, false);
    return key;
}

int prompt_number(Screen& screen, int x, int y, std::string_view prompt, int& value, int width,
                  int min, int max, const PromptColours& colours, char kind) {
    FieldSpec spec = prompt_field(screen, x, y, prompt, kind, width, colours);
    spec.kind = FieldKind::Number;
    spec.min = min;
    spec.max = max;
    spec.erase_first = true;
    for (;;) {
        FieldEditor editor(spec, std::to_string(value));
        editor.to_end();
        const int key = edit_line(screen, editor, colours);
        if (key == KEY_ESC) {
            draw_field(screen, spec, std::to_string(value), colours.field, false);
            return key;
        }
        std::string_view typed = editor.text();
        while (!typed.empty() && typed.back() == ' ') typed.remove_suffix(1);
        if (typed.empty()) {
            draw_field(screen, spec, std::to_string(value), colours.field, false);
            return key;
        }
        int number = 0;
        const NumberCheck check = check_number(spec, typed, number);
        if (check == NumberCheck::Ok) {
            value = number;
            draw_field(screen, spec, std::to_string(value), colours.field, false);
            return key;
        }
        editor.draw(screen, colours.field);
        show_message(screen, y + 1, number_message(PROMPT_NUMBER_MESSAGES, check, spec),
                     colours.message);
    }
}

int prompt_yes_no(Screen& screen, int x, int y, std::string_view prompt, bool& answer,
                  const PromptColours& colours) {
    const FieldSpec spec = prompt_field(screen, x, y, prompt, '!', 1, colours);
    for (;;) {
        draw_field(screen, spec, answer ? "Y" : "N", colours.field, true);
        screen.place_cursor(spec.x, spec.y);
        const int key = screen.read_key();
        if (key == 'Y' || key == 'y' || key == 'N' || key == 'n') answer = key == 'Y' || key == 'y';
        if (key == 'Y' || key == 'y' || key == 'N' || key == 'n' || key == KEY_ENTER ||
            key == KEY_ESC) {
            draw_field(screen, spec, answer ? "Y" : "N", colours.field, false);
            return key;
        }
    }
}

std::size_t yes_no_room(int x) {
    // The question, the answer field, a blank and the right border end at the last column.
    return static_cast<std::size_t>(std::max(1, SCREEN_COLUMNS - x - 3));
}

bool ask_yes_no(Screen& screen, int x, int y, std::string_view question, bool default_answer,
                const PromptColours& colours) {
    question = question.substr(0, std::min(question.size(), yes_no_room(x)));
    const int right = x + static_cast<int>(question.size()) + 3;
    screen.box(x, y, right, y + 2, BorderStyle::SingleLine, colours.prompt.fg, colours.prompt.bg);
    bool answer = default_answer;
    const int key = prompt_yes_no(screen, x + 1, y + 1, question, answer, colours);
    return key != KEY_ESC && answer;
}

} // namespace trevanti::toolkit
