/*
 * Checks the emulated PC text screen by writing bytes with ANSI sequences to it and reading back
 * its cells, colours and cursor. A table drives most of this: each case sets the environment, runs
 * local_init, prepares the window if asked, writes its pieces and checks only the expectations it
 * gives. The tests after the table cover set-up, windows, the cursor, the CP437 glyphs and the
 * consoles that own such a screen, both headless and on a real pseudo-terminal.
 */
#include "platform/clock.h"
#include "platform/environment.h"
#include "screen/cp437.h"
#include "screen/headless_console.h"
#include "screen/local_console_tty.h"
#include "screen/local_screen.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

using namespace trevanti;
using screen::LocalScreen;

namespace {

// One run of cells in a single row, with columns and rows counted from 1. If attr is empty, only
// the characters are compared.
struct Expected {
    int x;
    int y;
    std::string text;                 // the characters from (x, y) on
    std::optional<std::uint8_t> attr; // of each of them
};

// An expectation left empty is not checked, so a case names only what it is about. The table uses
// designated initialisers, which must follow the order of these fields; moving a field breaks the
// cases that name it.
struct Case {
    const char* name = "";
    std::vector<std::string> writes = {};
    std::optional<std::uint8_t> attribute = {};
    std::optional<std::pair<int, int>> cursor = {}; // x, y
    std::vector<Expected> cells = {};
    int terminal_rows = 25;
    std::map<std::string, std::string, std::less<>> env = {};
    // Runs after local_init, before the writes.
    std::function<void(LocalScreen&)> prepare = {};
    std::optional<int> main_rows = {};
};

// Failures name the case instead of dumping its bytes.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

// As the console is during a call: the status area drawn below a main window.
void with_status_area(LocalScreen& s) {
    // The whole screen is opened first because the status rows lie outside the main window. With
    // 25 rows main_rows is 23, so the two lines land on rows 24 and 25.
    s.full_window();
    s.goto_xy(1, s.main_rows + 1);
    s.status_colours();
    s.print("STATUS ONE");
    s.goto_xy(1, s.main_rows + 2);
    s.print("STATUS TWO");
    s.normal_colours();
    // From here on scrolling and erasing stop at main_rows, which is what keeps the status lines
    // in place.
    s.set_window(s.main_rows);
}

// Both ends are included. lines(1, 24) in a window of 23 rows scrolls twice, so L3 ends on row 1,
// L24 on row 22, and the cursor waits on the blank row 23.
std::string lines(int from, int to) {
    std::string text;
    for (int i = from; i <= to; ++i) text += "L" + std::to_string(i) + "\r\n";
    return text;
}

// An attribute byte has the background in its high half and the foreground in its low half; 0x08
// is bold and 0x80 is blink. ANSI and the PC number red and blue the other way round: 31 gives 4
// and 34 gives 1. So "1;33;44" is bold 8 plus yellow 6 on blue 1, or 0x1E, and "5;31" is 0x80 plus
// 4, or 0x84.
const std::vector<Case>& cases() {
    // Parameters are kept as bytes, so 290 acts as 34 and column 266 as 10. Ten of them count:
    // after nine zeros 44 still sets the background, but in the case with 31 before it, it is the
    // eleventh and is dropped. A full line wraps at once: in the case on the last row "y" fills
    // column 80, the window scrolls, and "y" is found on row 22 with "z" below it.
    static const std::vector<Case> TABLE = {
        {.name = "BoldYellowOnBlue", .writes = {"\x1b[1;33;44m"}, .attribute = 0x1E},
        {.name = "ZeroIsLightGreyOnBlack", .writes = {"\x1b[1;33;44m\x1b[0m"}, .attribute = 0x07},
        {.name = "BlinkingRed", .writes = {"\x1b[0m", "\x1b[5;31m"}, .attribute = 0x84},
        {.name = "MAloneKeepsColours", .writes = {"\x1b[5;31m", "\x1b[m"}, .attribute = 0x84},
        {.name = "ColourMap",
         .writes = {"\x1b[34mB\x1b[36mC\x1b[0;33;46mY\x1b[0;35;41mM"},
         .cells = {{1, 1, "B", 0x01}, {2, 1, "C", 0x03}, {3, 1, "Y", 0x36}, {4, 1, "M", 0x45}}},
        {.name = "RowTenColumnTwenty", .writes = {"\x1b[10;20H"}, .cursor = {{20, 10}}},
        {.name = "HAloneIsHome", .writes = {"\x1b[10;20H\x1b[H"}, .cursor = {{1, 1}}},
        {.name = "SequenceSplitAcrossWrites",
         .writes = {"\x1b[1;", "31mABC"},
         .cursor = {{4, 1}},
         .cells = {{1, 1, "ABC", 0x0C}}},
        {.name = "EscAtEndOfWrite",
         .writes = {"x\x1b", "[32mG"},
         .cells = {{1, 1, "xG", std::nullopt}, {2, 1, "G", 0x02}}},
        {.name = "ByteAfterEscSkipped",
         .writes = {"\x1b"
                    "5mX"},
         .attribute = 0x07,
         .cells = {{1, 1, "X", 0x07}}},
        {.name = "UnknownLetterEndsSequence", .writes = {"\x1b[5zX"}, .cells = {{1, 1, "X", 0x07}}},
        {.name = "SequencesAndTextInOneWrite",
         .writes = {"\x1b[31mR\x1b[32mG\x1b[2;3HT"},
         .cells =
             {{1, 1, "RG", std::nullopt}, {1, 1, "R", 0x04}, {2, 1, "G", 0x02}, {3, 2, "T", 0x02}}},
        {.name = "EraseDisplayClearsOnlyMainWindow",
         .writes = {"text\r\n\x1b[2J"},
         .cursor = {{1, 1}},
         .cells = {{1, 1, std::string(80, ' '), 0x0F},
                   {1, 24, "STATUS ONE", 0x70},
                   {1, 25, "STATUS TWO", 0x70}},
         .prepare = with_status_area},
        {.name = "OvcrtKeepsTwentyFiveRows",
         .writes = {"\x1b[25;1H"},
         .cursor = {{1, 25}},
         .terminal_rows = 50,
         .env = {{"OVCRT", "1"}},
         .main_rows = 23},
        {.name = "PcbBioKeepsTwentyFiveRows",
         .writes = {"\x1b[26;1H"},
         .cursor = {{1, 1}},
         .terminal_rows = 43,
         .env = {{"PCB", "/M /BIO"}},
         .main_rows = 23},
        {.name = "FiftyRowScreen",
         .writes = {"\x1b[50;1H"},
         .cursor = {{1, 50}},
         .terminal_rows = 50,
         .main_rows = 48},
        {.name = "FiftyRowMainWindowEndsAtRow48",
         .writes = {"\x1b[48;2H", "\x1b[49;1H"},
         .cursor = {{2, 48}},
         .terminal_rows = 50,
         .prepare = [](LocalScreen& s) { s.set_window(s.main_rows); }},
        {.name = "ScrollingKeepsStatusArea",
         .writes = {lines(1, 24)},
         .cursor = {{1, 23}},
         .cells = {{1, 1, "L3 ", std::nullopt},
                   {1, 22, "L24", std::nullopt},
                   {1, 23, std::string(80, ' '), 0x0F},
                   {1, 24, "STATUS ONE", 0x70}},
         .prepare = with_status_area},
        {.name = "EightyColumnsWrap",
         .writes = {std::string(80, 'A') + "B"},
         .cursor = {{2, 2}},
         .cells = {{1, 1, std::string(80, 'A'), std::nullopt}, {1, 2, "B", std::nullopt}}},
        {.name = "FullLineLeavesCursorOnNextRow",
         .writes = {std::string(80, 'A')},
         .cursor = {{1, 2}}},
        {.name = "WrapOnLastRowScrolls",
         .writes = {"\x1b[23;1H" + std::string(79, 'x') + "yz"},
         .cursor = {{2, 23}},
         .cells = {{80, 22, "y", std::nullopt},
                   {1, 23, "z ", std::nullopt},
                   {1, 24, "STATUS ONE", std::nullopt}},
         .prepare = with_status_area},
        {.name = "BackspaceMovesLeftWithinLine",
         .writes = {"AB\bC\r\n\b\bD"},
         .cursor = {{2, 2}},
         .cells = {{1, 1, "AC ", std::nullopt}, {1, 2, "D", std::nullopt}}},
        {.name = "CarriageReturnOnly",
         .writes = {"ABC\rX"},
         .cursor = {{2, 1}},
         .cells = {{1, 1, "XBC", std::nullopt}}},
        {.name = "LineFeedKeepsColumn",
         .writes = {"AB\nC"},
         .cursor = {{4, 2}},
         .cells = {{1, 1, "AB ", std::nullopt}, {1, 2, "  C", std::nullopt}}},
        {.name = "BellIsNotShown", .writes = {"A\aB"}, .cells = {{1, 1, "AB ", std::nullopt}}},
        {.name = "ControlBytesAreGlyphs",
         .writes = {std::string("\x01\x00\x0c\x7f\xc9", 5)},
         .cursor = {{6, 1}},
         .cells = {{1, 1, std::string("\x01\x00\x0c\x7f\xc9", 5), std::nullopt}}},
        {.name = "EleventhParameterDropped",
         .writes = {"\x1b[0;0;0;0;0;0;0;0;0;31;44m"},
         .attribute = 0x04},
        {.name = "TenthParameterCounts",
         .writes = {"\x1b[0;0;0;0;0;0;0;0;0;44m"},
         .attribute = 0x17},
        {.name = "ParameterModulo256", .writes = {"\x1b[1;290m"}, .attribute = 0x09},
        {.name = "PositionModulo256", .writes = {"\x1b[5;266H"}, .cursor = {{10, 5}}},
        {.name = "EmptyParameterKeepsDefault", .writes = {"\x1b[3;;5H"}, .cursor = {{1, 3}}},
        {.name = "MoveBelowWindowIgnored",
         .writes = {"\x1b[5;5H\x1b[24;1H"},
         .cursor = {{5, 5}},
         .prepare = [](LocalScreen& s) { s.set_window(s.main_rows); }},
        {.name = "MovePastColumn80Ignored",
         .writes = {"\x1b[5;78H\x1b[3C\x1b[5;81H"},
         .cursor = {{78, 5}}},
        {.name = "MovesStopAtTopLeft", .writes = {"\x1b[3;3H\x1b[10A\x1b[10D"}, .cursor = {{1, 1}}},
        {.name = "CursorDownAndRight", .writes = {"\x1b[2B\x1b[4C"}, .cursor = {{5, 3}}},
        {.name = "SaveAndRestoreCursor",
         .writes = {"\x1b[5;6H\x1b[s\x1b[1;1HX\x1b[uY"},
         .cells = {{6, 5, "Y", std::nullopt}, {1, 1, "X", std::nullopt}}},
        {.name = "RestoreWithoutSaveGoesHome", .writes = {"\x1b[5;6H\x1b[u"}, .cursor = {{1, 1}}},
        {.name = "EraseLineEndInCurrentColours",
         .writes = {"ABCDEF\x1b[1;3H\x1b[44m\x1b[K"},
         .cursor = {{3, 1}},
         .cells = {{1, 1, "AB    ", std::nullopt}, {1, 1, "AB", 0x07}, {3, 1, "    ", 0x17}}},
    };
    // The table is a static local, so the returned reference stays valid for the whole run.
    return TABLE;
}

// The fixture holds nothing: each case makes its own environment and screen in the test body, so
// no colours or half-read sequences pass from one to the next.
class LocalScreenCases : public ::testing::TestWithParam<Case> {};

TEST_P(LocalScreenCases, BytesGiveScreen) {
    const Case& c = GetParam();
    platform::TestEnvironment env;
    // These must be in place before local_init, which takes the OVCRT and PCB settings into
    // account when it sizes the screen.
    for (const auto& [name, value] : c.env) env.set(name, value);
    LocalScreen s;
    s.local_init(env, c.terminal_rows);
    // Comes after local_init because the preparations use main_rows, which is worked out there
    // from the number of rows.
    if (c.prepare) c.prepare(s);
    // Each piece is a call of its own on the same screen, so a sequence cut between two pieces has
    // to be carried over.
    for (const auto& w : c.writes) s.local_write(w);
    if (c.attribute) {
        EXPECT_EQ(s.attribute(), *c.attribute);
    }
    if (c.cursor) {
        EXPECT_EQ(s.where_x(), c.cursor->first);
        EXPECT_EQ(s.where_y(), c.cursor->second);
    }
    if (c.main_rows) {
        EXPECT_EQ(s.main_rows, *c.main_rows);
    }
    const screen::Framebuffer& fb = s.framebuffer();
    for (const auto& e : c.cells) {
        for (std::size_t i = 0; i < e.text.size(); ++i) {
            const int x = e.x + static_cast<int>(i);
            // An assertion, not an expectation: a wrong position in the table ends the case before
            // a cell outside the screen is read.
            ASSERT_TRUE(fb.contains(x, e.y));
            // The cast is needed where char is signed: 0xC9 would otherwise compare as a negative
            // number and never match.
            EXPECT_EQ(fb.cell(x, e.y).ch, static_cast<std::uint8_t>(e.text[i]))
                << "column " << x << " row " << e.y;
            if (e.attr) {
                EXPECT_EQ(fb.cell(x, e.y).attr, *e.attr) << "column " << x << " row " << e.y;
            }
        }
    }
}

// The case name becomes part of the test name, so it must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Table, LocalScreenCases, ::testing::ValuesIn(cases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LocalScreen, TerminalRowsGiveMainRowsAndWindow) {
    struct Rows {
        int terminal;
        int rows;
    };
    // 0 is a terminal that gives no size; tiny and huge ones are held to what a byte counts.
    for (const Rows r : {Rows{25, 25}, Rows{43, 43}, Rows{0, 25}, Rows{2, 25}, Rows{300, 255}}) {
        platform::TestEnvironment env;
        LocalScreen s;
        s.local_init(env, r.terminal);
        EXPECT_EQ(s.rows(), r.rows) << r.terminal;
        // Two rows are set aside for status, so 43 rows give 41. The window still starts as the
        // full screen, status rows included, until set_window narrows it.
        EXPECT_EQ(s.main_rows, r.rows - 2) << r.terminal;
        EXPECT_EQ(s.window_last_row(), r.rows) << r.terminal;
    }
}

