#include "screen/curses_tty.h"

#include "screen/cp437.h"
#include "screen/keys.h"

#include "platform/terminal_device.h"
#include "platform/terminal_modes.h"

#include <array>
#include <cstdio>
#include <deque>
#include <optional>
#include <vector>

#define NCURSES_WIDECHAR 1
#include <curses.h>

namespace trevanti::screen {

namespace {

// PC colour numbers (blue is 1, red 4) as curses colours (red is 1, blue 4).
constexpr std::array<short, 8> CURSES_COLOUR = {COLOR_BLACK,  COLOR_BLUE, COLOR_GREEN,
                                                COLOR_CYAN,   COLOR_RED,  COLOR_MAGENTA,
                                                COLOR_YELLOW, COLOR_WHITE};

constexpr int ESC_DELAY_MS = 25;

// The glyphs need a character set that has them. Only UTF-8 is taken, so that the kit's
// byte-wise character tests see the same letters as in the C locale.
void choose_locale() {
    platform::choose_utf8_ctype();
}

// newterm on the screen ncurses keeps before one starts: a plain newterm that fails (an
// unknown TERM) drops the screen it began without freeing it, while this one stays with
// ncurses and is taken again by the next start.
SCREEN* start_screen(const std::string& term, FILE* out, FILE* in) {
    SCREEN* const before = new_prescr();
    if (before == nullptr) return nullptr;
    return newterm_sp(before, term.empty() ? nullptr : term.c_str(), out, in);
}

// Pair 0 is the terminal's own colours, so the pairs start at 1.
short pair_of(int fg, int bg) {
    return static_cast<short>(1 + fg * 8 + bg);
}

// endwin gives the terminal back from the background too: SIGTTOU would stop the program
// there. Then the mode goes back exactly as it was found.
void give_back(int fd, const termios& found) {
    platform::without_terminal_stops([&] {
        endwin();
        platform::set_terminal_mode(fd, found);
    });
}

// How the terminal can show the PC's 16 foreground and 8 background colours.
enum class ColourMode { None, Eight, Sixteen };

} // namespace

struct CursesTty::Impl {
    SCREEN* screen = nullptr;
    FILE* out = nullptr;
    FILE* in = nullptr;
    bool own_files = false;
    termios found{};
    KeyDecoder decoder;
    bool utf8_output = false;
    ColourMode colours = ColourMode::None;
    std::optional<Framebuffer> drawn;
    bool cursor_shown = true;
    std::deque<int> keys;

    ~Impl() {
        if (screen) {
            set_term(screen);
            give_back(platform::stream_descriptor(out), found);
            delscreen(screen);
        }
        if (own_files) {
            if (out) std::fclose(out);
            if (in) std::fclose(in);
        }
    }

    void activate() const { set_term(screen); }

    void setup(const std::string& term) {
        raw();
        noecho();
        nonl();
        // The keyboard's bytes are decoded here (KeyDecoder), not by curses.
        keypad(stdscr, FALSE);
        meta(stdscr, TRUE);
        nodelay(stdscr, TRUE);
        utf8_output = platform::ctype_is_utf8();
        decoder = KeyDecoder({utf8_output, term.rfind("linux", 0) == 0});
        if (has_colors() && start_color() == OK) {
            if (COLORS >= 16 && COLOR_PAIRS > 128)
                colours = ColourMode::Sixteen;
            else if (COLOR_PAIRS >= 64)
                colours = ColourMode::Eight;
        }
        if (colours == ColourMode::Sixteen) {
            for (int fg = 0; fg < 16; ++fg)
                for (int bg = 0; bg < 8; ++bg)
                    init_pair(pair_of(fg, bg), static_cast<short>(CURSES_COLOUR[fg & 7] + (fg & 8)),
                              CURSES_COLOUR[bg]);
        } else if (colours == ColourMode::Eight) {
            // Pair 0 cannot be set, so light grey on light grey has no pair of its own.
            for (int fg = 0; fg < 8; ++fg)
                for (int bg = 0; bg < 8; ++bg)
                    if (pair_of(fg, bg) < COLOR_PAIRS)
                        init_pair(pair_of(fg, bg), CURSES_COLOUR[fg], CURSES_COLOUR[bg]);
        }
    }

    void put(int x, int y, Cell c) {
        wchar_t glyph[2] = {static_cast<wchar_t>(cp437_to_unicode(c.ch)), 0};
        const int fg = c.attr & 0x0F;
        const int bg = (c.attr >> 4) & 0x07;
        attr_t attrs = (c.attr & 0x80) ? A_BLINK : A_NORMAL;
        short pair = 0;
        switch (colours) {
        case ColourMode::Sixteen:
            pair = pair_of(fg, bg);
            break;
        case ColourMode::Eight:
            if (fg & 8) attrs |= A_BOLD;
            if ((fg & 7) == 7 && bg == 7) {
                // Light grey on light grey shows nothing anyway; on bright white the glyph
                // stays, in black.
                if (fg == 7) glyph[0] = L' ';
                pair = pair_of(0, 7);
            } else {
                pair = pair_of(fg & 7, bg);
            }
            break;
        case ColourMode::None:
            if (fg & 8) attrs |= A_BOLD;
            if (bg != 0) attrs |= A_REVERSE;
            break;
        }
        cchar_t cc;
        setcchar(&cc, glyph, attrs, pair, nullptr);
        mvadd_wch(y - 1, x - 1, &cc);
    }

