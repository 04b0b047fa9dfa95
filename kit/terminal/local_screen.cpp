/*
 * Keeps the node's screen in memory by playing text with ANSI sequences onto a framebuffer.
 * local_write splits the text: plain runs go to print, which fills cells and moves the cursor,
 * while the bytes of a sequence are gathered until a letter hands them to command. An unfinished
 * sequence is kept in the object, so the next call carries on with it. Colour commands alter only
 * the attribute that later cells receive, and scrolling, clearing and cursor moves stay within the
 * rows from 1 to window_last_.
 */
#include "kit/terminal/local_screen.h"

#include "platform/control_codes.h"
#include "platform/environment.h"

#include <algorithm>

namespace trevanti::kit {

namespace {

constexpr std::size_t MAX_PARAMS = 10;

// ANSI colour numbers (black, red, green, yellow, blue, magenta, cyan, white) as PC colours.
constexpr std::array<std::uint8_t, 8> PC_COLOUR = {0, 4, 2, 6, 1, 5, 3, 7};

bool is_letter(std::uint8_t c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

} // namespace

LocalScreen::LocalScreen() : fb_(DEFAULT_ROWS), window_last_(DEFAULT_ROWS) {
    esc_params.fill(1);
}

void LocalScreen::local_init(const platform::Environment& env, int terminal_rows) {
    const auto pcb = env.get("PCB");
    const auto ovcrt = env.get("OVCRT");
    if ((pcb && pcb->find("/BIO") != std::string::npos) || (ovcrt && !ovcrt->empty()))
        direct_video = false;
    // Attribute 0x1E splits into foreground 6 and background 1; bit 3 (bold) and bit 7 (blink) are
    // left out here and read from the attribute in colours().
    ansi_fg = attribute_ & 7;
    ansi_bg = (attribute_ >> 4) & 7;
    // Through the BIOS, or with a terminal that gives no size, the screen keeps its rows.
    int rows = main_rows + 2;
    if (direct_video && terminal_rows >= MIN_ROWS) rows = std::min(terminal_rows, MAX_ROWS);
    // Two rows are left out of main_rows: 25 rows are stored as 23, and the + 2 above gives 25
    // back.
    main_rows = static_cast<std::uint8_t>(rows - 2);
    fb_ = screen::Framebuffer(rows);
    full_window();
}

void LocalScreen::local_write(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        if (!in_escape) {
            const std::size_t esc = text.find(static_cast<char>(ESC), i);
            if (esc == std::string_view::npos) {
                print(text.substr(i));
                return;
            }
            print(text.substr(i, esc - i));
            start_sequence();
            // When ESC is the last byte, the "[" comes with the next call and sequence_byte passes
            // over it.
            i = std::min(esc + 2, text.size()); // the byte after ESC, normally "[", is skipped
        }
        while (in_escape && i < text.size()) sequence_byte(static_cast<std::uint8_t>(text[i++]));
    }
}

void LocalScreen::start_sequence() {
    // A parameter that is not given counts as 1, so a bare "A" moves up one row and a bare "H"
    // goes to the top left corner.
    esc_params.fill(1);
    esc_count = 0;
    esc_value = 0;
    esc_digit_seen = false;
    in_escape = true;
}

// In "5;10H" the semicolon stores 5, the letter stores 10, and the cursor goes to row 5, column
// 10. An empty place before a semicolon is counted but keeps its 1. Values wrap at a byte, so 300
// becomes 44. Bytes that are neither digit, semicolon nor letter are passed over.
void LocalScreen::sequence_byte(std::uint8_t c) {
    if (c >= '0' && c <= '9') {
        esc_value = static_cast<std::uint8_t>(esc_value * 10 + (c - '0'));
        esc_digit_seen = true;
    } else if (c == ';') {
        if (esc_count < MAX_PARAMS) {
            ++esc_count;
            if (esc_digit_seen) {
                esc_params[esc_count - 1] = esc_value;
                esc_digit_seen = false;
            }
        }
        esc_value = 0;
    } else if (is_letter(c)) {
        if (esc_count < MAX_PARAMS && esc_digit_seen) {
            ++esc_count;
            esc_params[esc_count - 1] = esc_value;
        }
        command(c);
        in_escape = false;
    }
}

void LocalScreen::command(std::uint8_t letter) {
    const int p1 = esc_params[0];
    const int p2 = esc_params[1];
    const int x = where_x();
    const int y = where_y();
    switch (letter) {
    case 'A':
        goto_xy(x, y - p1);
        break;
    case 'B':
        goto_xy(x, y + p1);
        break;
    case 'C':
        goto_xy(x + p1, y);
        break;
    case 'D':
        goto_xy(x - p1, y);
        break;
    case 'H':
    case 'f':
        goto_xy(p2, p1);
        break;
    case 'J':
        clear_window();
        break;
    case 'K':
        clear_line_end();
        break;
    case 'm':
        colours();
        break;
    case 's':
        saved_x = static_cast<std::uint8_t>(x);
        saved_y = static_cast<std::uint8_t>(y);
        break;
    case 'u':
        goto_xy(saved_x, saved_y);
        break;
    default:
        break;
    }
}

// Bold and blink carry over from the present attribute until a 0 clears them. "0;1;33" resets to 7
// on 0, sets bold and picks PC_COLOUR[3], which is 6, so the attribute is 6 + 8 = 14.
void LocalScreen::colours() {
    bool bold = (attribute_ & 0x08) != 0;
    bool blink = (attribute_ & 0x80) != 0;
    for (std::size_t k = 0; k < esc_count; ++k) {
        const int p = esc_params[k];
        if (p == 0) {
            ansi_fg = 7;
            ansi_bg = 0;
            bold = false;
            blink = false;
        } else if (p == 1) {
            bold = true;
        } else if (p == 5) {
            blink = true;
        } else if (p >= 30 && p <= 37) {
            ansi_fg = PC_COLOUR[static_cast<std::size_t>(p - 30)];
        } else if (p >= 40 && p <= 47) {
            ansi_bg = PC_COLOUR[static_cast<std::size_t>(p - 40)];
        }
    }
    // A terminal is never a monochrome adapter, so the background never masks the foreground.
    int attr = ansi_fg + 16 * ansi_bg;
    if (bold) attr += 0x08;
    if (blink) attr += 0x80;
    attribute_ = static_cast<std::uint8_t>(attr);
}

void LocalScreen::print(std::string_view text) {
    if (text.empty()) return;
    fb_.cursor_visible = true;
    constexpr int COLUMNS = screen::Framebuffer::COLUMNS;
    std::size_t i = 0;
    while (i < text.size()) {
        const char byte = text[i];
        switch (byte) {
        case BEL:
            ++bells_;
            ++i;
            continue;
        case BS:
            if (fb_.cursor_x > 1) --fb_.cursor_x;
            ++i;
            continue;
        case LF:
            line_feed();
            ++i;
            continue;
        case CR:
            fb_.cursor_x = 1;
            ++i;
            continue;
        default:
            break;
        }
        // The characters up to the next control byte or the end of the row, in one go.
        screen::Cell* row = &fb_.cell(fb_.cursor_x, fb_.cursor_y);
        const int room = COLUMNS - fb_.cursor_x + 1;
        int k = 0;
        for (; k < room && i < text.size(); ++k, ++i) {
            const char c = text[i];
            if (c == BEL || c == BS || c == LF || c == CR) break;
            row[k] = screen::Cell{static_cast<std::uint8_t>(c), attribute_};
        }
        fb_.cursor_x += k;
        // Writing the last column wraps at once; on the window's last row that already scrolls.
        if (fb_.cursor_x > COLUMNS) {
            fb_.cursor_x = 1;
            line_feed();
        }
    }
}

// The column stays as it is, and rows below window_last_ are not touched by the scroll.
void LocalScreen::line_feed() {
    if (fb_.cursor_y < window_last_)
        ++fb_.cursor_y;
    else
        fb_.scroll_up(1, window_last_, blank());
}

void LocalScreen::set_window(int last_row) {
    if (last_row < 1 || last_row > fb_.rows()) return;
    window_last_ = last_row;
    fb_.cursor_x = 1;
    fb_.cursor_y = 1;
    fb_.cursor_visible = true;
}

// Values under 1 become 1, then wrap at a byte: column 80 moved right by 200 is 280 and lands in
// 24. A place still outside the window, such as 256, which wraps to 0, leaves the cursor where it
// was.
void LocalScreen::goto_xy(int x, int y) {
    x = std::max(x, 1) % 256;
    y = std::max(y, 1) % 256;
    if (x < 1 || x > screen::Framebuffer::COLUMNS || y < 1 || y > window_last_) return;
    fb_.cursor_x = x;
    fb_.cursor_y = y;
    fb_.cursor_visible = true;
}

void LocalScreen::clear_window() {
    for (int y = 1; y <= window_last_; ++y) fb_.fill(y, 1, screen::Framebuffer::COLUMNS, blank());
    fb_.cursor_x = 1;
    fb_.cursor_y = 1;
    fb_.cursor_visible = true;
}

// Starts with the cell under the cursor, and the cursor does not move.
void LocalScreen::clear_line_end() {
    fb_.fill(fb_.cursor_y, fb_.cursor_x, screen::Framebuffer::COLUMNS, blank());
}

} // namespace trevanti::kit
