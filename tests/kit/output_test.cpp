/*
 * Runs the kit's output calls against a scripted console, an in-memory connection and a counting
 * printer, and compares what each destination gets from the same write. A test on a whole kit
 * first calls online(), then writes text, presses keys or moves the clock, and reads the outcome
 * from line.sent(), screen() or the terminal state. Many cases meet in line_count, which counts
 * lines but also carries the non-stop and abort states that later output acts on. Sent text piles
 * up on the line, so tests clear it between steps.
 */
#include "kit/caller/caller_steps.h"
#include "kit/core/ansi_colours.h"
#include "kit/core/call_log.h"
#include "kit/core/clock_time.h"
#include "kit/terminal/key_wait.h"
#include "kit/terminal/output.h"
#include "kit/terminal/terminal_steps.h"
#include "tests/kit/kit_fixture.h"
#include "tests/kit/scripted_console.h"
#include "tests/support/memory_connection.h"

#include <functional>
#include <memory>
#include <unistd.h>
#include <vector>

namespace trevanti {
namespace {

using testing::KitFixture;
using testing::ScriptedConsole;

// A printer that takes a given number of bytes and then times out.
class TestPrinter : public platform::Printer {
  public:
    // A refused character is not recorded, so printed holds exactly what was accepted: with room
    // for 3, "Hello" leaves "Hel".
    bool print(char c) override {
        if (room == 0) return false;
        --room;
        printed += c;
        return true;
    }
    std::string printed;
    std::size_t room = 1000000;
};

class TestPrinters : public platform::Printers {
  public:
    // The number is recorded before the answer is chosen, so a request that gets null still shows
    // in asked. Only number 1 has a printer.
    platform::Printer* printer(int n) override {
        asked.push_back(n);
        return n == 1 ? &lpt1 : nullptr;
    }
    TestPrinter lpt1;
    std::vector<int> asked;
};

class OutputTest : public KitFixture {
  protected:
    // A caller online through the test connection; the node shows what the caller gets.
    kit::Kit& online() {
        // Replaces any kit from an earlier call, so a reference returned before is no longer
        // valid.
        owned_kit =
            std::make_unique<kit::Kit>(kit::KitPlatform{files, clock, env, keyboard, &printers});
        kit::connect_terminal(*owned_kit);
        kit::connect_caller(*owned_kit);
        kit::Kit& kit = *owned_kit;
        // Output goes to the line only for a caller who is not local. The alarm is switched on
        // below so that bells also reach the node's screen unless a test turns it off.
        kit.caller.LocalLogin = false;
        kit.port = &line;
        kit.pcboard_sys.set_flag(kit::sys::CALLER_ALARM, true);
        return kit;
    }
    // The scripted console works both ways: it plays the keys and keeps what was written to the
    // node's screen.
    const std::string& screen() const { return keyboard.written(); }

