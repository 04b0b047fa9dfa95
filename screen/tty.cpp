/*
 * Shows a Framebuffer on a terminal through wide-character curses and turns what is typed there
 * into PC key codes. Drawing puts the cells that differ from the last frame drawn, then one
 * refresh sends them. Input runs from pump through decode into a queue, from which read_key takes
 * one code at a time. Curses works on one current screen per process, so curses calls made for a
 * Tty must follow activate. When a terminal is opened, the locale is chosen first, then newterm
 * makes the screen and setup configures it.
 */
#include "screen/tty.h"

#include "screen/cp437.h"

#include <array>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <deque>
#include <optional>

#include <fcntl.h>
#include <langinfo.h>
#include <unistd.h>

// This must come before curses.h, which otherwise may not declare cchar_t, setcchar and mvadd_wch.
#define NCURSES_WIDECHAR 1
#include <curses.h>

namespace trevanti::screen {

namespace {

// Alt with a letter, by letter a to z: the PC's scan codes.
constexpr std::array<std::uint8_t, 26> ALT_SCAN = {30, 48, 46, 32, 18, 33, 34, 35, 23,
                                                   36, 37, 38, 50, 49, 24, 25, 16, 19,
                                                   31, 20, 22, 47, 17, 45, 21, 44};

struct KeyScan {
    int key;
    std::uint8_t scan;
};

// Curses codes and the second byte of the PC's two-byte key code. Several curses codes share one
// scan code because terminals name the same key differently, as with KEY_HOME, KEY_A1 and KEY_FIND
// for 71.
constexpr std::array<KeyScan, 18> EXTENDED_KEYS = {{
    {KEY_HOME, 71},
    {KEY_A1, 71},
    {KEY_FIND, 71},
    {KEY_UP, 72},
    {KEY_PPAGE, 73},
    {KEY_A3, 73},
    {KEY_LEFT, 75},
    {KEY_B2, 76},
    {KEY_RIGHT, 77},
    {KEY_END, 79},
    {KEY_C1, 79},
    {KEY_SELECT, 79},
    {KEY_DOWN, 80},
    {KEY_NPAGE, 81},
    {KEY_C3, 81},
    {KEY_IC, 82},
    {KEY_DC, 83},
    {KEY_BTAB, 15},
}};

// Sequences that terminals send outside keypad mode, or that their descriptions leave out.
struct ExtraKey {
    const char* sequence;
    int key;
};

constexpr std::array<ExtraKey, 20> EXTRA_KEYS = {{
    {"\033[A", KEY_UP},     {"\033[B", KEY_DOWN},   {"\033[C", KEY_RIGHT},  {"\033[D", KEY_LEFT},
    {"\033[H", KEY_HOME},   {"\033[F", KEY_END},    {"\033[1~", KEY_HOME},  {"\033[4~", KEY_END},
    {"\033[7~", KEY_HOME},  {"\033[8~", KEY_END},   {"\033[11~", KEY_F(1)}, {"\033[12~", KEY_F(2)},
    {"\033[13~", KEY_F(3)}, {"\033[14~", KEY_F(4)}, {"\033[[A", KEY_F(1)},  {"\033[[B", KEY_F(2)},
    {"\033[[C", KEY_F(3)},  {"\033[[D", KEY_F(4)},  {"\033[[E", KEY_F(5)},  {"\033OH", KEY_HOME},
}};

// PC colour numbers (blue is 1, red 4) as curses colours (red is 1, blue 4).
constexpr std::array<short, 8> CURSES_COLOUR = {COLOR_BLACK,  COLOR_BLUE, COLOR_GREEN,
                                                COLOR_CYAN,   COLOR_RED,  COLOR_MAGENTA,
                                                COLOR_YELLOW, COLOR_WHITE};

// Used both for curses' own wait after Esc and for the later bytes of a UTF-8 character. A longer
// wait makes a lone Esc sluggish; a shorter one splits sequences on a slow line.
constexpr int ESC_DELAY_MS = 25;

bool is_letter(int c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Reads the character set of the locale now in force, so it means something only after a setlocale
// call.
bool utf8_ctype() {
    const char* codeset = nl_langinfo(CODESET);
    return codeset && std::strcmp(codeset, "UTF-8") == 0;
}

// The glyphs need a character set that has them. Only UTF-8 is taken, so that the kit's
// byte-wise character tests see the same letters as in the C locale.
void choose_locale() {
    // A locale can be set and still not be UTF-8, so each attempt also checks the character set.
    // The last line undoes an attempt that succeeded with another one.
    if (std::setlocale(LC_CTYPE, "") && utf8_ctype()) return;
    if (std::setlocale(LC_CTYPE, "C.UTF-8") && utf8_ctype()) return;
    std::setlocale(LC_CTYPE, "C");
}

// Pair 0 is the terminal's own colours, so the pairs start at 1.
short pair_of(int fg, int bg) {
    // The highest pair is bright white on light grey, 1 + 15 * 8 + 7 = 128, so sixteen colours
    // need more than 128 pairs. With eight colours the highest is 1 + 7 * 8 + 7 = 64, one beyond a
    // terminal that has pairs 0 to 63.
    return static_cast<short>(1 + fg * 8 + bg);
}

// How the terminal can show the PC's 16 foreground and 8 background colours.
enum class ColourMode { none, eight, sixteen };

} // namespace

struct Tty::Impl {
    SCREEN* screen = nullptr;
    FILE* out = nullptr;
    FILE* in = nullptr;
    // True when the destructor must close both files; standard input and output stay open.
    bool own_files = false;
    bool utf8_input = false;
    int shifted_f_base = 12; // xterm: Shift-F1 is F13; the Linux console: F11
    ColourMode colours = ColourMode::none;
    // The last frame given to curses. While it is empty, the next draw puts every cell that fits.
    std::optional<Framebuffer> drawn;
    bool cursor_shown = true;
    // Decoded PC codes not yet read. An extended key takes two entries, 0 and then its scan code.
    std::deque<int> keys;

