// A full-screen program for the CTTY tests: a frame of box-drawing characters around the
// whole window and its size in the middle, drawn again whenever the window changes; q ends it.
#include <clocale>
#include <cstdio>

#include <curses.h>

namespace {

void draw() {
    clear(); // a full redraw: after a resize the old screen is no guide
    const int rows = LINES, cols = COLS;
    mvaddwstr(0, 0, L"\u250C");
    mvaddwstr(0, cols - 1, L"\u2510");
    mvaddwstr(rows - 1, 0, L"\u2514");
    mvaddwstr(rows - 1, cols - 1, L"\u2518");
    for (int x = 1; x < cols - 1; ++x) {
        mvaddwstr(0, x, L"\u2500");
        mvaddwstr(rows - 1, x, L"\u2500");
    }
    for (int y = 1; y < rows - 1; ++y) {
        mvaddwstr(y, 0, L"\u2502");
        mvaddwstr(y, cols - 1, L"\u2502");
    }
    char size[32];
    std::snprintf(size, sizeof size, "size %dx%d", cols, rows);
    mvaddstr(rows / 2, 2, size);
    refresh();
}

} // namespace

int main() {
    std::setlocale(LC_ALL, "");
    initscr();
    cbreak();
    noecho();
    keypad(stdscr, TRUE);
    draw();
    for (int key = getch(); key != 'q' && key != ERR; key = getch())
        if (key == KEY_RESIZE) draw();
    endwin();
    return 0;
}