    ScriptedConsole keyboard;
    TestPrinters printers;
    testing::MemoryConnection line;
    // Declared last and so destroyed first, while the line and the printers it points to still
    // exist.
    std::unique_ptr<kit::Kit> owned_kit;
};

// The count stops at MOST_LINES_COUNTED instead of running on into a value with a special meaning,
// and the special values in turn do not move. With a plain increment, a long listing could switch
// itself to another state, or non-stop could wear off.
TEST(LineCount, CountingNeverReachesASpecialValue) {
    const struct {
        kit::LineCount from;
        int lines;
        kit::LineCount after;
    } cases[] = {
        {kit::LineCount::counted(0), 5, kit::LineCount::counted(5)},
        {kit::LineCount::counted(0), 5000, kit::LineCount::counted(kit::MOST_LINES_COUNTED)},
        {kit::PAGE_START, 998, kit::LineCount::counted(kit::MOST_LINES_COUNTED)},
        {kit::NON_STOP, 40000, kit::NON_STOP},
        {kit::LOGGING_OFF, 30000, kit::LOGGING_OFF},
        {kit::PAGE_STOPPED, 5000, kit::PAGE_STOPPED},
        {kit::OUTPUT_ABORTED, 8000, kit::OUTPUT_ABORTED},
        {kit::ABORT_PENDING, 10, kit::ABORT_PENDING},
    };
    for (const auto& c : cases) {
        kit::TerminalState term;
        term.line_count = c.from;
        for (int i = 0; i < c.lines; ++i) kit::count_line_end(term);
        EXPECT_EQ(term.line_count, c.after) << c.from.lines << " + " << c.lines;
    }
}

// Three settings of the same call: both destinations, the caller alone with DISPLAY off, and the
// screen alone for a local login, even though the port is still attached.
TEST_F(OutputTest, OneWriteReachesTheCallerAndTheNodesScreen) {
    kit::Kit& kit = online();
    kit::out_text(kit, "Hello");
    EXPECT_EQ(line.sent(), "Hello");
    EXPECT_EQ(screen(), "Hello");

    kit.pcboard_sys.set_flag(kit::sys::DISPLAY, false);
    kit::out_text(kit, " there");
    EXPECT_EQ(line.sent(), "Hello there");
    EXPECT_EQ(screen(), "Hello");

    kit.caller.LocalLogin = true;
    kit.pcboard_sys.set_flag(kit::sys::DISPLAY, true);
    kit::out_text(kit, "!");
    EXPECT_EQ(line.sent(), "Hello there");
    EXPECT_EQ(screen(), "Hello!");
}

// The limit applies to one write, and the 60 characters past it are dropped, not carried into
// another write.
TEST_F(OutputTest, WritesAreCutTo240) {
    kit::Kit& kit = online();
    kit::out_text(kit, std::string(300, 'x'));
    EXPECT_EQ(line.sent(), std::string(240, 'x'));
    EXPECT_EQ(screen(), std::string(240, 'x'));
}

// With the alarm off, a bell is removed from the screen's copy and from current_line, while the
// caller's copy stays whole. out_bell sends a single bell, so nothing of it is left for the
// screen.
TEST_F(OutputTest, BellWithTheCallerAlarmOffReachesOnlyTheCaller) {
    kit::Kit& kit = online();
    kit.pcboard_sys.set_flag(kit::sys::CALLER_ALARM, false);
    kit::out_text(kit, "\a\aWake up");
    kit::out_bell(kit);
    EXPECT_EQ(line.sent(), "\a\aWake up\a");
    EXPECT_EQ(screen(), "\aWake up"); // only the first bell of a write is taken out
    EXPECT_EQ(kit.term.current_line, "\aWake up");

    kit.pcboard_sys.set_flag(kit::sys::CALLER_ALARM, true);
    kit::out_bell(kit);
    EXPECT_EQ(screen(), "\aWake up\a");
}

// Writes add to the line until a carriage return comes; an empty write changes nothing. The write
// "\rxyz" leaves the record empty, and the next one starts it again with "12".
TEST_F(OutputTest, CurrentLineHoldsWhatFollowsTheLastCarriageReturn) {
    kit::Kit& kit = online();
    const struct {
        const char* write;
        const char* current_line;
    } steps[] = {
        {"abc", "abc"}, {"def", "abcdef"}, {"", "abcdef"}, {"\rxyz", ""}, {"12", "12"},
    };
    for (const auto& s : steps) {
        kit::out_text(kit, s.write);
        EXPECT_EQ(kit.term.current_line, s.current_line) << s.write;
    }
    kit::out_newline(kit);
    EXPECT_EQ(kit.term.current_line, "\n");
    // The "\n" left by the newline and 300 more characters would make 301; the record stops at
    // 255.
    for (int i = 0; i < 3; ++i) kit::out_text(kit, std::string(100, 'a'));
    EXPECT_EQ(kit.term.current_line.size(), 255u);
}

TEST_F(OutputTest, LinesAreCounted) {
    kit::Kit& kit = online();
    kit.term.line_count = kit::PAGE_START;
    kit::out_line(kit, "one");
    kit::out_macro_line(kit, "$YES$");
    kit::out_newline(kit);
    EXPECT_EQ(kit.term.line_count, kit::LineCount::counted(4));
    EXPECT_EQ(line.sent(), "one\r\nYES\r\n\r\n");

    kit.term.line_count = kit::NON_STOP;
    for (int i = 0; i < 100; ++i) kit::out_line(kit, "x");
    EXPECT_EQ(kit.term.line_count, kit::NON_STOP); // non-stop holds however many lines come
}

// The carrier is already gone when the text is written, yet both the text and the line end go out;
// ending the call does not cut the output short.
TEST_F(OutputTest, NewlineFindsALostCarrierAndStillWritesTheLineEnd) {
    kit::Kit& kit = online();
    kit.caller.RunMode = 'R'; // no "Carrier Lost" message for this run mode
    line.drop_carrier();
    kit::out_text(kit, "last");
    kit::out_newline(kit);
    EXPECT_TRUE(kit.caller.CallEnded);
    EXPECT_EQ(line.sent(), "last\r\n");
}

// An abort has two stages. abort_output empties the line's input, the typeahead and the command
// line and leaves ABORT_PENDING; the next output writes ^K on a line of its own and moves the
// state to OUTPUT_ABORTED. The text itself is still sent in both stages, so stopping a listing is
// up to the code that produces it.
TEST_F(OutputTest, CallerCtrlKDuringAListing) {
    kit::Kit& kit = online();
    kit.term.typeahead = "abc";
    kit.term.command_line = "1;2;3";
    kit::out_line(kit, "line 1");
    line.type("queued keys");
    kit::abort_output(kit); // what the port driver does on the caller's Ctrl-K
    EXPECT_EQ(line.flushes(), 1);
    EXPECT_FALSE(line.has_byte());
    EXPECT_EQ(kit.term.line_count, kit::ABORT_PENDING);
    EXPECT_EQ(kit.term.typeahead, "");
    EXPECT_EQ(kit.term.command_line, "");

    line.clear_sent();
    kit::out_line(kit, "line 2");
    EXPECT_EQ(line.sent(), "^K\r\nline 2\r\n");
    EXPECT_EQ(kit.term.line_count, kit::OUTPUT_ABORTED);

    line.clear_sent();
    kit::out_line(kit, "line 3"); // the "^K" comes once
    EXPECT_EQ(line.sent(), "line 3\r\n");
}

// An empty write is not a no-op: it still takes a key from the node's keyboard and settles a
// pending abort, on the line and on the screen alike.
TEST_F(OutputTest, EmptyTextStillPollsAndShowsThePendingAbort) {
    kit::Kit& kit = online();
    kit.term.line_count = kit::ABORT_PENDING;
    keyboard.press("x");
    kit::out_text(kit, "");
    EXPECT_EQ(line.sent(), "^K\r\n");
    EXPECT_EQ(screen(), "^K\r\n");
    EXPECT_EQ(kit.term.line_count, kit::OUTPUT_ABORTED); // the line end does not move it
    EXPECT_EQ(kit.term.typeahead, "x");
}

// The first write takes "a", and the other four come at the same clock time, so they do not look.
// Each later round shows that 9 ms is too soon and that the tenth brings a look; three rounds are
// enough for Up, the carrier-lost code and "b", even at one key a look.
TEST_F(OutputTest, NodeKeyboardDuringOutput) {
    kit::Kit& kit = online();
    // Starts from zero so that the 5 read at the end is exactly what the one Up key added.
    kit.pcboard_sys.set_word(kit::sys::CREDIT, 0);
    keyboard.press("a");
    keyboard.press_extended(72); // Up: the sysop gives five minutes
    keyboard.press("\xE3");      // the carrier-lost code is never a key
    keyboard.press("b");
    // Output looks at the keyboard every 10 ms of the clock, not at every write.
    for (int i = 0; i < 5; ++i) kit::out_text(kit, ".");
    EXPECT_EQ(kit.term.typeahead, "a");
    for (int i = 0; i < 3; ++i) {
        const std::size_t left = keyboard.keys_left();
        clock.advance_ms(9);
        kit::out_text(kit, ".");
        EXPECT_EQ(keyboard.keys_left(), left) << "looked within 10 ms";
        clock.advance_ms(1);
        kit::out_text(kit, ".");
    }
    EXPECT_EQ(kit.term.typeahead, "ab");
    EXPECT_EQ(kit.pcboard_sys.int16(kit::sys::CREDIT), 5);

    keyboard.press_extended('c'); // a scan code the console has no use for is taken too
    clock.advance_ms(10);
    kit::out_text(kit, ".");
    EXPECT_EQ(kit.term.typeahead, "ab");
    EXPECT_EQ(keyboard.keys_left(), 0u);
}

// The node's screen is drawn on a time basis while output runs, so whatever waits shows it
// first: what the sysop sees is never behind while nothing happens.
TEST_F(OutputTest, TheNodesScreenIsShownBeforeEveryWait) {
    kit::Kit& kit = online();
    const struct {
        const char* what;
        std::function<void()> wait;
    } waits[] = {
        {"delay", [&] { kit::delay_ms(kit, 50); }},
        {"time slice", [&] { kit::give_up_slice(kit, 10); }},
        {"no key", [&] { EXPECT_EQ(kit::get_key(kit), kit::KEY_CARRIER_LOST); }},
    };
    // Lets get_key give up when no key comes; its result is then KEY_CARRIER_LOST, the same value
    // as for a lost carrier.
    kit.board.keyboard_timeout = 1;
    for (const auto& w : waits) {
        kit::out_text(kit, "shown");
        // Read after the write, so a showing caused by out_text itself does not count for the
        // wait.
        const int before = keyboard.presented();
        w.wait();
        EXPECT_GT(keyboard.presented(), before) << w.what;
    }
}

// The key is found during the "listing" write, after that write's check for a pending abort, so
// the ^K appears only ahead of the next write.
TEST_F(OutputTest, CtrlKAtTheNodesKeyboard) {
    kit::Kit& kit = online();
    kit.term.typeahead = "xy";
    keyboard.press("\x0b");
    kit::out_text(kit, "listing");
    EXPECT_EQ(line.flushes(), 1);
    EXPECT_EQ(kit.term.line_count, kit::ABORT_PENDING);
    EXPECT_EQ(kit.term.typeahead, "");
    line.clear_sent();
    kit::out_text(kit, "more");
    EXPECT_EQ(line.sent(), "^K\r\nmore");
}

// All 200 keys are taken off the console, but the last 72 are dropped, so a full typeahead does
// not leave keys waiting.
TEST_F(OutputTest, TypeaheadKeepsTheFirst128Keys) {
    kit::Kit& kit = online();
    std::string keys;
    // Runs through 64 characters from '0' to 'o', which keeps control codes such as Ctrl-K out of
    // the input.
    for (int i = 0; i < 200; ++i) keys += static_cast<char>('0' + i % 64);
    keyboard.press(keys);
    for (int i = 0; i < 200; ++i) {
        kit::out_text(kit, "-");
        // Moves past the 10 ms between two looks at the keyboard; without it only the first write
        // would look.
        clock.advance_ms(10);
    }
    EXPECT_EQ(kit.term.typeahead, keys.substr(0, 128));
    EXPECT_EQ(keyboard.keys_left(), 0u);
}

// capture_on alone decides whether a write is captured: the file is still open when the second
// line goes out.
TEST_F(OutputTest, CaptureFileGetsTheOutput) {
    kit::Kit& kit = online();
    kit.capture.assign("C:\\DEBUG.OUT");
    ASSERT_EQ(kit.capture.append(), 0);
    kit.caller.capture_on = true;
    kit::out_line(kit, "captured");
    kit.caller.capture_on = false;
    kit::out_line(kit, "not captured");
    // Closed before the file is read back, so text still held in a buffer is written out.
    kit.capture.close();
    EXPECT_EQ(dir.read("DEBUG.OUT"), "captured\r\n");
}

// /dev/full can be opened but refuses data with a disk-full error, so append succeeds and the
// failure comes only while writing. The report goes to the node's screen; the caller gets the 400
// characters and nothing else.
TEST_F(OutputTest, CaptureWriteErrorIsReportedAndOutputGoesOn) {
    kit::Kit& kit = online();
    // A capture file on a full disk.
    ASSERT_EQ(::symlink("/dev/full", dir.file("DEBUG.OUT").c_str()), 0);
    kit.capture.assign("C:\\DEBUG.OUT");
    ASSERT_EQ(kit.capture.append(), 0);
    kit.caller.capture_on = true;
    const std::string text(200, 'c');
    kit::out_text(kit, text);
    kit::out_text(kit, text);
    EXPECT_EQ(line.sent(), text + text);
    EXPECT_NE(screen().find(" DOS error ["), std::string::npos);
    EXPECT_NE(screen().find("on file [C:\\DEBUG.OUT] during [WRITE]"), std::string::npos);
}

// Printing needs both print_all and a printer number. A number of 0 just skips the printer and
// leaves print_all on, unlike a time-out, which turns it off.
TEST_F(OutputTest, PrintAllSendsOutputToThePrinter) {
    kit::Kit& kit = online();
    kit.board.printer = 1;
    kit::out_text(kit, "not printed");
    kit.term.print_all = true;
    kit::out_line(kit, "printed");
    EXPECT_EQ(printers.lpt1.printed, "printed\r\n");
    EXPECT_TRUE(kit.term.print_all);

    kit.board.printer = 0; // no printer configured: nothing is printed, nothing switched off
    kit::out_text(kit, "x");
    EXPECT_EQ(printers.lpt1.printed, "printed\r\n");
    EXPECT_TRUE(kit.term.print_all);
}

// The fourth character is refused, which clears the PRINTER flag and print_all, while the caller
// and the screen still get the whole word. Printing does not resume by itself when the printer has
// room again.
TEST_F(OutputTest, PrinterTimeOutStopsPrinting) {
    kit::Kit& kit = online();
    kit.board.printer = 1;
    kit.pcboard_sys.set_flag(kit::sys::PRINTER, true);
    kit.term.print_all = true;
    printers.lpt1.room = 3;
    kit::out_text(kit, "Hello");
    EXPECT_EQ(printers.lpt1.printed, "Hel");
    EXPECT_EQ(kit.pcboard_sys.text(kit::sys::PRINTER), " 0");
    EXPECT_FALSE(kit.term.print_all);
    EXPECT_EQ(line.sent(), "Hello");
    EXPECT_EQ(screen(), "Hello");

    printers.lpt1.room = 100;
    kit::out_text(kit, "again");
    EXPECT_EQ(printers.lpt1.printed, "Hel");
}

// A null printer is handled like one that times out, and it is asked for once.
TEST_F(OutputTest, APrinterNumberWithNoPrinterBehindItTimesOut) {
    kit::Kit& kit = online();
    kit.board.printer = 2;
    kit.pcboard_sys.set_flag(kit::sys::PRINTER, true);
    kit::print_text(kit, "x");
    EXPECT_EQ(printers.asked, std::vector<int>{2});
    EXPECT_EQ(kit.pcboard_sys.text(kit::sys::PRINTER), " 0");
    // Raised again because the failed print cleared it; otherwise the empty print could not be
    // seen to leave it alone.
    kit.pcboard_sys.set_flag(kit::sys::PRINTER, true);
    kit::print_text(kit, ""); // nothing to print, nothing fails
    EXPECT_TRUE(kit.pcboard_sys.flag(kit::sys::PRINTER));
}

// The number is taken modulo 256 and then cut to the write limit of 240: 257 gives 1, 256 gives
// none, and -1 becomes 255 and so gives 240.
TEST_F(OutputTest, Spaces) {
    kit::Kit& kit = online();
    const struct {
        int n;
        std::size_t written;
    } cases[] = {{0, 0}, {1, 1}, {3, 3}, {240, 240}, {255, 240}, {256, 0}, {257, 1}, {-1, 240}};
    for (const auto& c : cases) {
        line.clear_sent();
        kit::out_spaces(kit, c.n);
        EXPECT_EQ(line.sent(), std::string(c.written, ' ')) << c.n;
    }
    line.clear_sent();
    kit::out_space(kit);
    EXPECT_EQ(line.sent(), " ");
}

// Without ANSI the line is overwritten with blanks, as many as current_line holds plus the extra
// number passed in: 7 + 2 = 9. The printer cannot take text back, so it gets a line feed first.
TEST_F(OutputTest, EraseOutputLine) {
    kit::Kit& kit = online();
    kit.board.printer = 1;
    kit.term.print_all = true;
    kit::out_text(kit, "Wait...");
    line.clear_sent();
    printers.lpt1.printed.clear();
    kit::erase_output_line(kit, 2);
    EXPECT_EQ(line.sent(), "\r         \r"); // seven characters and two more
    EXPECT_EQ(printers.lpt1.printed.substr(0, 1), "\n");

    // With ANSI one erase code does the work and the number of characters no longer matters; the
    // default colour follows it.
    kit.caller.AnsiGraphics = true;
    kit::set_default_colour(kit, "0", "32");
    kit::out_text(kit, "Wait...");
    line.clear_sent();
    kit::erase_output_line(kit, 2);
    EXPECT_EQ(line.sent(), "\r\x1b[K\x1b[0;32m");
}

TEST_F(OutputTest, ScreenControlGoesOutWithoutAnsiToo) {
    kit::Kit& kit = online();
    kit::clear_screen(kit);
    kit::clear_to_eol(kit);
    kit::send_default_colour(kit); // a colour, though, is nothing without ANSI
    EXPECT_EQ(line.sent(), "\x1b[2J\x1b[K");
}

// The minutes left are read as stored, while the minutes used come from the clock: 9:05 is minute
// 545, less the logon minute 530 gives 15. The flag adds the used part, and each piece ends in a
// blank.
TEST_F(OutputTest, TimeLeftPiece) {
    kit::Kit& kit = online();
    kit.pcboard_sys.set_word(kit::sys::MINUTES_LEFT, 45);
    kit.pcboard_sys.set_word(kit::sys::LOGON_MINUTE, 9 * 60 + 5 - 15); // on since 08:50
    kit::time_left_piece(kit, true);
    kit::time_left_piece(kit, false);
    EXPECT_EQ(line.sent(), "(15 used, 45 left) (45 left) ");

    kit.caller.AnsiGraphics = true;
    line.clear_sent();
    kit::time_left_piece(kit, false);
    EXPECT_EQ(line.sent(), "\x1b[1;33m(\x1b[1;31m45 left\x1b[1;33m) ");
}

// In the first case 238 + 5 = 243 characters are cut to 240, which leaves "$Y", no longer a macro.
// In the last, 212 characters pass the first cut, expand to 260 and are cut again, leaving 40 of
// the 60 letters.
TEST_F(OutputTest, MacroTextIsCutTo240BeforeAndAfterExpansion) {
    kit::Kit& kit = online();
    kit::out_macro_text(kit, std::string(238, '.') + "$YES$");
    EXPECT_EQ(line.sent(), std::string(238, '.') + "$Y");
    line.clear_sent();
    // The cut comes first, so what the code would have made room for stays out.
    kit::out_macro_text(kit, std::string(230, '.') + "@X07" + std::string(20, 'b'));
    EXPECT_EQ(line.sent(), std::string(230, '.') + std::string(6, 'b'));
    line.clear_sent();
    kit.caller.FullName = std::string(30, 'N');
    kit::out_macro_text(kit, std::string(200, '.') + "$NAME$$NAME$");
    EXPECT_EQ(line.sent(), std::string(200, '.') + std::string(40, 'N'));
}

// The flag controls only the display: "quietly" is missing from the line but present in the log.
// Before a log has a name, a message is shown and not logged. The two copies are cut separately,
// to 128 characters for the screen and 56 for the log.
TEST_F(OutputTest, ShowAndLog) {
    kit::Kit& kit = online();
    kit.caller.AnsiGraphics = true;
    kit::show_and_log(kit, "No log named yet", true);
    EXPECT_EQ(line.sent(), "\x1b[1;37mNo log named yet\r\n");

    kit.caller.caller_log_name = "C:\\CALLER";
    line.clear_sent();
    kit.params.text3 = "C:\\PCB";
    kit::show_and_log(kit, "Sysop paged from $3$", true);
    kit::show_and_log(kit, "quietly", false);
    kit::show_and_log(kit, std::string(200, 'z'), true);
    EXPECT_EQ(line.sent(),
              "\x1b[1;37mSysop paged from C:\\PCB\r\n\x1b[1;37m" + std::string(128, 'z') + "\r\n");
    // Builds the expected log line: six blanks and the text, padded or cut to 62 characters, then
    // the line end. That leaves 56 characters for text.
    const auto entry = [](std::string_view text) {
        std::string e = "      " + std::string(text);
        e.resize(62, ' ');
        return e + "\r\n";
    };
    EXPECT_EQ(dir.read("CALLER"),
              entry("Sysop paged from C:\\PCB") + entry("quietly") + entry(std::string(56, 'z')));
}

} // namespace
} // namespace trevanti
