// The node's screen as a small ANSI terminal: everything the kit writes to its standard
// output is interpreted here into a framebuffer, which a console then shows.
#pragma once

#include "screen/screen.h"

#include <array>
#include <cstdint>
#include <string_view>

namespace trevanti::platform {
class Environment;
}

namespace trevanti::screen {

inline constexpr std::uint8_t NORMAL_COLOURS = 0x0F; // bright white on black
inline constexpr std::uint8_t STATUS_COLOURS = 0x70; // black on light grey
inline constexpr std::uint8_t FLAG_COLOURS = 0xF0;   // blinking black on light grey

class LocalScreen {
  public:
    static constexpr int DEFAULT_ROWS = 25;
    static constexpr int MIN_ROWS = 3;   // a main window of one row and the status area
    static constexpr int MAX_ROWS = 255; // the rows are counted in a byte

    // A 25-row screen with the whole screen as window, as on a console without terminal.
    LocalScreen();

    // Sizes the screen from the terminal's rows (0: unknown). OVCRT set or "/BIO" in PCB
    // means BIOS output, which keeps 25 rows.
    void local_init(const platform::Environment& env, int terminal_rows);
    // Interprets the kit's output: plain text and the ANSI cursor, erase and colour commands.
    // A sequence may go on in the next write.
    void local_write(std::string_view text);
    // Plain text as the screen library prints it: BEL counts a bell, BS moves left within the
    // line, CR goes to column 1, LF moves down one row keeping the column; every other byte is
    // a glyph. The window scrolls when the cursor passes its last row; column 80 wraps.
    void print(std::string_view text);

    // Window rows 1 to last_row, full width; the cursor goes to its top left corner. A row
    // outside the screen leaves the window as it is.
    void set_window(int last_row);
    void full_window() { set_window(main_rows + 2); }
    // Values below 1 become 1, then they are taken modulo 256; a position outside the window
    // leaves the cursor where it is.
    void goto_xy(int x, int y);
    int where_x() const { return fb_.cursor_x; }
    int where_y() const { return fb_.cursor_y; }
    void clear_window();
    void clear_line_end();
    // Hides the cursor below the screen; the next cursor move or text shows it again.
    void park_cursor() { fb_.cursor_visible = false; }

    void normal_colours() { attribute_ = NORMAL_COLOURS; }
    void status_colours() { attribute_ = STATUS_COLOURS; }
    void flag_colours() { attribute_ = FLAG_COLOURS; }
    std::uint8_t attribute() const { return attribute_; }
    void set_attribute(std::uint8_t attribute) { attribute_ = attribute; }

    const screen::Framebuffer& framebuffer() const { return fb_; }
    int rows() const { return fb_.rows(); }
    int window_last_row() const { return window_last_; }
    // Bells printed so far, so a terminal can sound the new ones.
    std::uint32_t bell_count() const { return bells_; }

    std::uint8_t main_rows = DEFAULT_ROWS - 2; // last row of the main window
    bool direct_video = true;                  // read, but every terminal is written alike
    bool in_escape = false;                    // a sequence has begun and is not finished
    std::array<std::uint8_t, 10> esc_params{};
    std::uint16_t esc_count = 0;
    std::uint8_t esc_value = 0;
    bool esc_digit_seen = false;
    std::uint8_t ansi_fg = 7; // PC colour numbers
    std::uint8_t ansi_bg = 0;
    std::uint8_t saved_x = 0;
    std::uint8_t saved_y = 0;

  private:
    void start_sequence();
    // Reads a sequence's bytes from p on, up to its final letter or end; the byte after them.
    const char* sequence(const char* p, const char* end);
    void command(std::uint8_t letter);
    void colours();
    void line_feed();
    screen::Cell blank() const { return screen::Cell{' ', attribute_}; }

    screen::Framebuffer fb_;
    int window_last_;
    std::uint8_t attribute_ = 0x07;
    std::uint32_t bells_ = 0;
};

} // namespace trevanti::screen