    // The screen must be current for endwin to restore the right terminal, and the files are
    // closed last because curses writes through them. Without a screen, after a failed newterm,
    // only owned files are closed.
    ~Impl() {
        if (screen) {
            set_term(screen);
            endwin();
            delscreen(screen);
        }
        if (own_files) {
            if (out) std::fclose(out);
            if (in) std::fclose(in);
        }
    }

    void activate() const { set_term(screen); }

    // Works on the current screen, so it has to follow newterm directly. The name given here only
    // decides how shifted function keys are numbered.
    void setup(const std::string& term) {
        // Raw mode delivers Ctrl-C and its like as bytes instead of signals, and nonl keeps Enter
        // as 13 rather than a newline.
        raw();
        noecho();
        nonl();
        keypad(stdscr, TRUE);
        meta(stdscr, TRUE);
        // With no key waiting, getch returns ERR at once, which is what ends the loop in pump.
        nodelay(stdscr, TRUE);
        set_escdelay(ESC_DELAY_MS);
        // A sequence is added only where key_defined gives 0, so bindings from the terminal's
        // description win and a sequence that conflicts with a longer one is left out.
        for (const auto& extra : EXTRA_KEYS)
            if (key_defined(extra.sequence) == 0) define_key(extra.sequence, extra.key);
        if (term.rfind("linux", 0) == 0) shifted_f_base = 10;
        utf8_input = utf8_ctype();
        if (has_colors() && start_color() == OK) {
            if (COLORS >= 16 && COLOR_PAIRS > 128)
                colours = ColourMode::sixteen;
            else if (COLOR_PAIRS >= 64)
                colours = ColourMode::eight;
        }
        if (colours == ColourMode::sixteen) {
            // A bright colour is its basic colour plus 8: PC 12, bright red, becomes curses 1 + 8
            // = 9.
            for (int fg = 0; fg < 16; ++fg)
                for (int bg = 0; bg < 8; ++bg)
                    init_pair(pair_of(fg, bg), static_cast<short>(CURSES_COLOUR[fg & 7] + (fg & 8)),
                              CURSES_COLOUR[bg]);
        } else if (colours == ColourMode::eight) {
            // Pair 0 cannot be set, so light grey on light grey has no pair of its own.
            for (int fg = 0; fg < 8; ++fg)
                for (int bg = 0; bg < 8; ++bg)
                    if (pair_of(fg, bg) < COLOR_PAIRS)
                        init_pair(pair_of(fg, bg), CURSES_COLOUR[fg], CURSES_COLOUR[bg]);
        }
    }

