/*
 * Interprets a byte stream with ANSI sequences into a framebuffer of characters and PC attributes.
 * local_write() splits the stream at ESC: text goes to print(), while sequence() gathers
 * parameters up to a letter, which command() carries out. The parser's state lives in in_escape
 * and the esc_ fields, so a sequence cut off at the end of one write continues in the next. Text,
 * clearing and scrolling use the current attribute_, and the cursor stays within rows 1 to
 * window_last_.
 */
#include "screen/local_screen.h"

#include "platform/ascii.h"
#include "platform/control_codes.h"
#include "platform/environment.h"

#include <algorithm>
#include <cstring>

namespace trevanti::screen {

namespace {

// Must equal the size of esc_params, which start_sequence() assigns from an array of this length.
constexpr std::size_t MAX_PARAMS = 10;

// ANSI colour numbers (black, red, green, yellow, blue, magenta, cyan, white) as PC colours.
constexpr std::array<std::uint8_t, 8> PC_COLOUR = {0, 4, 2, 6, 1, 5, 3, 7};

// What a colour parameter does to a PC attribute: the bits it keeps and the bits it sets.
struct SgrChange {
    std::uint8_t keep = 0xFF;
    std::uint8_t set = 0;
};

// Indexed by the parameter itself, a byte, so no range check is needed; a number without an entry
// keeps all bits and sets none. For "1;33" on 07h, 1 gives 0Fh, then 33 keeps 08h and sets 6,
// giving 0Eh.
constexpr std::array<SgrChange, 256> SGR_CHANGE = [] {
    std::array<SgrChange, 256> table{};
    table[0] = {0x00, 0x07}; // light grey on black, neither bold nor blinking
    table[1] = {0xFF, 0x08}; // bold
    table[5] = {0xFF, 0x80}; // blink
    for (std::size_t c = 0; c < PC_COLOUR.size(); ++c) {
        table[30 + c] = {0xF8, PC_COLOUR[c]};
        table[40 + c] = {0x8F, static_cast<std::uint8_t>(PC_COLOUR[c] << 4)};
    }
    return table;
}();

// The bytes print() acts on instead of showing them.
constexpr std::array<bool, 256> CONTROL = [] {
    std::array<bool, 256> control{};
    for (const char c : {BEL, BS, LF, CR}) control[static_cast<unsigned char>(c)] = true;
    return control;
}();

} // namespace

LocalScreen::LocalScreen() : fb_(DEFAULT_ROWS), window_last_(DEFAULT_ROWS) {
    esc_params.fill(1);
}

void LocalScreen::local_init(const platform::Environment& env, int terminal_rows) {
    const auto pcb = env.get("PCB");
    const auto ovcrt = env.get("OVCRT");
    if ((pcb && pcb->find("/BIO") != std::string::npos) || (ovcrt && !ovcrt->empty()))
        direct_video = false;
    ansi_fg = attribute_ & 7;
    ansi_bg = (attribute_ >> 4) & 7;
    // Through the BIOS, or with a terminal that gives no size, the screen keeps its rows.
    int rows = main_rows + 2;
    if (direct_video && terminal_rows >= MIN_ROWS) rows = std::min(terminal_rows, MAX_ROWS);
    // The two rows below the main window are the status area; with MAX_ROWS this is 253, which
    // still fits the byte.
    main_rows = static_cast<std::uint8_t>(rows - 2);
    fb_ = screen::Framebuffer(rows);
    // Comes after the new framebuffer and main_rows, since set_window() checks the row against the
    // one and takes it from the other.
    full_window();
}

void LocalScreen::local_write(std::string_view text) {
    const char* p = text.data();
    const char* const end = p + text.size();
    while (p < end) {
        if (!in_escape) {
            const auto* esc =
                static_cast<const char*>(std::memchr(p, ESC, static_cast<std::size_t>(end - p)));
            if (esc == nullptr) {
                print(std::string_view(p, static_cast<std::size_t>(end - p)));
                return;
            }
            print(std::string_view(p, static_cast<std::size_t>(esc - p)));
            start_sequence();
            // When ESC is the last byte of the text only that one is skipped; the "[" then opens
            // the next write, and sequence() passes over it as neither digit, semicolon nor
            // letter.
            p = esc + std::min<std::ptrdiff_t>(2, end - esc); // the byte after ESC, normally "["
        }
        p = sequence(p, end);
    }
}

void LocalScreen::start_sequence() {
    constexpr std::array<std::uint8_t, MAX_PARAMS> DEFAULTS = [] {
        std::array<std::uint8_t, MAX_PARAMS> defaults{};
        defaults.fill(1);
        return defaults;
    }();
    esc_params = DEFAULTS;
    esc_count = 0;
    esc_value = 0;
    esc_digit_seen = false;
    in_escape = true;
}

const char* LocalScreen::sequence(const char* p, const char* end) {
    // The parameter being read stays in locals while the bytes last.
    std::uint8_t value = esc_value;
    bool digit_seen = esc_digit_seen;
    std::uint16_t count = esc_count;
    for (; p < end; ++p) {
        const auto c = static_cast<std::uint8_t>(*p);
        if (c >= '0' && c <= '9') {
            // The value wraps at a byte: "300" runs through 3 and 30 to 44.
            value = static_cast<std::uint8_t>(value * 10 + (c - '0'));
            digit_seen = true;
        } else if (c == ';') {
            if (count < MAX_PARAMS) {
                ++count;
                // An empty parameter keeps the default 1 but still counts, so ";5H" goes to row 1,
                // column 5.
                if (digit_seen) {
                    esc_params[count - 1] = value;
                    digit_seen = false;
                }
            }
            value = 0;
        } else if (platform::ascii_letter(static_cast<char>(c))) {
            if (count < MAX_PARAMS && digit_seen) {
                ++count;
                esc_params[count - 1] = value;
            }
            // Stored before command() runs, because colours() reads esc_count to know how many
            // parameters apply.
            esc_count = count;
            esc_value = value;
            esc_digit_seen = digit_seen;
            command(c);
            in_escape = false;
            return p + 1;
        }
    }
    esc_count = count;
    esc_value = value;
    esc_digit_seen = digit_seen;
    return p;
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
        // The sequence gives the row first, goto_xy() takes the column first.
        goto_xy(p2, p1);
        break;
    case 'J':
        // Clears the whole window whatever the parameter.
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
        // Without an earlier save both values are 0, which goto_xy() raises to 1: the top left
        // corner.
        goto_xy(saved_x, saved_y);
        break;
    default:
        break;
    }
}