// An empty OVCRT counts as unset, while a value such as "x" turns direct video off. In PCB the
// match is case-sensitive and need not be a whole word: "/bio" changes nothing, but "/BIOS" counts
// as "/BIO".
TEST(LocalScreen, BiosOutputClearsDirectVideo) {
    struct Vars {
        const char* ovcrt;
        const char* pcb;
        bool direct;
    };
    for (const Vars v :
         {Vars{nullptr, nullptr, true}, Vars{"", "/M", true}, Vars{nullptr, "/bio", true},
          Vars{"", "/M /BIOS", false}, Vars{"x", nullptr, false}}) {
        platform::TestEnvironment env;
        // A null pointer leaves the variable unset, which is a different case from setting it to
        // an empty string.
        if (v.ovcrt) env.set("OVCRT", v.ovcrt);
        if (v.pcb) env.set("PCB", v.pcb);
        LocalScreen s;
        s.local_init(env, 43);
        EXPECT_EQ(s.direct_video, v.direct) << (v.ovcrt ? v.ovcrt : "-") << (v.pcb ? v.pcb : "-");
        // Without direct video the 43 rows of the terminal are ignored and the screen keeps 25.
        EXPECT_EQ(s.rows(), v.direct ? 43 : 25);
    }
}

TEST(LocalScreen, InitTakesAnsiColoursFromAttribute) {
    platform::TestEnvironment env;
    LocalScreen s;
    // Has to come before local_init, which splits the attribute: 0x3E gives background 3 and
    // foreground 6, with the bold bit left out of ansi_fg.
    s.set_attribute(0x3E);
    s.local_init(env, 25);
    EXPECT_EQ(s.ansi_fg, 6);
    EXPECT_EQ(s.ansi_bg, 3);
    s.local_write("\x1b[m");
    EXPECT_EQ(s.attribute(), 0x3E); // bold kept from the attribute, colours from ansi_fg/bg
}

