/*
 * Turns form descriptions into a drawn screen and a toolkit form ready to run. RecordForm calls
 * DrawFormScreen first, then passes the colours it returns to MakeForm, so box, labels and fields
 * share one scheme. The notices clear the whole screen, so a caller must draw its own again
 * afterwards.
 */
#include "editor/form_screen.h"

#include "editor/data_files.h"
#include "toolkit/field.h"

namespace trevanti::editor {

const toolkit::FormColours& DrawFormScreen(toolkit::Screen& screen, const FormLayout& layout,
                                           std::string_view title, std::span<const Label> labels) {
    // RecordForm keeps the address of what is returned, so this must stay a reference to colours
    // that outlive the call, not a local copy.
    const toolkit::FormColours& colours = toolkit::form_colours(screen.colour());
    screen.clear();
    screen.box(layout.x1, layout.y1, layout.x2, layout.y2, toolkit::BorderStyle::DoubleLine,
               colours.border, colours.background);
    screen.write(layout.title_x, layout.title_y, title, 12, 0);
    for (const Label& label : labels)
        screen.write(label.x, label.y, label.text, colours.label, colours.background);
    screen.write(18, layout.help_y, "Enter data and press F10 to complete input", 3, 0);
    return colours;
}

toolkit::Form MakeForm(const toolkit::FormColours& colours, std::span<const FieldPlace> fields) {
    toolkit::Form form(static_cast<int>(fields.size()), colours);
    int n = 0;
    for (const FieldPlace& place : fields) {
        toolkit::FieldSpec spec;
        spec.x = place.x;
        spec.y = place.y;
        switch (place.picture) {
        case Picture::Text:
            spec.picture = toolkit::picture('*', place.width);
            break;
        case Picture::Upper:
            spec.picture = toolkit::picture('!', place.width);
            break;
        case Picture::Level:
            spec.picture = toolkit::picture('#', place.width);
            spec.kind = toolkit::FieldKind::Number;
            // Edits casts the number to the member's type with no check of its own, so the range
            // is set here.
            spec.min = 0;
            spec.max = 255;
            spec.right_justify = spec.erase_first = true;
            break;
        }
        // Numbers start at 1 and follow the span's order, as RecordForm's show and take calls
        // expect.
        form.add_field(++n, {}, spec);
    }
    form.link_in_order();
    form.allow_esc(true);
    return form;
}

void ShowNotice(EditorContext& ctx, std::string_view message) {
    ctx.screen.clear();
    ctx.screen.signal();
    ctx.screen.write(5, 2, message, 12, 0);
    ctx.screen.write(5, 4, "Press any key to continue: ", 1, 0);
    // The prompt starts at column 5 and is 27 characters long, so the cursor waits at 32, just
    // after it.
    ctx.screen.place_cursor(32, 4);
    ctx.screen.read_key();
}

void RefuseFullFile(EditorContext& ctx, std::string_view what) {
    ShowNotice(ctx, std::string(what) + " is full: the menu lists at most " +
                        std::to_string(MAX_MENU_ENTRIES) + " entries.");
}

} // namespace trevanti::editor
