// The toolkit's 80x25 screen: a framebuffer that the operations write into, shown on the
// terminal whenever a key is awaited. The widgets are our own rather than ncurses' form and
// menu libraries: those draw into curses windows, not into this framebuffer, so their
// screens could not be compared cell by cell in tests nor drawn by the screen layer's diff,
// and their keys, pad and messages would still need our code around every field.
#pragma once

#include "screen/screen.h"
#include "toolkit/terminal.h"

#include <cstdint>
#include <string_view>

namespace trevanti::toolkit {

inline constexpr int SCREEN_COLUMNS = 80;
inline constexpr int SCREEN_ROWS = 25;

// A PC text attribute from a foreground (0 to 15) and a background (0 to 7) colour.
constexpr std::uint8_t attribute(int fg, int bg) {
    return static_cast<std::uint8_t>((fg & 0x0F) | ((bg & 0x07) << 4));
}

enum class BorderStyle {
    SingleLine,
    DoubleLine,
    DoubleShadow, // style 7: double line with a black shadow along the left and bottom edges
};

class Screen {
  public:
    explicit Screen(Terminal& terminal);

    bool colour() const { return colour_; }
    const screen::Framebuffer& framebuffer() const { return fb_; }

    // Clears the whole screen to blanks in light grey on black, the cursor home and hidden.
    void clear();
    // Writes text from (x, y) onwards; what passes column 80 is cut.
    void write(int x, int y, std::string_view text, int fg, int bg);
    void write_attr(int x, int y, std::string_view text, std::uint8_t attr);
    // Writes text centred on row y.
    void write_centred(int y, std::string_view text, int fg, int bg);
    // Rows from_y to to_y become blanks in the colours.
    void clear_rows(int from_y, int to_y, int fg, int bg);
    // Border of the style between the corners, its inside cleared in the same colours.
    void box(int x1, int y1, int x2, int y2, BorderStyle style, int fg, int bg);
    void place_cursor(int x, int y);
    void hide_cursor();

    // Shows the screen and waits for a key.
    int read_key();
    bool key_waiting();
    void signal();
    // Shows the screen without waiting.
    void show();

    // The screen as a value, to put back later (pop-up windows restore what they covered).
    screen::Framebuffer save() const { return fb_; }
    void restore(const screen::Framebuffer& fb) { fb_ = fb; }

  private:
    Terminal& terminal_;
    bool colour_;
    screen::Framebuffer fb_{SCREEN_ROWS};
};

} // namespace trevanti::toolkit