TEST(LocalScreen, FixedColourSettings) {
    LocalScreen s;
    s.status_colours();
    EXPECT_EQ(s.attribute(), 0x70);
    // The same colours as the status area with the blink bit added: 0x70 + 0x80.
    s.flag_colours();
    EXPECT_EQ(s.attribute(), 0xF0);
    s.normal_colours();
    EXPECT_EQ(s.attribute(), 0x0F);
}

TEST(LocalScreen, WindowOutsideScreenIgnored) {
    LocalScreen s;
    s.set_window(23);
    s.goto_xy(4, 5);
    // 0 and 26 lie just outside the 25 rows. A refused call must change nothing, so the cursor is
    // checked along with the window; full_window, by contrast, also sends the cursor home.
    s.set_window(0);
    s.set_window(26);
    EXPECT_EQ(s.window_last_row(), 23);
    EXPECT_EQ(s.where_x(), 4);
    EXPECT_EQ(s.where_y(), 5);
    s.full_window();
    EXPECT_EQ(s.window_last_row(), 25);
    EXPECT_EQ(s.where_x(), 1);
    EXPECT_EQ(s.where_y(), 1);
}

TEST(LocalScreen, ParkedCursorHiddenUntilNextMove) {
    LocalScreen s;
    s.goto_xy(7, 3);
    // Parking only hides the cursor. Its position is kept, and either a move or written text shows
    // it again.
    s.park_cursor();
    EXPECT_FALSE(s.framebuffer().cursor_visible);
    EXPECT_EQ(s.where_x(), 7);
    s.goto_xy(1, 1);
    EXPECT_TRUE(s.framebuffer().cursor_visible);
    s.park_cursor();
    s.local_write("a");
    EXPECT_TRUE(s.framebuffer().cursor_visible);
}