    // Changes only curses' copy of the screen; the terminal sees it at the next refresh.
    void put(int x, int y, Cell c) {
        wchar_t glyph[2] = {static_cast<wchar_t>(cp437_to_unicode(c.ch)), 0};
        const int fg = c.attr & 0x0F;
        const int bg = (c.attr >> 4) & 0x07;
        attr_t attrs = (c.attr & 0x80) ? A_BLINK : A_NORMAL;
        short pair = 0;
        switch (colours) {
        case ColourMode::sixteen:
            pair = pair_of(fg, bg);
            break;
        case ColourMode::eight:
            // Eight colours leave no room for bright ones, so bold stands in for brightness.
            if (fg & 8) attrs |= A_BOLD;
            if ((fg & 7) == 7 && bg == 7) {
                // Light grey on light grey shows nothing anyway; on bright white the glyph
                // stays, in black.
                if (fg == 7) glyph[0] = L' ';
                // Black on light grey has pair 1 + 0 * 8 + 7 = 8, which exists wherever eight
                // colours are used.
                pair = pair_of(0, 7);
            } else {
                pair = pair_of(fg & 7, bg);
            }
            break;
        case ColourMode::none:
            // Without colours, any background but black becomes reverse video: attribute 1Fh is
            // drawn bold and reversed.
            if (fg & 8) attrs |= A_BOLD;
            if (bg != 0) attrs |= A_REVERSE;
            break;
        }
        cchar_t cc;
        setcchar(&cc, glyph, attrs, pair, nullptr);
        // Curses takes the row first and counts both from 0.
        mvadd_wch(y - 1, x - 1, &cc);
    }

    void draw(const Framebuffer& fb) {
        if (drawn && *drawn == fb) return;
        activate();
        // A frame with another number of rows cannot be compared cell by cell, since the old one
        // may lack the row.
        const bool full = !drawn || drawn->rows() != fb.rows();
        // Cells outside a smaller terminal are skipped, although drawn will hold them. A resize
        // empties drawn, so they are put once there is room.
        const int rows = std::min(fb.rows(), LINES);
        const int cols = std::min(fb.columns(), COLS);
        for (int y = 1; y <= rows; ++y)
            for (int x = 1; x <= cols; ++x)
                if (full || !(drawn->cell(x, y) == fb.cell(x, y))) put(x, y, fb.cell(x, y));
        // A cursor outside the visible part is hidden rather than left at a wrong place.
        const bool show = fb.cursor_visible && fb.cursor_x <= cols && fb.cursor_y <= rows;
        if (show != cursor_shown) {
            curs_set(show ? 1 : 0);
            cursor_shown = show;
        }
        if (show) move(fb.cursor_y - 1, fb.cursor_x - 1);
        refresh();
        drawn = fb;
    }

    // A byte that belongs with the one before it, allowing for a slow line.
    int later_byte() {
        timeout(ESC_DELAY_MS);
        const int k = getch();
        // Back to no waiting; otherwise pump would pause each time the input runs dry.
        nodelay(stdscr, TRUE);
        return k;
    }

    void push_extended(int scan) {
        keys.push_back(0);
        keys.push_back(scan);
    }

    // A key from curses becomes PC codes in the queue; one key may need the next bytes.
    void decode(int k) {
        // Tested before the function keys because its code also lies above KEY_MIN. It gives no
        // key: curses repaints in full at the next refresh, and the next draw puts the cells
        // again.
        if (k == KEY_RESIZE) {
            clearok(curscr, TRUE);
            drawn.reset();
            return;
        }
        if (k >= KEY_MIN) {
            decode_function_key(k);
            return;
        }
        if (k == 27) {
            decode_escape();
            return;
        }
        if (k == 127) {
            keys.push_back(8); // the PC's Backspace; its Delete is the extended 83
            return;
        }
        if (k < 128) {
            keys.push_back(k);
            return;
        }
        decode_high_byte(k);
    }

