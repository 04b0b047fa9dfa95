/*
 * Shows a boxed menu over the current screen and runs it until an entry is chosen or Esc is
 * accepted. menu_box derives the corners from the texts, and the drawing helpers work back from
 * those corners, so the margins in both places must agree. show_menu draws everything once, then
 * repaints just the two entries affected by a move. The caller's choice is written only when an
 * entry is chosen.
 */
#include "toolkit/pop_up_menu.h"

#include "toolkit/keys.h"

#include <algorithm>

namespace trevanti::toolkit {

namespace {

constexpr char POINTER = '\x10';
constexpr int HEAD_ROWS = 3; // two headings and a blank row

std::string entry_line(const MenuDescription& menu, std::size_t i) {
    return std::to_string(i + 1) + " " + menu.entries[i];
}

// The 2 allows for the pointer column and a blank after the text: "1 Print" has 7 characters and
// needs 9.
int content_width(const MenuDescription& menu) {
    std::size_t width = std::max(menu.heading1.size(), menu.heading2.size());
    for (std::size_t i = 0; i < menu.entries.size(); ++i)
        width = std::max(width, entry_line(menu, i).size() + 2);
    return static_cast<int>(width);
}

void draw_entry(Screen& screen, const MenuDescription& menu, const MenuColours& colours,
                const MenuBox& box, int index, bool highlighted) {
    const int y = box.y1 + 1 + HEAD_ROWS + index;
    const int width = box.x2 - box.x1 - 3;
    std::string line = entry_line(menu, static_cast<std::size_t>(index));
    line.resize(static_cast<std::size_t>(width - 1), ' ');
    const ColourPair& c = highlighted ? colours.highlight : colours.entry;
    // The pointer keeps the heading colours, so the highlight bar starts one column later; the
    // blank wipes an old pointer.
    screen.write(box.x1 + 2, y, highlighted ? std::string(1, POINTER) : " ", colours.heading.fg,
                 colours.heading.bg);
    screen.write(box.x1 + 3, y, line, c.fg, c.bg);
}

void write_heading(Screen& screen, const MenuBox& box, int y, const std::string& text,
                   const ColourPair& c) {
    const int inside = box.x2 - box.x1 - 1;
    // An odd column left over goes to the right: 5 characters in 22 columns get 8 before and 9
    // after.
    const int x = box.x1 + 1 + (inside - static_cast<int>(text.size())) / 2;
    screen.write(x, y, text, c.fg, c.bg);
}

} // namespace

MenuBox menu_box(const MenuDescription& menu) {
    const int width = content_width(menu) + 4;
    // Besides the entries and heading rows, the 3 covers two borders and a blank row below the
    // entries. Four entries make 10 rows, centred on rows 8 to 17.
    const int height = static_cast<int>(menu.entries.size()) + HEAD_ROWS + 3;
    const int x1 = menu.x > 0 ? menu.x : 1 + (SCREEN_COLUMNS - width) / 2;
    const int y1 = menu.y > 0 ? menu.y : 1 + (SCREEN_ROWS - height) / 2;
    return {x1, y1, x1 + width - 1, y1 + height - 1};
}

int show_menu(Screen& screen, const MenuDescription& menu, int& choice) {
    const int count = static_cast<int>(menu.entries.size());
    // An empty menu returns at once, even when Esc is not allowed, since there is nothing to
    // choose.
    if (count == 0) return MENU_ESC;
    const screen::Framebuffer covered = screen.save();
    const MenuColours& colours = menu_colours(screen.colour());
    const MenuBox box = menu_box(menu);
    screen.box(box.x1, box.y1, box.x2, box.y2, menu.style, colours.border.fg, colours.border.bg);
    write_heading(screen, box, box.y1 + 1, menu.heading1, colours.heading);
    write_heading(screen, box, box.y1 + 2, menu.heading2, colours.heading);
    int current = std::clamp(choice, 1, count);
    for (int i = 0; i < count; ++i) draw_entry(screen, menu, colours, box, i, i + 1 == current);
    screen.hide_cursor();
    int result = MENU_CHOSEN;
    for (bool done = false; !done;) {
        const int key = screen.read_key();
        int next = current;
        if (key == KEY_UP)
            next = current == 1 ? count : current - 1;
        else if (key == KEY_DOWN)
            next = current == count ? 1 : current + 1;
        else if (key == KEY_HOME)
            next = 1;
        else if (key == KEY_END)
            next = count;
        else if (key >= '1' && key <= '9' && key - '0' <= count)
            next = key - '0', done = true;
        else if (key == KEY_ENTER)
            done = true;
        else if (key == KEY_ESC && menu.esc_allowed)
            result = MENU_ESC, done = true;
        // Runs for a digit as well, before the loop ends, so current holds the chosen entry.
        if (next != current) {
            draw_entry(screen, menu, colours, box, current - 1, false);
            draw_entry(screen, menu, colours, box, next - 1, true);
            current = next;
        }
    }
    // A digit moves the highlight after the last read_key, so the final state has to be shown
    // before the framebuffer is put back.
    screen.show();
    screen.restore(covered);
    if (result == MENU_CHOSEN) choice = current;
    return result;
}

} // namespace trevanti::toolkit