TEST(LocalScreen, BellsAreCounted) {
    LocalScreen s;
    s.local_write("\a\a");
    s.local_write("x\a");
    // The count runs on across writes, 2 from the first and 1 from the second.
    EXPECT_EQ(s.bell_count(), 3u);
}

TEST(Cp437, GlyphsOfThePcScreen) {
    // Code 0 shows as a space, while the other control codes have pictures of their own.
    EXPECT_EQ(screen::cp437_to_unicode(0x00), U' ');
    EXPECT_EQ(screen::cp437_to_unicode(0x01), U'\u263A');
    EXPECT_EQ(screen::cp437_to_unicode(0x18), U'\u2191');
    EXPECT_EQ(screen::cp437_to_unicode(0x19), U'\u2193');
    EXPECT_EQ(screen::cp437_to_unicode('A'), U'A');
    EXPECT_EQ(screen::cp437_to_unicode(0x7F), U'\u2302');
    EXPECT_EQ(screen::cp437_to_unicode(0x80), U'\u00C7');
    EXPECT_EQ(screen::cp437_to_unicode(0xB3), U'\u2502');
    EXPECT_EQ(screen::cp437_to_unicode(0xC9), U'\u2554');
    EXPECT_EQ(screen::cp437_to_unicode(0xDB), U'\u2588');
    EXPECT_EQ(screen::cp437_to_unicode(0xE1), U'\u00DF');
    EXPECT_EQ(screen::cp437_to_unicode(0xFE), U'\u25A0');
    EXPECT_EQ(screen::cp437_to_unicode(0xFF), U'\u00A0');
}