    void decode_function_key(int k) {
        if (k == KEY_BACKSPACE) {
            keys.push_back(8);
            return;
        }
        if (k == KEY_ENTER) {
            keys.push_back(13);
            return;
        }
        for (const auto& e : EXTENDED_KEYS)
            if (e.key == k) {
                push_extended(e.scan);
                return;
            }
        // Reached only by keys not in the table. With base 12, curses F13 is Shift-F1 and gives 83
        // + 13 - 12 = 84. With base 10, F11 gives that same 84, so the shifted range is tested
        // before F11 and F12.
        if (k >= KEY_F(1) && k <= KEY_F(63)) {
            const int n = k - KEY_F0;
            if (n <= 10)
                push_extended(58 + n); // F1 59 ... F10 68
            else if (n > shifted_f_base && n <= shifted_f_base + 10)
                push_extended(83 + n - shifted_f_base); // Shift-F1 84 ... Shift-F10 93
            else if (n == 11 || n == 12)
                push_extended(133 + n - 11);
            else if (shifted_f_base == 12 && (n == 23 || n == 24))
                push_extended(135 + n - 23); // Shift-F11, Shift-F12
            else if (shifted_f_base == 12 && n >= 25 && n <= 34)
                push_extended(94 + n - 25); // Ctrl-F1 to Ctrl-F10
            else if (shifted_f_base == 12 && n >= 49 && n <= 58)
                push_extended(104 + n - 49); // Alt-F1 to Alt-F10
        }
        // Keys the PC keyboard has no code for are dropped.
    }

    // Esc alone, Alt with a letter as Esc prefix, or the rest of a sequence nobody knows.
    void decode_escape() {
        // Curses has already tried the known sequences, so ERR here means that the Esc key was
        // pressed alone.
        const int n = getch();
        if (n == ERR) {
            keys.push_back(27);
            return;
        }
        if (n == 'O' || n == '[') {
            int next = getch();
            if (next == ERR) {
                if (n == 'O') {
                    push_extended(ALT_SCAN['o' - 'a']);
                } else {
                    keys.push_back(27);
                    keys.push_back('[');
                }
                return;
            }
            if (n == '[') // parameters and intermediates up to the final byte
                while (next != ERR && next >= 0x20 && next < 0x40) next = getch();
            // The rest is dropped so that it does not arrive as typed text: of Esc [ 1 ; 5 Q, the
            // loop passes over 1;5 and stops at Q, and no key is queued.
            return;
        }
        if (is_letter(n)) {
            // Setting bit 20h makes the letter lower case: A is 65, becomes 97, and index 0 gives
            // scan code 30.
            push_extended(ALT_SCAN[(n | 0x20) - 'a']);
            return;
        }
        // Anything else is Esc followed by a key of its own, which may again be a function key or
        // another Esc.
        keys.push_back(27);
        decode(n);
    }

    // A byte of 80h or above: a character in UTF-8, else a key with the meta bit.
    void decode_high_byte(int k) {
        // The first byte gives the length and the top bits. C3h A9h starts with 3, then (3 << 6) |
        // 29h makes E9h. A byte that cannot start a character leaves length 0 and is treated as a
        // key with the meta bit.
        if (utf8_input) {
            int length = 0;
            char32_t c = 0;
            if (k >= 0xC2 && k <= 0xDF)
                length = 2, c = static_cast<char32_t>(k & 0x1F);
            else if (k >= 0xE0 && k <= 0xEF)
                length = 3, c = static_cast<char32_t>(k & 0x0F);
            else if (k >= 0xF0 && k <= 0xF4)
                length = 4, c = static_cast<char32_t>(k & 0x07);
            int i = 1;
            for (; length && i < length; ++i) {
                const int next = later_byte();
                if (next == ERR) break;
                if (next < 0x80 || next > 0xBF) {
                    // Not a continuation byte, so it goes back to be read as the next key.
                    ungetch(next);
                    break;
                }
                c = (c << 6) | static_cast<char32_t>(next & 0x3F);
            }
            if (length && i == length) {
                const int byte = unicode_to_cp437(c);
                // A complete character without a CP437 byte is dropped, and is not taken for Alt
                // with a letter.
                if (byte >= 0) keys.push_back(byte);
                return;
            }
        }
        // E1h without its top bit is 61h, the letter a, so it becomes Alt-A: 0, 30. Other
        // characters give no key.
        const int plain = k & 0x7F;
        if (is_letter(plain)) push_extended(ALT_SCAN[(plain | 0x20) - 'a']);
    }

