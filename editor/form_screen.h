// The editor's form screens as data: a box, a title, labels, the help line, and the fields
// with their places and pictures.
#pragma once

#include "editor/editor.h"
#include "toolkit/colours.h"
#include "toolkit/form.h"

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace trevanti::editor {

struct Label {
    int x;
    int y;
    const char* text;
};

struct FormLayout {
    int x1, y1, x2, y2; // the double-line box
    int title_x, title_y;
    std::span<const Label> labels;
    int help_y; // row of "Enter data and press F10 to complete input"
};

enum class Picture { Text, Upper, Level };

struct FieldPlace {
    int x;
    int y;
    int width;
    Picture picture;
};

// Clears the screen and draws the layout in the colours of the display kind, which it
// returns.
const toolkit::FormColours& DrawFormScreen(toolkit::Screen& screen, const FormLayout& layout,
                                           std::string_view title);

// The fields in table order, each linked to the next and the previous (round the ends), Esc
// allowed. A level is a whole number 0 to 255, right-justified, erased at the first key.
toolkit::Form MakeForm(const toolkit::FormColours& colours, std::span<const FieldPlace> fields);

// Clears the screen, sounds the signal, writes the message and waits for a key.
void ShowNotice(EditorContext& ctx, std::string_view message);

// Refuses to add a 256th entry to a file.
void RefuseFullFile(EditorContext& ctx, std::string_view what);

// The pack screen under the editor's title line: each record's number as it is looked at,
// then how many were marked deleted (exactly "Y"). Returns the records that stay.
template <class Record>
std::vector<Record> PackRecords(toolkit::Screen& screen, std::string_view heading,
                                const std::vector<Record>& records) {
    screen.clear();
    screen.write(5, 5, TITLE_LINE, 15, 0);
    screen.write(5, 6, heading, 15, 0);
    screen.write(5, 8, "Packing ... ", 3, 0);
    screen.write(7, 10, "Record Number: ", 12, 0);
    std::vector<Record> kept;
    int deleted = 0;
    for (std::size_t i = 0; i < records.size(); ++i) {
        screen.write(22, 10, std::to_string(i + 1), 14, 0);
        if (records[i].IsDeleted())
            ++deleted;
        else
            kept.push_back(records[i]);
    }
    screen.write(7, 11, "Total Deleted Records: ", 12, 0);
    screen.write(30, 11, std::to_string(deleted), 14, 0);
    return kept;
}

} // namespace trevanti::editor