TEST(Cp437, EveryByteHasItsOwnGlyph) {
    // Starts at 1 because 0 shares the space with 0x20 and could not come back as itself. The
    // round trip also proves that no two of the other 255 bytes share a glyph.
    for (int b = 1; b < 256; ++b)
        EXPECT_EQ(screen::unicode_to_cp437(screen::cp437_to_unicode(static_cast<std::uint8_t>(b))),
                  b)
            << b;
    // -1 means that no byte has this character, and it cannot be mistaken for a byte value.
    EXPECT_EQ(screen::unicode_to_cp437(U'\u20AC'), -1);
}

TEST(HeadlessConsole, ScreenAndTranscript) {
    screen::HeadlessConsole con;
    con.write("\x1b[1;32mOK");
    // The transcript keeps the bytes exactly as written, sequences included, while the screen has
    // already acted on them: bold 8 plus green 2 is 0x0A.
    EXPECT_EQ(con.written(), "\x1b[1;32mOK");
    EXPECT_EQ(con.screen().framebuffer().cell(2, 1).ch, 'K');
    EXPECT_EQ(con.screen().attribute(), 0x0A);
    EXPECT_EQ(con.screen().where_x(), 3);
    EXPECT_FALSE(con.key_waiting());
    // With no key to give, the call returns -1 at once instead of waiting.
    EXPECT_EQ(con.read_key(), -1);
    EXPECT_EQ(con.wait_fd(), -1);
    EXPECT_TRUE(con.headless());
    con.clear_written();
    EXPECT_EQ(con.written(), "");

    // False turns off only the transcript; the text still reaches the screen, so "abc" leaves the
    // cursor in column 4.
    screen::HeadlessConsole quiet(false);
    quiet.write("abc");
    EXPECT_EQ(quiet.written(), "");
    EXPECT_EQ(quiet.screen().where_x(), 4);
}