    void pump() {
        activate();
        for (int k = getch(); k != ERR; k = getch()) decode(k);
    }
};

Tty::Tty(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Defined here because destroying the unique_ptr needs the complete Impl.
Tty::~Tty() = default;

std::unique_ptr<Tty> Tty::open_own(const std::string& term) {
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) return nullptr;
    choose_locale();
    auto impl = std::make_unique<Impl>();
    impl->out = stdout;
    impl->in = stdin;
    // An empty name passes null, so curses takes the type from TERM; termname then tells setup
    // which one it was.
    impl->screen = newterm(term.empty() ? nullptr : term.c_str(), stdout, stdin);
    if (!impl->screen) return nullptr;
    impl->setup(term.empty() ? std::string(termname()) : term);
    return std::unique_ptr<Tty>(new Tty(std::move(impl)));
}

std::unique_ptr<Tty> Tty::open_device(const std::string& path, const std::string& term) {
    // O_NOCTTY keeps the device from becoming the controlling terminal, and O_CLOEXEC keeps it out
    // of programs started later.
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    if (!isatty(fd)) {
        ::close(fd);
        return nullptr;
    }
    // Each FILE gets its own descriptor, so closing both does not close one descriptor twice.
    const int in_fd = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (in_fd < 0) {
        ::close(fd);
        return nullptr;
    }
    auto impl = std::make_unique<Impl>();
    impl->own_files = true;
    impl->out = ::fdopen(fd, "w");
    impl->in = ::fdopen(in_fd, "r");
    if (!impl->out || !impl->in) {
        // A descriptor that got no FILE is closed here; the destructor of impl closes the other.
        if (!impl->out) ::close(fd);
        if (!impl->in) ::close(in_fd);
        return nullptr;
    }
    choose_locale();
    impl->screen = newterm(term.empty() ? nullptr : term.c_str(), impl->out, impl->in);
    if (!impl->screen) return nullptr;
    impl->setup(term.empty() ? std::string(termname()) : term);
    return std::unique_ptr<Tty>(new Tty(std::move(impl)));
}

int Tty::rows() const {
    impl_->activate();
    return LINES;
}

bool Tty::has_colours() const {
    return impl_->colours != ColourMode::none;
}

void Tty::draw(const Framebuffer& fb) {
    impl_->draw(fb);
}

void Tty::bell() {
    impl_->activate();
    beep();
}

bool Tty::key_waiting() {
    // Input is read only when the queue is empty, so the second half of an extended key comes
    // before newer keys.
    if (impl_->keys.empty()) impl_->pump();
    return !impl_->keys.empty();
}

int Tty::read_key() {
    if (impl_->keys.empty()) impl_->pump();
    if (impl_->keys.empty()) return -1;
    const int k = impl_->keys.front();
    impl_->keys.pop_front();
    return k;
}

// For waiting on input. Keys already in the queue do not make this descriptor readable, so
// key_waiting should be asked first.
int Tty::input_fd() const {
    return fileno(impl_->in);
}

void Tty::suspend() {
    impl_->activate();
    endwin();
}

void Tty::resume() {
    impl_->activate();
    // Another program may have written over the screen, so the refresh repaints all of it from
    // curses' copy. It also returns the terminal to curses mode after endwin.
    clearok(curscr, TRUE);
    curs_set(impl_->cursor_shown ? 1 : 0);
    refresh();
}

} // namespace trevanti::screen