// Foreground and background start from ansi_fg and ansi_bg, only bold and blink from attribute_.
// Colours set directly, as by status_colours(), are therefore not carried into the next colour
// sequence: after 70h with ansi_fg 7 and ansi_bg 0, "1" gives 0Fh.
void LocalScreen::colours() {
    // The colours as one PC attribute: foreground, bold, background, blink.
    auto attr = static_cast<std::uint8_t>(ansi_fg | (ansi_bg << 4) | (attribute_ & 0x88));
    for (std::size_t k = 0; k < esc_count; ++k) {
        const SgrChange& change = SGR_CHANGE[esc_params[k]];
        attr = static_cast<std::uint8_t>((attr & change.keep) | change.set);
    }
    ansi_fg = attr & 7;
    ansi_bg = (attr >> 4) & 7;
    // A terminal is never a monochrome adapter, so the background never masks the foreground.
    attribute_ = attr;
}

// Control bytes are handled one at a time and glyphs in runs. The switch and CONTROL must name the
// same bytes: one marked in CONTROL without a case here would end each run at length 0 and the
// loop would never advance.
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
        // The cells left in the row, the cursor's own included: at column 78 there are 3.
        const int room = COLUMNS - fb_.cursor_x + 1;
        int k = 0;
        const std::uint8_t attribute = attribute_;
        for (; k < room && i < text.size(); ++k, ++i) {
            const auto c = static_cast<std::uint8_t>(text[i]);
            if (CONTROL[c]) break;
            row[k] = screen::Cell{c, attribute};
        }
        fb_.cursor_x += k;
        // Wraps as soon as column 80 is filled rather than at the next character, so the cursor
        // never rests on column 81. A full last row therefore scrolls the window at once.
        if (fb_.cursor_x > COLUMNS) {
            fb_.cursor_x = 1;
            line_feed();
        }
    }
}

// On the window's last row the cursor stays put and the text moves up instead; rows below the
// window are not touched.
void LocalScreen::line_feed() {
    if (fb_.cursor_y < window_last_)
        ++fb_.cursor_y;
    else
        fb_.scroll_up(1, window_last_, blank());
}

void LocalScreen::set_window(int last_row) {
    if (last_row < 1 || last_row > fb_.rows()) return;
    window_last_ = last_row;
    // The old cursor position could lie below the new last row, so it is not kept.
    fb_.cursor_x = 1;
    fb_.cursor_y = 1;
    fb_.cursor_visible = true;
}

void LocalScreen::goto_xy(int x, int y) {
    x = std::max(x, 1) % 256;
    y = std::max(y, 1) % 256;
    // The lower bounds still matter after the modulo, which turns 256 into 0. A move past the
    // window is refused whole, not clipped: 30 rows down from row 5 of 25 leaves the cursor on row
    // 5.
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

void LocalScreen::clear_line_end() {
    // Includes the cursor's own cell and leaves the cursor where it is.
    fb_.fill(fb_.cursor_y, fb_.cursor_x, screen::Framebuffer::COLUMNS, blank());
}

} // namespace trevanti::screen