TEST(OpenLocalConsole, HeadlessWithoutUsableTerminal) {
    trevanti::testing::TempDir dir;
    platform::TestClock clock;
    dir.write("plain", "not a terminal");
    struct Choice {
        const char* localtty;
        bool stdio_is_caller;
    };
    // LOCALTTY=none, a device that is missing or no terminal, and the caller on standard I/O
    // with no LOCALTTY: none of them can show the node's screen.
    for (const Choice c : {Choice{"none", false}, Choice{"/nonexistent/tty", false},
                           Choice{nullptr, true}, Choice{"", true}}) {
        platform::TestEnvironment env;
        env.set("TERM", "xterm");
        // Gives the headless console a setting to obey: 25 rows and no direct video below show
        // that its screen was set up from this environment.
        env.set("OVCRT", "1");
        if (c.localtty) env.set("LOCALTTY", c.localtty);
        auto con = screen::open_local_console(env, clock, c.stdio_is_caller);
        ASSERT_TRUE(con);
        EXPECT_TRUE(con->headless()) << (c.localtty ? c.localtty : "(unset)");
        EXPECT_EQ(con->screen().rows(), 25);
        EXPECT_FALSE(con->screen().direct_video);
    }
    platform::TestEnvironment env;
    env.set("TERM", "xterm");
    env.set("LOCALTTY", dir.file("plain"));
    // This path exists and can be opened, so it is the check for a terminal that has to turn it
    // down.
    EXPECT_TRUE(screen::open_local_console(env, clock, false)->headless());
}

// A long listing would draw the terminal for every piece of it: the console draws at most
// every 20 ms of the clock, and at once when the program is about to wait.
TEST(TtyConsoleTest, DrawsOnATimeBasisAndBeforeAWait) {
    // The test holds the terminal side and reads what the console draws; the console opens the
    // device side by its name.
    int terminal = -1, device = -1;
    char name[128] = {};
    ASSERT_EQ(::openpty(&terminal, &device, name, nullptr, nullptr), 0);
    ::fcntl(terminal, F_SETFL, ::fcntl(terminal, F_GETFL) | O_NONBLOCK);
    // Returns only what was drawn since the last call. The descriptor is non-blocking, so the read
    // fails once nothing is left, which ends the loop instead of hanging the test.
    auto drawn = [terminal] {
        std::string got;
        char buf[4096];
        for (ssize_t n; (n = ::read(terminal, buf, sizeof buf)) > 0;)
            got.append(buf, static_cast<std::size_t>(n));
        return got;
    };
    // Time moves only when the test advances this clock, so the limits can be checked to the
    // millisecond.
    platform::TestClock clock;
    clock.advance_ms(1000);
    platform::TestEnvironment env;
    env.set("TERM", "xterm");
    env.set("OVCRT", "1");
    env.set("LOCALTTY", name);
    auto con = screen::open_local_console(env, clock, false);
    ASSERT_FALSE(con->headless());
    // Throws away what was drawn on opening, so that the checks below see only later output.
    drawn();

    con->write("first");
    // Stops one millisecond short of the interval, so neither this write nor the look for a key
    // may draw.
    clock.advance_ms(screen::LocalConsoleTty::DRAW_EVERY_MS - 1);
    con->write(" second");
    EXPECT_FALSE(con->key_waiting());
    EXPECT_EQ(drawn().find("first"), std::string::npos) << "drawn within 20 ms";
    clock.advance_ms(1);
    con->write(" third");
    // The three pieces arrive as one run of text, so the held writes were drawn together and none
    // was lost.
    EXPECT_NE(drawn().find("first second third"), std::string::npos);

    // The clock has not moved since the last draw, so this text is held until present draws it
    // regardless of the time.
    con->write(" fourth");
    EXPECT_EQ(drawn().find("fourth"), std::string::npos);
    con->present();
    EXPECT_NE(drawn().find("fourth"), std::string::npos);
    // The console goes first, while both sides of the pair are still open, so its clean-up does
    // not meet a closed terminal.
    con.reset();
    ::close(device);
    ::close(terminal);
}

} // namespace
