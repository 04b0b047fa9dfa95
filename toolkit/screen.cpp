/*
 * Draws text, boxes and cursor state into a framebuffer held in memory and passes it to the
 * terminal. Drawing calls change only the framebuffer; read_key, key_waiting, signal and show send
 * it out, so widgets can draw in several steps without showing the stages between. Cells outside
 * the screen are skipped, which lets callers draw partly beyond an edge.
 */
#include "toolkit/screen.h"

#include <algorithm>

namespace trevanti::toolkit {

namespace {

struct BorderGlyphs {
    std::uint8_t top_left, top_right, bottom_left, bottom_right, horizontal, vertical;
};

constexpr BorderGlyphs SINGLE = {0xDA, 0xBF, 0xC0, 0xD9, 0xC4, 0xB3};
constexpr BorderGlyphs DOUBLE = {0xC9, 0xBB, 0xC8, 0xBC, 0xCD, 0xBA};

constexpr std::uint8_t SHADOW = attribute(0, 0);

} // namespace

Screen::Screen(Terminal& terminal) : terminal_(terminal), colour_(terminal.colour()) {}

void Screen::clear() {
    for (int y = 1; y <= SCREEN_ROWS; ++y) fb_.fill(y, 1, SCREEN_COLUMNS, screen::Cell{});
    fb_.cursor_x = 1;
    fb_.cursor_y = 1;
    // Shown again only where something is typed (place_cursor): a blinking cursor on a screen
    // that takes no typing looks like a question.
    fb_.cursor_visible = false;
}

void Screen::write(int x, int y, std::string_view text, int fg, int bg) {
    write_attr(x, y, text, attribute(fg, bg));
}

void Screen::write_attr(int x, int y, std::string_view text, std::uint8_t attr) {
    if (y < 1 || y > SCREEN_ROWS) return;
    // x advances over cells that are cut as well, so the rest keeps its place: "ABCD" written at
    // column -1 leaves "CD" in columns 1 and 2.
    for (char c : text) {
        if (x >= 1 && x <= SCREEN_COLUMNS)
            fb_.cell(x, y) = screen::Cell{static_cast<std::uint8_t>(c), attr};
        ++x;
    }
}

void Screen::write_centred(int y, std::string_view text, int fg, int bg) {
    // Limiting the length keeps the start at column 1 or later; 11 characters start at column 35.
    const int length = static_cast<int>(std::min<std::size_t>(text.size(), SCREEN_COLUMNS));
    write(1 + (SCREEN_COLUMNS - length) / 2, y, text.substr(0, SCREEN_COLUMNS), fg, bg);
}

void Screen::clear_rows(int from_y, int to_y, int fg, int bg) {
    for (int y = std::max(from_y, 1); y <= std::min(to_y, SCREEN_ROWS); ++y)
        fb_.fill(y, 1, SCREEN_COLUMNS, screen::Cell{' ', attribute(fg, bg)});
}

void Screen::box(int x1, int y1, int x2, int y2, BorderStyle style, int fg, int bg) {
    if (x2 < x1 || y2 < y1) return;
    const BorderGlyphs& g = style == BorderStyle::SingleLine ? SINGLE : DOUBLE;
    const std::uint8_t attr = attribute(fg, bg);
    // Clips cell by cell, so a box or its shadow may cross the screen's edge.
    auto put = [&](int x, int y, std::uint8_t ch, std::uint8_t a) {
        if (fb_.contains(x, y)) fb_.cell(x, y) = screen::Cell{ch, a};
    };
    for (int y = y1; y <= y2; ++y)
        for (int x = x1; x <= x2; ++x) {
            const bool top = y == y1, bottom = y == y2, left = x == x1, right = x == x2;
            std::uint8_t ch = ' ';
            if (top && left)
                ch = g.top_left;
            else if (top && right)
                ch = g.top_right;
            else if (bottom && left)
                ch = g.bottom_left;
            else if (bottom && right)
                ch = g.bottom_right;
            else if (top || bottom)
                ch = g.horizontal;
            else if (left || right)
                ch = g.vertical;
            put(x, y, ch, attr);
        }
    // The shadow lies outside the corners and overwrites what is there. A box from (10, 5) to (20,
    // 8) darkens column 9 on rows 6 to 9 and row 9 from column 9 to 19.
    if (style == BorderStyle::DoubleShadow) {
        for (int y = y1 + 1; y <= y2 + 1; ++y) put(x1 - 1, y, ' ', SHADOW);
        for (int x = x1 - 1; x < x2; ++x) put(x, y2 + 1, ' ', SHADOW);
    }
}

void Screen::place_cursor(int x, int y) {
    fb_.cursor_x = x;
    fb_.cursor_y = y;
    fb_.cursor_visible = true;
}

void Screen::hide_cursor() {
    fb_.cursor_visible = false;
}

int Screen::read_key() {
    terminal_.show(fb_);
    return terminal_.read_key();
}

// Shows the screen too, so a loop that polls for keys keeps the display current.
bool Screen::key_waiting() {
    terminal_.show(fb_);
    return terminal_.key_waiting();
}

void Screen::signal() {
    // Shown first, so that the signal comes with the screen it belongs to.
    terminal_.show(fb_);
    terminal_.signal();
}

void Screen::show() {
    terminal_.show(fb_);
}

} // namespace trevanti::toolkit