    void draw(const Framebuffer& fb) {
        if (drawn && *drawn == fb) return;
        activate();
        const int rows = std::min(fb.rows(), LINES);
        const int cols = std::min(fb.columns(), COLS);
        for (const CellRun& run : screen_diff(drawn ? &*drawn : nullptr, fb, rows, cols))
            for (int x = run.x; x < run.x + run.count; ++x) put(x, run.y, fb.cell(x, run.y));
        const bool show = fb.cursor_visible && fb.cursor_x <= cols && fb.cursor_y <= rows;
        if (show != cursor_shown) {
            curs_set(show ? 1 : 0);
            cursor_shown = show;
        }
        if (show) move(fb.cursor_y - 1, fb.cursor_x - 1);
        refresh();
        drawn = fb;
    }

    // Everything the keyboard has sent, as PC codes. A sequence still open gets the escape
    // delay for its next byte, allowing for a slow line; then it is taken as it stands.
    void pump() {
        activate();
        std::vector<int> codes;
        for (;;) {
            int k = getch();
            if (k == ERR && decoder.holding()) {
                timeout(ESC_DELAY_MS);
                k = getch();
                nodelay(stdscr, TRUE);
                if (k == ERR) decoder.flush(codes);
            }
            if (k == ERR) break;
            if (k == KEY_RESIZE) {
                clearok(curscr, TRUE);
                drawn.reset();
            } else if (k >= 0 && k <= 0xFF) {
                const char byte = static_cast<char>(k);
                decoder.feed(std::string_view(&byte, 1), codes);
            }
        }
        keys.insert(keys.end(), codes.begin(), codes.end());
    }
};

CursesTty::CursesTty(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
CursesTty::~CursesTty() = default;

std::unique_ptr<CursesTty> CursesTty::open_own(const std::string& term) {
    if (!platform::stdio_is_terminal()) return nullptr;
    choose_locale();
    auto impl = std::make_unique<Impl>();
    impl->out = stdout;
    impl->in = stdin;
    const std::optional<termios> found =
        platform::terminal_mode(platform::stream_descriptor(stdout));
    if (!found) return nullptr;
    impl->found = *found;
    impl->screen = start_screen(term, stdout, stdin);
    if (!impl->screen) return nullptr;
    impl->setup(term.empty() ? std::string(termname()) : term);
    return std::unique_ptr<CursesTty>(new CursesTty(std::move(impl)));
}

std::unique_ptr<CursesTty> CursesTty::open_device(const std::string& path,
                                                  const std::string& term) {
    const std::optional<platform::TerminalStreams> streams = platform::open_terminal_device(path);
    if (!streams) return nullptr;
    auto impl = std::make_unique<Impl>();
    impl->own_files = true;
    impl->out = streams->out;
    impl->in = streams->in;
    const std::optional<termios> found =
        platform::terminal_mode(platform::stream_descriptor(impl->out));
    if (!found) return nullptr;
    impl->found = *found;
    choose_locale();
    impl->screen = start_screen(term, impl->out, impl->in);
    if (!impl->screen) return nullptr;
    impl->setup(term.empty() ? std::string(termname()) : term);
    return std::unique_ptr<CursesTty>(new CursesTty(std::move(impl)));
}

int CursesTty::rows() const {
    impl_->activate();
    return LINES;
}

bool CursesTty::has_colours() const {
    return impl_->colours != ColourMode::None;
}

void CursesTty::draw(const Framebuffer& fb) {
    impl_->draw(fb);
}

void CursesTty::bell() {
    impl_->activate();
    beep();
}

bool CursesTty::key_waiting() {
    if (impl_->keys.empty()) impl_->pump();
    return !impl_->keys.empty();
}

int CursesTty::read_key() {
    if (impl_->keys.empty()) impl_->pump();
    if (impl_->keys.empty()) return -1;
    const int k = impl_->keys.front();
    impl_->keys.pop_front();
    return k;
}

int CursesTty::input_fd() const {
    return platform::stream_descriptor(impl_->in);
}

int CursesTty::mode_fd() const {
    return platform::stream_descriptor(impl_->out);
}

const termios& CursesTty::found_mode() const {
    return impl_->found;
}

void CursesTty::suspend() {
    impl_->activate();
    give_back(platform::stream_descriptor(impl_->out), impl_->found);
}

void CursesTty::write_plain(std::string_view text) {
    std::string out;
    for (const char c : text) {
        const auto byte = static_cast<std::uint8_t>(c);
        if (byte == '\r' || byte == '\n' || !impl_->utf8_output) {
            out += c;
            continue;
        }
        append_utf8(out, cp437_to_unicode(byte));
    }
    std::fwrite(out.data(), 1, out.size(), impl_->out);
    std::fflush(impl_->out);
}

void CursesTty::resume() {
    impl_->activate();
    clearok(curscr, TRUE);
    curs_set(impl_->cursor_shown ? 1 : 0);
    refresh();
}

} // namespace trevanti::screen
