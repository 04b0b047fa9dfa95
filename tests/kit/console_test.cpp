/*
 * Runs the kit against a fake node console and a fake caller line that share one test clock, so
 * timed keys, pages and chats need no real waiting. A test takes a caller who is already online,
 * calls the kit directly or queues keys, and then compares what reached the node's screen, the
 * caller's line and the caller log. Those three are kept apart on purpose, because much of the
 * behaviour is about who gets to see a text. Later groups of tests add scripts standing in for the
 * command processor and a node status file to the same setup. State changed by one visit must not
 * leak into the next, so tests that loop over cases mostly set up a fresh visit per case.
 */
#include "kit/caller/caller_steps.h"
#include "kit/core/ansi_colours.h"
#include "kit/core/memory.h"
#include "kit/terminal/dos_shell.h"
#include "kit/terminal/key_wait.h"
#include "kit/terminal/line_input.h"
#include "kit/terminal/node_status.h"
#include "kit/terminal/operator_page.h"
#include "kit/terminal/output.h"
#include "kit/terminal/status_area.h"
#include "kit/terminal/sysop_chat.h"
#include "kit/terminal/sysop_keys.h"
#include "kit/terminal/terminal_steps.h"
#include "shared/mbf.h"
#include "tests/kit/kit_fixture.h"
#include "tests/kit/timed_connection.h"

#include <gmock/gmock.h>

#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

namespace trevanti {
namespace {

using ::testing::HasSubstr;
using testing::KitFixture;
using ::testing::MatchesRegex;
using ::testing::Not;

// The node's keyboard, typed by the test: each key is there from its time on the test clock.
class TimedKeyboard : public screen::HeadlessConsole {
  public:
    explicit TimedKeyboard(platform::Clock& clock) : clock_(clock) {}
    // A key's due time is fixed when it is queued: the clock's reading then plus after_ms. With
    // the clock at 1000, press("ok", 500) makes both letters due at 1500. The queue keeps the
    // order of the calls and does not sort by time, so a key queued behind a later one has to wait
    // for it.
    void press(std::string_view keys, std::uint64_t after_ms = 0) {
        for (char c : keys)
            keys_.push_back({clock_.monotonic_ms() + after_ms, static_cast<std::uint8_t>(c)});
    }
    // An extended key is two bytes, a zero and then the scan code, both due at the same moment.
    // The zero is built as a counted string because a plain literal would end at its first zero
    // and queue nothing.
    void press_extended(std::uint8_t scan_code, std::uint64_t after_ms = 0) {
        press(std::string(1, '\0'), after_ms);
        press(std::string(1, static_cast<char>(scan_code)), after_ms);
    }
    // Looks at the front key alone, which is what keeps the keys in order even when a later entry
    // is already due.
    bool key_waiting() override {
        return !keys_.empty() && keys_.front().first <= clock_.monotonic_ms();
    }
    int read_key() override {
        // Does not block or move the clock: with nothing due the answer is -1 and the queue is
        // left as it is.
        if (!key_waiting()) return -1;
        const int key = keys_.front().second;
        keys_.pop_front();
        return key;
    }
    // The base class is the headless console, but code that asks must see a node with somebody at
    // its keyboard.
    bool headless() const override { return false; }
    void suspend() override {
        // The event is noted before the hook runs, so a hook sees the world as it is at the moment
        // of suspension, with its own event already in the list.
        events.push_back("suspend");
        if (while_suspended) while_suspended();
    }
    void resume() override { events.push_back("resume"); }

    std::vector<std::string> events;
    std::function<void()> while_suspended;

  private:
    platform::Clock& clock_;
    // The pairs hold the due time in clock milliseconds and then the byte.
    std::deque<std::pair<std::uint64_t, std::uint8_t>> keys_;
};

// Cuts as well as fills: a text longer than the width loses its end, so the result has exactly
// that width in either case.
std::string padded(std::string text, std::size_t width) {
    text.resize(width, ' ');
    return text;
}

// The search goes on one character after each hit, not after its end, so overlapping hits count
// too: "aa" is found twice in "aaa".
int count_of(const std::string& s, std::string_view what) {
    int n = 0;
    for (std::size_t p = s.find(what); p != std::string::npos; p = s.find(what, p + 1)) ++n;
    return n;
}

// A node status record: status, node number, caller, city.
std::string node_record(std::string_view status, std::string_view number, std::string_view name,
                        std::string_view city) {
    // The four fields make 2 + 2 + 25 + 24 = 53 bytes with nothing between or after them, so
    // records can simply be joined to form a file. An overlong name is cut and does not shift the
    // city behind it.
    return padded(std::string(status), 2) + padded(std::string(number), 2) +
           padded(std::string(name), 25) + padded(std::string(city), 24);
}

// Joins the fixture's files and clock with a keyboard, a line and the kit of the current visit.
// Rows and columns in the helpers count from 1, as on the screen: the caller has rows 1 to 23, the
// status area rows 24 and 25.
class ConsoleTest : public KitFixture {
  protected:
    // The clock belongs to the base class and so exists before these members take hold of it.
    // Keyboard and line must use the same clock, or their delays could not be compared.
    ConsoleTest() : node(clock), line(clock) {}

    // MARY JONES online at 14400 with error correction, at the node's door menu; each call
    // starts a fresh visit on the same line and keyboard.
    kit::Kit& online() {
        // Line, carrier, node output and log are put back first, because they outlive the kit: a
        // test may have dropped the carrier or filled the log in an earlier visit. Keys still
        // waiting in the node's queue are not removed.
        line.clear_sent();
        line.raise_carrier();
        node.clear_written();
        std::filesystem::remove(dir.file("CALLER"));
        // The assignment destroys the kit of the previous visit, so a reference returned by an
        // earlier call must not be used after this one.
        owned_kit = std::make_unique<kit::Kit>(kit::KitPlatform{files, clock, env, node});
        kit::Kit& k = *owned_kit;
        kit::connect_terminal(k);
        kit::connect_caller(k);
        namespace sys = kit::sys;
        namespace usr = kit::usr;
        k.caller.LocalLogin = false;
        k.port = &line;
        k.caller.BaudText = "14400";
        k.caller.FullName = "MARY JONES";
        k.caller.ProgramName = "[Trevanti v2.02]";
        k.caller.Security = 20;
        k.caller.caller_log_name = "C:\\CALLER";
        k.caller.StartDir = "C:\\";
        kit::PcboardSys& s = k.pcboard_sys;
        s.set_flag(sys::DISPLAY, true);
        s.set_flag(sys::PRINTER, false);
        s.set_flag(sys::PAGE_BELL, true);
        s.set_flag(sys::CALLER_ALARM, true);
        s.bytes[sys::SYSOP_FLAG] = ' ';
        s.set_flag(sys::ERROR_CORRECTED, true);
        s.set_text(sys::LOGON_TIME, "09:01");
        // The same moment as the text above, as minutes of the day: 9 * 60 + 1 = 541. The two have
        // to be changed together.
        s.set_word(sys::LOGON_MINUTE, 9 * 60 + 1);
        s.set_word(sys::ALLOWED, 60);
        for (std::size_t at : {sys::USED_EARLIER, sys::ADD_TIME, sys::CREDIT}) s.set_word(at, 0);
        kit::UserRecord& u = k.user;
        u.set_text(usr::CITY, "SHELBYVILLE");
        u.set_text(usr::PASSWORD, "SECRET");
        u.set_text(usr::DATA_PHONE, "555-0100");
        u.set_text(usr::VOICE_PHONE, "555-0199");
        // Stored as year, month, day; the call mode shows it as (12-21-26). The expiry date below
        // is shown the way it is stored.
        u.set_text(usr::LAST_DATE, "261221");
        u.set_text(usr::EXPIRY, "270101");
        u.set_text(usr::COMMENT1, "likes chess");
        u.set_text(usr::COMMENT2, "pays in time");
        u.set_word(usr::TIMES_ON, 42);
        u.set_word(usr::UPLOADS, 3);
        u.set_word(usr::DOWNLOADS, 7);
        u.bytes[usr::PAGE_LENGTH] = 23;
        // The byte totals are stored as eight-byte MBF doubles, so they are converted and copied
        // into the record byte by byte. The status area shows them in units of 1024: 2048 becomes
        // 2k, and 5 * 1024 + 100 = 5220 becomes 5k.
        const auto up = int_to_mbf_double(2048);
        const auto down = int_to_mbf_double(5 * 1024 + 100);
        std::copy(up.begin(), up.end(), u.bytes.begin() + usr::TOTAL_UP);
        std::copy(down.begin(), down.end(), u.bytes.begin() + usr::TOTAL_DOWN);
        return k;
    }
    std::string row(int y) { return node.screen().framebuffer().row_text(y); }
    std::uint8_t attr(int x, int y) { return node.screen().framebuffer().cell(x, y).attr; }
    // A log that was not written reads as an empty text, so a test can check that nothing was
    // logged without first asking for the file.
    std::string log() const { return dir.exists("CALLER") ? dir.read("CALLER") : ""; }
    static std::string log_entry(std::string_view text) {
        // An entry is six blanks and the text, filled to 62 characters, then CR LF. "Sysop CHAT
        // active at 09:05" has 26 characters and is followed by 30 blanks. The exact width matters
        // because several tests compare the whole log.
        return padded("      " + std::string(text), 62) + "\r\n";
    }

    TimedKeyboard node;
    testing::TimedConnection line;
    // Declared last, so it is destroyed first, while the console and the line it points to still
    // exist.
    std::unique_ptr<kit::Kit> owned_kit;
};

// Status area --------------------------------------------------------------------------

TEST_F(ConsoleTest, CallModeShowsTheCallerTheProgramAndTheTime) {
    kit::Kit& k = online();
    // Leaves the cursor in column 6 of row 1 and the colour at bright yellow, 0x0E, two settings
    // the drawing has to put back.
    node.write("\x1b[1;33mhello");
    kit::status_line(k, kit::STATUS_CALL);
    // The caller part fills columns 1 to 50 and the program name 51 to 66. After a blank come the
    // logon time in 68 to 72, the sysop flag in 73 and the present time from 74, which is why the
    // colours are checked at 73 and 74 below. The E after the speed comes from the error
    // correction flag.
    EXPECT_EQ(row(24),
              padded(" (14400E) MARY JONES - SHELBYVILLE", 50) + "[Trevanti v2.02] 09:01 09:05  ");
    // The left part takes 65 columns, so the activity code stands in column 66. Up and Dn pair the
    // number of files with the total size: three uploads and 2k.
    EXPECT_EQ(row(25), padded(" (12-21-26)  #On=42  Sec0=20  Up=3/2k  Dn=7/5k  (BA)", 65) +
                           "0 (Home)=Help  ");
    EXPECT_EQ(attr(1, 24), screen::STATUS_COLOURS);
    EXPECT_EQ(attr(73, 24), screen::FLAG_COLOURS); // the sysop flag
    EXPECT_EQ(attr(74, 24), screen::STATUS_COLOURS);
    EXPECT_EQ(attr(80, 25), screen::STATUS_COLOURS);
    // The caller's window, cursor and colour are as they were.
    const screen::LocalScreen& screen = node.screen();
    EXPECT_EQ(screen.window_last_row(), 23);
    EXPECT_EQ(screen.where_x(), 6);
    EXPECT_EQ(screen.where_y(), 1);
    EXPECT_EQ(screen.attribute(), 0x0E);
    EXPECT_EQ(k.term.saved_attribute, 0x0E);
    EXPECT_EQ(k.sysop.status_mode, kit::STATUS_CALL);
    EXPECT_TRUE(line.sent().empty()); // the status area is the node's alone
}

// The flags are the reverse of those online() sets, so a flag left out or shown by mistake changes
// the expected rows.
TEST_F(ConsoleTest, CallModeFlagsAndAnUnknownCaller) {
    kit::Kit& k = online();
    // Level zero is what makes the caller unknown here: row 25 then drops the date, the counts and
    // the totals, although the user record still holds them.
    k.caller.Security = 0;
    k.pcboard_sys.set_flag(kit::sys::PRINTER, true);
    k.pcboard_sys.set_flag(kit::sys::PAGE_BELL, false);
    k.pcboard_sys.set_flag(kit::sys::CALLER_ALARM, false);
    k.pcboard_sys.set_flag(kit::sys::ERROR_CORRECTED, false);
    k.pcboard_sys.bytes[kit::sys::SYSOP_FLAG] = 'X';
    k.term.print_all = true;
    k.caller.capture_on = true;
    k.sysop.activity_code = '7';
    kit::status_line(k, kit::STATUS_CALL);
    EXPECT_EQ(row(24),
              padded(" (14400) MARY JONES - SHELBYVILLE", 50) + "[Trevanti v2.02] 09:01X09:05  ");
    EXPECT_EQ(row(25), padded("  (P)PF", 65) + "7 (Home)=Help  ");
}

TEST_F(ConsoleTest, TheOtherModes) {
    struct Case {
        std::uint8_t mode;
        std::string first, second;
    };
    const Case cases[] = {
        {kit::STATUS_KEY_HELP,
         padded("  Alt-  N=Next  X=Exit  F=File-Out  I=File-In  P=Prt-On   \x18\x19=+/-5min  "
                "v3.4\xE1",
                80),
         padded("  F2=Lkout F3=Print F4=Page F5=DOS           F7=Alarm F8=Dump F9=Disp F10=Chat ",
                80)},
        {kit::STATUS_AREAS, padded("       M", 80), padded(" Areas: ", 80)},
        {kit::STATUS_CALLER,
         padded("  555-0100      /  555-0199       E/D: 270101  P/W: ************", 80),
         padded("  C1: " + padded("likes chess", 30) + "   C2: pays in time", 80)},
    };
    for (const Case& c : cases) {
        kit::Kit& k = online();
        kit::status_line(k, c.mode);
        EXPECT_EQ(row(24), c.first) << int(c.mode);
        EXPECT_EQ(row(25), c.second) << int(c.mode);
        EXPECT_EQ(k.sysop.status_mode, c.mode);
        // The password must not show on any row, not just the two of the status area. Its mask in
        // the caller mode has twelve stars for a password of six letters, so the mask does not
        // tell the length.
        for (int y = 1; y <= 25; ++y) EXPECT_THAT(row(y), Not(HasSubstr("SECRET")));
    }
}

TEST_F(ConsoleTest, OnANetworkTheNodeNumberComesFirst) {
    kit::Kit& k = online();
    k.board.network = true;
    kit::savestr(k, k.board.node_number, "3");
    kit::status_line(k, kit::STATUS_CALLER);
    // The one-digit number pushes the row right by one column: the phone number starts in column 4
    // instead of 3. Columns 1 and 2 have the normal colours, which sets the number apart.
    EXPECT_EQ(row(24).substr(0, 13), "3  555-0100  ");
    EXPECT_EQ(attr(1, 24), screen::NORMAL_COLOURS);
    EXPECT_EQ(attr(2, 24), screen::NORMAL_COLOURS);
    EXPECT_EQ(attr(3, 24), screen::STATUS_COLOURS);
}

TEST_F(ConsoleTest, OverlongTextsNeverScrollTheScreen) {
    kit::Kit& k = online();
    k.board.network = true;
    // 150 characters are more than a row holds, so the text has to be cut at column 80. If it ran
    // on past the end of row 25, the screen would scroll.
    kit::savestr(k, k.board.node_number, std::string(150, 'N'));
    k.user.set_word(kit::usr::TIMES_ON, 65535);
    // Marks the first and the last row of the caller's window. A scroll by a single row would move
    // both texts.
    node.write("KEEP\r\n\x1b[23;1Hlast");
    for (std::uint8_t mode = 0; mode <= 3; ++mode) {
        kit::status_line(k, mode);
        EXPECT_EQ(row(1).substr(0, 4), "KEEP") << int(mode);
        EXPECT_EQ(row(23).substr(0, 4), "last") << int(mode);
        if (mode == kit::STATUS_KEY_HELP) continue; // the one mode without the node number
        EXPECT_EQ(row(24), std::string(80, 'N'));
        EXPECT_EQ(row(25).substr(0, 70), std::string(70, 'N'));
    }
}

TEST_F(ConsoleTest, WithTheDisplayOffTheScreenStaysBlank) {
    kit::Kit& k = online();
    node.write("caller's text");
    k.pcboard_sys.set_flag(kit::sys::DISPLAY, false);
    kit::status_line(k, kit::STATUS_CALL);
    // Turning the display off blanks the caller's rows too, not just the status area, while the
    // window still ends at row 23.
    for (int y = 1; y <= 25; ++y) EXPECT_EQ(row(y), std::string(80, ' ')) << y;
    EXPECT_FALSE(node.screen().framebuffer().cursor_visible);
    EXPECT_EQ(node.screen().window_last_row(), 23);
    kit::sysop_key(k, kit::scan::F9); // display on again: the next drawing shows the area
    EXPECT_EQ(k.pcboard_sys.text(kit::sys::DISPLAY), "-1");
    EXPECT_THAT(row(25), HasSubstr("(Home)=Help"));
}

TEST_F(ConsoleTest, ConferenceMarks) {
    struct Case {
        std::uint16_t offset;
        int highest;
        std::string marks;
    };
    // A row has 70 cells, one for each conference from the offset on, blank after the highest.
    // Conference 0 is M; every tenth one shows its number without the last digit, ending in its
    // own cell: from offset 70, conference 100 is in cell 30 and its "10" takes cells 29 and 30.
    // At offset 980 the 9 of "98" would fall left of the row, so just the 8 remains. From 1000 on
    // the hundreds are dropped: 1000 shows 0 and 1010 shows 1.
    const Case cases[] = {
        {0, 0, "M" + std::string(69, ' ')},
        {0, 999, "M.........1.........2.........3.........4.........5.........6........."},
        {70, 999, "7.........8.........9........10........11........12........13........."},
        {70, 75, "7....." + std::string(64, ' ')},
        {980, 1100, "8........99.........0.........1.........2.........3.........4........."},
    };
    for (const Case& c : cases) EXPECT_EQ(kit::conference_marks(c.offset, c.highest), c.marks);
}

TEST_F(ConsoleTest, AreasTwiceInARowStayAtTheFirstConference) {
    kit::Kit& k = online();
    kit::sysop_key(k, kit::scan::PG_UP);
    kit::sysop_key(k, kit::scan::PG_UP);
    // With conference 0 the only one marked there is nothing further to turn to, so the second key
    // leaves the offset alone.
    EXPECT_EQ(k.sysop.areas_offset, 0);
    EXPECT_EQ(row(24), padded("       M", 80));
}

TEST_F(ConsoleTest, StartClearAndActivity) {
    kit::Kit& k = online();
    screen::LocalScreen& screen = node.screen();
    // Opening the window to the whole screen lets the text land on row 25, where the status area
    // will go. status_init has to move it up two rows to 23 and not draw over it.
    screen.full_window();
    node.write("\x1b[25;1Hbottom");
    kit::status_init(k);
    EXPECT_EQ(row(23).substr(0, 6), "bottom"); // scrolled up out of the status area
    EXPECT_EQ(screen.window_last_row(), 23);
    EXPECT_EQ(screen.where_y(), 23);
    EXPECT_EQ(screen.where_x(), 1);
    EXPECT_THAT(row(25), HasSubstr("0 (Home)=Help"));

    kit::status_line(k, kit::STATUS_CALLER);
    kit::set_activity(k, '0'); // unchanged: no drawing
    EXPECT_THAT(row(24), HasSubstr("P/W:"));
    kit::set_activity(k, 'O');
    // Index 65 is column 66, the place of the activity code. A changed code draws the call mode's
    // right-hand end there, although the caller mode was showing before.
    EXPECT_EQ(row(25).substr(65, 14), "O (Home)=Help ");

    // Clearing blanks both rows and leaves the cursor at the start of row 23, inside the caller's
    // window.
    kit::status_clear(k);
    EXPECT_EQ(row(24), std::string(80, ' '));
    EXPECT_EQ(row(25), std::string(80, ' '));
    EXPECT_EQ(screen.where_y(), 23);
    EXPECT_EQ(screen.where_x(), 1);
}

TEST_F(ConsoleTest, WaitingForAKeyRedrawsTheTimeAndKeepsTheActivity) {
    kit::Kit& k = online();
    // The test does not draw the status area itself: the time on row 24 has to come from the three
    // seconds spent waiting on the test clock.
    line.type_after(3000, "k");
    EXPECT_EQ(kit::get_key(k), 'k');
    EXPECT_THAT(row(24), HasSubstr("09:01 09:05"));

    // A chat started from the keyboard shows its code only while it runs.
    node.press_extended(kit::scan::F10);
    node.press("\x1b", 100);
    // A key for the sysop ends the wait without giving the caller's side a key, hence KEY_NONE.
    // The ESC due at 100 ms ends the chat and is used up by it.
    EXPECT_EQ(kit::get_key(k), kit::KEY_NONE);
    EXPECT_THAT(log(), HasSubstr("Sysop CHAT ended at 09:05"));
    EXPECT_EQ(k.sysop.activity_code, '0');
}

// Keys -----------------------------------------------------------------------------------

TEST_F(ConsoleTest, FlagKeys) {
    struct Case {
        std::uint8_t scan;
        std::size_t offset;
        const char* before;
        const char* after;
    };
    namespace sys = kit::sys;
    // The two-character flags count as on just for "-1"; other contents, such as "-2" or "xy",
    // count as off and are switched to "-1". The sysop flag is one character: X and N replace each
    // other, and the key of the letter already there puts back a blank.
    const Case cases[] = {
        {kit::scan::F3, sys::PRINTER, " 0", "-1"},
        {kit::scan::F3, sys::PRINTER, "-1", " 0"},
        {kit::scan::F4, sys::PAGE_BELL, "-1", " 0"},
        {kit::scan::F4, sys::PAGE_BELL, "-2", "-1"},
        {kit::scan::F7, sys::CALLER_ALARM, "-1", " 0"},
        {kit::scan::F9, sys::DISPLAY, "xy", "-1"},
        {kit::scan::ALT_X, sys::SYSOP_FLAG, " ", "X"},
        {kit::scan::ALT_X, sys::SYSOP_FLAG, "X", " "},
        {kit::scan::ALT_X, sys::SYSOP_FLAG, "N", "X"},
        {kit::scan::ALT_N, sys::SYSOP_FLAG, " ", "N"},
        {kit::scan::ALT_N, sys::SYSOP_FLAG, "N", " "},
        {kit::scan::ALT_N, sys::SYSOP_FLAG, "X", "N"},
    };
    for (const Case& c : cases) {
        kit::Kit& k = online();
        // The width comes from the starting text, two for the on/off flags and one for the sysop
        // flag, so one loop serves both kinds.
        const std::size_t width = std::string_view(c.before).size();
        k.pcboard_sys.set_text(c.offset, c.before, width);
        kit::sysop_key(k, c.scan);
        EXPECT_EQ(k.pcboard_sys.text(c.offset, width), c.after)
            << int(c.scan) << " from " << c.before;
    }
}

TEST_F(ConsoleTest, TheModeAfterAKey) {
    struct Case {
        std::uint8_t scan;
        std::uint8_t mode;
    };
    const Case cases[] = {{kit::scan::PG_UP, kit::STATUS_AREAS},
                          {kit::scan::PG_DN, kit::STATUS_CALLER},
                          {kit::scan::HOME, kit::STATUS_KEY_HELP},
                          {kit::scan::UP, kit::STATUS_CALL},
                          {59, kit::STATUS_CALL}}; // F1 only draws
    for (const Case& c : cases) {
        kit::Kit& k = online();
        // Starting in the caller mode makes the return to the call mode visible for UP and F1. For
        // PG_DN the start is already the expected mode; the page test below covers it from the
        // call mode.
        k.sysop.status_mode = kit::STATUS_CALLER;
        kit::sysop_key(k, c.scan);
        EXPECT_EQ(k.sysop.status_mode, c.mode) << int(c.scan);
    }
}

TEST_F(ConsoleTest, TimeKeys) {
    struct Case {
        std::uint8_t scan;
        std::int16_t minutes_left;
        std::int16_t credit;
    };
    // UP adds five minutes of credit. DOWN takes five while at least five are left and otherwise
    // one, so 5 gives -5 but 4 gives -1. The credit starts at zero from online() and is read back
    // as a signed number, because it can go below zero.
    const Case cases[] = {{kit::scan::UP, 10, 5},
                          {kit::scan::DOWN, 3, -1},
                          {kit::scan::DOWN, 4, -1},
                          {kit::scan::DOWN, 5, -5},
                          {kit::scan::DOWN, 10, -5}};
    for (const Case& c : cases) {
        kit::Kit& k = online();
        k.pcboard_sys.set_word(kit::sys::MINUTES_LEFT, static_cast<std::uint16_t>(c.minutes_left));
        kit::sysop_key(k, c.scan);
        EXPECT_EQ(k.pcboard_sys.int16(kit::sys::CREDIT), c.credit) << c.minutes_left;
    }
}

TEST_F(ConsoleTest, ShiftedFunctionKeysTypeTheSysopsTexts) {
    kit::Kit& k = online();
    // The texts count from 0 and the scan codes follow one another, so index 2 belongs to SHIFT_F1
    // + 2, which is Shift-F3. Nothing is typed on the line: the key supplies the text and the
    // Enter that completes the answer.
    kit::savestr(k, k.board.function_keys[2], "FILES");
    kit::savestr(k, k.board.function_keys[9], std::string(200, 'z'));
    kit::sysop_key(k, kit::scan::SHIFT_F1 + 2);
    std::string answer;
    kit::read_text(k, answer, 80);
    EXPECT_EQ(answer, "FILES");
    kit::sysop_key(k, kit::scan::SHIFT_F10);
    // What a key types is cut to 128 characters, and here the closing Enter is lost with the rest.
    // The next key shows that a text replaces waiting typeahead and is not added to it.
    EXPECT_EQ(k.term.typeahead, std::string(128, 'z'));
    kit::sysop_key(k, kit::scan::SHIFT_F1); // no text: only Enter
    EXPECT_EQ(k.term.typeahead, "\r");
}

TEST_F(ConsoleTest, LockOutEndsTheCallWithLevelZero) {
    kit::Kit& k = online();
    // online() fills in the caller's level but not the one in the user record, so the record needs
    // a level other than zero for the change to show.
    k.user.bytes[kit::usr::SECURITY] = 20;
    kit::sysop_key(k, kit::scan::F2);
    EXPECT_EQ(k.user.bytes[kit::usr::SECURITY], 0);
    EXPECT_TRUE(k.caller.CallEnded);
    EXPECT_TRUE(k.sysop.ended_by_sysop);
    EXPECT_THAT(line.sent(), HasSubstr("Automatic Lock-Out completed!\r\n"));
    EXPECT_EQ(log(), log_entry("Automatic Lock-Out completed!"));

    kit::Kit& local = online(); // the sysop never locks the sysop out
    // The second online() has destroyed the kit behind k, so from here on just local may be used.
    local.caller.LocalLogin = true;
    local.user.bytes[kit::usr::SECURITY] = 110;
    kit::sysop_key(local, kit::scan::F2);
    EXPECT_EQ(local.user.bytes[kit::usr::SECURITY], 110);
    EXPECT_FALSE(local.caller.CallEnded || local.sysop.ended_by_sysop);
}

TEST_F(ConsoleTest, DisconnectShowsTheDumpScreenAndEndsTheCall) {
    // The dump screen is looked for under a relative name, so the working directory is moved to
    // the test's own. This applies to the whole process.
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    dir.write("PRODUMP", "Goodbye from the sysop\r\n");
    kit::Kit& k = online();
    kit::sysop_key(k, kit::scan::F8);
    EXPECT_TRUE(k.caller.CallEnded);
    EXPECT_TRUE(k.sysop.ended_by_sysop);
    EXPECT_THAT(line.sent(), HasSubstr("Goodbye from the sysop"));
    // The dump screen takes the place of the standard line for the caller, but the log gets that
    // line all the same.
    EXPECT_THAT(line.sent(), Not(HasSubstr("Automatic Disconnect")));
    EXPECT_EQ(log(), log_entry("Automatic Disconnect Completed!"));
}

TEST_F(ConsoleTest, PrintAllTakesTheCallersColour) {
    kit::Kit& k = online();
    k.caller.AnsiGraphics = true;
    // Both colour settings start as on, so that the key's effect on each of them can be seen.
    k.pcboard_sys.bytes[kit::sys::GRAPHICS] = 'Y';
    kit::sysop_key(k, kit::scan::ALT_P);
    EXPECT_TRUE(k.term.print_all);
    EXPECT_FALSE(k.caller.AnsiGraphics);
    EXPECT_EQ(k.pcboard_sys.bytes[kit::sys::GRAPHICS], 'N');
    // With colours off the macro is still taken out of the text but sends nothing, so the caller
    // gets the bare word.
    kit::out_macro_text(k, "$RED$plain");
    EXPECT_EQ(line.sent(), "plain");
    kit::sysop_key(k, kit::scan::ALT_P);
    EXPECT_FALSE(k.term.print_all);
    EXPECT_FALSE(k.caller.AnsiGraphics); // for the rest of the call
}

TEST_F(ConsoleTest, CaptureKey) {
    kit::Kit& k = online();
    k.caller.CaptureFile = "C:\\CAP.OUT";
    kit::sysop_key(k, kit::scan::ALT_F);
    ASSERT_TRUE(k.caller.capture_on);
    kit::out_text(k, "kept");
    kit::sysop_key(k, kit::scan::ALT_F);
    EXPECT_FALSE(k.caller.capture_on);
    kit::out_text(k, "not kept");
    EXPECT_EQ(dir.read("CAP.OUT"), "kept");

    // The directory does not exist, so the file cannot be opened. Capture must then stay off and
    // not claim to be running.
    k.caller.CaptureFile = "C:\\NODIR\\CAP.OUT";
    kit::sysop_key(k, kit::scan::ALT_F);
    EXPECT_FALSE(k.caller.capture_on);
}

TEST_F(ConsoleTest, InputFromAFile) {
    dir.write("KEYS.TXT", "fi");
    kit::Kit& k = online();
    // Typed before the key is pressed, because the key's own prompt reads its answer from the
    // caller's line.
    line.type("C:\\KEYS.TXT\r");
    kit::sysop_key(k, kit::scan::ALT_I);
    EXPECT_THAT(line.sent(), HasSubstr("Input from what file: (Enter)=none? "));
    ASSERT_TRUE(k.term.input_file_on);
    EXPECT_TRUE(k.term.command_line.empty());
    EXPECT_EQ(kit::get_key(k), 'f');
    kit::sysop_key(k, kit::scan::ALT_I); // a second Alt-I stops the feed
    EXPECT_FALSE(k.term.input_file_on);
    // The file still holds an unread "i". Getting the "x" proves that the feed has stopped and
    // keys come from the line again.
    line.type("x");
    EXPECT_EQ(kit::get_key(k), 'x');

    line.type("C:\\NONE.TXT\r");
    // Marks where the earlier output ends, so the check below looks at the second prompt and what
    // follows it.
    const std::size_t shown = line.sent().size();
    kit::sysop_key(k, kit::scan::ALT_I);
    EXPECT_FALSE(k.term.input_file_on);
    EXPECT_THAT(line.sent().substr(shown), Not(HasSubstr("DOS error")));
}

TEST_F(ConsoleTest, MemoryLineIsTheNodesOnly) {
    kit::Kit& k = online();
    node.clear_written();
    kit::sysop_key(k, kit::scan::ALT_B);
    // The figures are matched by their form, not their values. MatchesRegex has to match the whole
    // text, so anything else written at the node would fail too.
    EXPECT_THAT(node.written(), MatchesRegex("[0-9]+/[0-9]+\r\n"));
    EXPECT_TRUE(line.sent().empty());
}

// Page and chat ------------------------------------------------------------------------

TEST_F(ConsoleTest, PageWithTheBellOff) {
    kit::Kit& k = online();
    // With the bell off there is no countdown and no ringing, but the attempt is still logged and
    // shown in the activity code.
    k.pcboard_sys.set_flag(kit::sys::PAGE_BELL, false);
    kit::operator_page(k);
    EXPECT_EQ(line.sent(), "Sysop is not available.\r\n");
    EXPECT_EQ(log(), log_entry("Operator Paged at 09:05"));
    EXPECT_EQ(k.sysop.activity_code, 'O');
    EXPECT_EQ(node.screen().bell_count(), 0u);
}

TEST_F(ConsoleTest, UnansweredPageRingsFifteenTimesInThirtySeconds) {
    kit::Kit& k = online();
    kit::operator_page(k);
    // One dot a second makes 30 dots, and the bell rings every other second, 15 times. It rings at
    // the node; no bell character goes to the caller.
    EXPECT_THAT(line.sent(), HasSubstr("Page ends in 30 seconds.  (Ctrl-K) Aborts." +
                                       std::string(30, '.') + "\r\n\r\n"));
    EXPECT_EQ(node.screen().bell_count(), 15u);
    // Time slept on the test clock. The upper bound leaves half a second for waits shorter than
    // the one-second steps.
    EXPECT_GE(clock.slept_ms(), 30000u);
    EXPECT_LT(clock.slept_ms(), 30500u);
    EXPECT_THAT(node.written(),
                HasSubstr("Press (Space) to answer page, anything else to ignore."));
    EXPECT_THAT(line.sent(), Not(HasSubstr("Press (Space)")));
    EXPECT_THAT(line.sent(), Not(HasSubstr("\a")));
}

TEST_F(ConsoleTest, KeysDuringThePage) {
    struct Case {
        const char* name;
        std::uint8_t scan; // 0: the character below
        char key;
        int dots;
        bool chat;
        std::uint8_t mode;
    };
    // A key due at 5.5 seconds falls into the sixth second, after six dots. All three keys end the
    // countdown there, but just the space leads to a chat; the extended key also does its usual
    // work.
    const Case cases[] = {{"space answers", 0, ' ', 6, true, kit::STATUS_CALL},
                          {"other keys are dropped", 0, 'x', 6, false, kit::STATUS_CALL},
                          {"extended keys act", kit::scan::PG_DN, 0, 6, false, kit::STATUS_CALLER}};
    for (const Case& c : cases) {
        kit::Kit& k = online();
        if (c.scan)
            node.press_extended(c.scan, 5500);
        else
            node.press(std::string(1, c.key), 5500);
        node.press("\x1b", 5600); // ends a chat
        kit::operator_page(k);
        const std::string& sent = line.sent();
        EXPECT_THAT(sent,
                    HasSubstr("Aborts." + std::string(c.dots, '.') + (c.chat ? "\r\n\r\n" : "")))
            << c.name;
        // Needed besides the check above, because six dots are also found at the start of seven.
        EXPECT_THAT(sent, Not(HasSubstr("Aborts." + std::string(c.dots + 1, '.')))) << c.name;
        EXPECT_EQ(log().find("Sysop CHAT active") != std::string::npos, c.chat) << c.name;
        EXPECT_EQ(k.sysop.status_mode, c.mode) << c.name;
        EXPECT_TRUE(k.term.typeahead.empty()) << c.name;
        node.read_key(); // the ESC a chat did not take
    }
}

TEST_F(ConsoleTest, CallersCtrlKEndsThePage) {
    kit::Kit& k = online();
    // The hook runs while a dot is being sent, so the abort arrives in the middle of the
    // countdown. The page has to notice it before the sixth dot, which would raise the count past
    // 5.
    int dots = 0;
    line.on_send = [&](std::string_view bytes) {
        // The line's own thread raises the count the moment Ctrl-K arrives.
        if (bytes == "." && ++dots == 5) k.term.line_count = kit::ABORT_PENDING;
    };
    kit::operator_page(k);
    EXPECT_EQ(dots, 5);
    EXPECT_THAT(line.sent(), HasSubstr("^K"));
    EXPECT_EQ(log().find("Sysop CHAT"), std::string::npos);
}

TEST_F(ConsoleTest, ChatColoursBySideAndOnlyTheNodesEscEnds) {
    kit::Kit& k = online();
    k.caller.AnsiGraphics = true;
    k.pcboard_sys.set_flag(kit::sys::DISPLAY, false);
    // The caller's ESC arrives at once, yet the "ok" typed at the node a second later still
    // appears: an ESC from the line does not end the chat.
    line.type_after(0, "hi\x1b");
    node.press("ok\x1b", 1000);
    kit::sysop_chat(k);
    const std::string white = kit::colour_of(k, 7);
    const std::string green = kit::colour_of(k, 2);
    const std::string& sent = line.sent();
    // The colour is sent again before each character, since either side may type next: colour 7
    // for the caller, colour 2 for the node.
    EXPECT_THAT(sent, HasSubstr(white + "h" + white + "i" + white));
    EXPECT_THAT(sent, HasSubstr(green + "o" + green + "k" + green + "\r\n"));
    EXPECT_THAT(sent, HasSubstr("Sysop CHAT active at 09:05"));
    EXPECT_THAT(sent, HasSubstr("Sysop CHAT ended at 09:05"));
    EXPECT_EQ(log(),
              log_entry("Sysop CHAT active at 09:05") + log_entry("Sysop CHAT ended at 09:05"));
    // The display was off when the chat began; the chat turns it on and leaves it on.
    EXPECT_EQ(k.pcboard_sys.text(kit::sys::DISPLAY), "-1");
    EXPECT_THAT(node.written(), HasSubstr("Press (ESC) to exit chat mode.  "));
    EXPECT_THAT(sent, Not(HasSubstr("Press (ESC)")));
    EXPECT_FALSE(k.sysop.chat_active);
}

TEST_F(ConsoleTest, ChatLayout) {
    struct Case {
        std::string keys;
        std::string shown;
    };
    const std::string a69(69, 'a'), a78(78, 'a');
    // A blank in column 70 is shown, and the next word then starts a new line; after a blank in
    // column 60 the word stays on the line. Without a blank the break comes when column 78 is
    // full, in the middle of a word if need be. A blank typed just there is replaced by the line
    // break. Line feed and 0x1A show nothing.
    const Case cases[] = {
        {a69 + " x", a69 + " \r\nx"}, // a word past column 68 after a blank
        {std::string(59, 'a') + " x", std::string(59, 'a') + " x"},
        {a78 + "x", a78 + "\r\nx"}, // past column 78
        {std::string(77, 'a') + "x", std::string(77, 'a') + "x"},
        {a78 + " y", a78 + "\r\ny"}, // a blank at the end of the line ends it
        {"\bx", "x"},                // nothing to rub out at column 1
        {"ab\x7f", "ab\b \b"},
        {"a\rb", "a\r\nb"},
        {"a\n\x1a"
         "b",
         "ab"},
    };
    for (const Case& c : cases) {
        kit::Kit& k = online();
        node.press(c.keys + "\x1b");
        kit::sysop_chat(k);
        const std::string& sent = line.sent();
        const std::string head = "Sysop CHAT active at 09:05\r\n";
        const std::size_t from = sent.find(head);
        ASSERT_NE(from, std::string::npos);
        const std::string typed = sent.substr(from + head.size());
        // What was typed lies between the opening line and the line break before the closing
        // message. That break belongs to the message, so it is left out of the comparison.
        EXPECT_EQ(typed.substr(0, typed.find("\r\nSysop CHAT ended")), c.shown) << c.keys;
    }
}

TEST_F(ConsoleTest, CarrierLossEndsTheChatQuietly) {
    kit::Kit& k = online();
    // No key is queued, so the missing carrier alone has to end the chat. The end is logged all
    // the same.
    line.drop_carrier();
    kit::sysop_chat(k);
    EXPECT_TRUE(k.caller.CallEnded);
    EXPECT_FALSE(k.sysop.chat_active);
    EXPECT_THAT(log(), HasSubstr("Sysop CHAT ended"));
    EXPECT_EQ(line.sent().find('\xE3'), std::string::npos);
}

TEST_F(ConsoleTest, ChatKeyWhileChattingDoesNothing) {
    kit::Kit& k = online();
    // This F10 is waiting when the chat opens and so is read inside it. A second, nested chat
    // would add another log entry and need an ESC of its own.
    node.press_extended(kit::scan::F10);
    node.press("\x1b");
    kit::sysop_key(k, kit::scan::F10);
    EXPECT_EQ(count_of(log(), "Sysop CHAT active"), 1);
    EXPECT_EQ(k.term.line_count, kit::OUTPUT_ABORTED); // the prompt is shown again
}

// DOS shell ----------------------------------------------------------------------------

class ShellTest : public ConsoleTest {
  protected:
    // A command processor that notes where it ran.
    std::string script(std::string_view name, std::string_view marker) {
        std::string path = dir.file(name);
        // The marker has a relative name, so it appears in the directory the script runs in. pwd
        // -P prints that directory with symbolic links resolved, and the file must be made
        // executable before it can be started.
        testing::write_native_file(path, "#!/bin/sh\npwd -P > " + std::string(marker) + "\n");
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
        return path;
    }
    std::string canonical(std::string_view relative) {
        // Resolves symbolic links as pwd -P does, since the temporary directory may be reached
        // through one, and adds the line end that pwd prints.
        return std::filesystem::canonical(dir.file(relative)).string() + "\n";
    }
};

TEST_F(ShellTest, RunsComspecInTheStartDirectory) {
    dir.file("WORK/x");
    kit::Kit& k = online();
    k.caller.comspec = script("shell.sh", "ran.txt");
    k.caller.StartDir = "C:\\WORK";
    // Runs at the moment of suspension. The marker must not be there yet, which proves that the
    // console is given up before the shell starts.
    node.while_suspended = [&] { EXPECT_FALSE(dir.exists("WORK/ran.txt")); };
    kit::dos_shell(k);
    EXPECT_EQ(dir.read("WORK/ran.txt"), canonical("WORK"));
    EXPECT_EQ(node.events, (std::vector<std::string>{"suspend", "resume"}));
    const std::string& sent = line.sent();
    EXPECT_THAT(sent, HasSubstr("\r\n\r\nSysop exited to DOS at 09:05\r\n"));
    EXPECT_THAT(sent, HasSubstr("\r\n\r\nSysop back from DOS at 09:05\r\n\r\n"));
    EXPECT_THAT(node.written(), HasSubstr("\r\nType EXIT to return to [Trevanti v2.02]\r\n"));
    EXPECT_THAT(sent, Not(HasSubstr("Type EXIT")));
    EXPECT_EQ(log(), log_entry("Sysop exited to DOS at 09:05") +
                         log_entry("Sysop back from DOS at 09:05"));
    EXPECT_EQ(k.term.line_count, kit::OUTPUT_ABORTED);
}

TEST_F(ShellTest, WhichCommandProcessor) {
    struct Case {
        const char* comspec;
        const char* shell;
        const char* ran; // the marker written, or none
    };
    // COMSPEC goes first, and SHELL is used when it is empty. A COMSPEC that cannot be started
    // does not fall back to SHELL: nothing runs, but the sysop still comes back. The last case
    // gives a DOS path, which has to be turned into a native one.
    const Case cases[] = {{"@comspec.sh", "@sh.sh", "comspec.txt"},
                          {"", "@sh.sh", "sh.txt"},
                          {"/no/such/shell", "@sh.sh", nullptr},
                          {"C:\\COMSPEC.SH", "", "comspec.txt"}};
    for (const Case& c : cases) {
        // The cases share one directory, so a marker left by an earlier case would look like a run
        // of this one.
        for (const char* m : {"comspec.txt", "sh.txt"}) std::filesystem::remove(dir.file(m));
        // A leading @ stands for a script made on the spot, whose marker is its name with .txt in
        // place of the three characters .sh: "@sh.sh" writes sh.txt. Other texts are passed on
        // unchanged.
        auto program = [&](std::string_view text) -> std::string {
            if (text.empty() || text[0] != '@') return std::string(text);
            const std::string name(text.substr(1));
            return script(name, name.substr(0, name.size() - 3) + ".txt");
        };
        script("COMSPEC.SH", "comspec.txt");
        env.set("SHELL", program(c.shell));
        kit::Kit& k = online();
        k.caller.comspec = program(c.comspec);
        kit::dos_shell(k);
        // Both markers are checked each time, so a run of the wrong processor fails as well as a
        // missing one. The null test has to come first, because a string cannot be built from a
        // null pointer.
        for (const char* m : {"comspec.txt", "sh.txt"})
            EXPECT_EQ(dir.exists(m), c.ran && std::string(c.ran) == m) << c.comspec << " " << m;
        EXPECT_THAT(line.sent(), HasSubstr("Sysop back from DOS at")) << c.comspec;
    }
}

// Nodes --------------------------------------------------------------------------------

class NodeFileTest : public ConsoleTest {
  protected:
    kit::Kit& with_nodes(const std::string& records) {
        dir.write("PCBSTAT", records);
        kit::Kit& k = online();
        kit::savestr(k, k.board.node_status_path, "C:\\PCBSTAT");
        return k;
    }
};

TEST_F(NodeFileTest, NodeListing) {
    // Each record tries one rule: a blank node number leaves the record out, an empty name leaves
    // the caller column empty, a city that starts with a blank is not shown, and a macro in a name
    // is printed as it stands and not carried out.
    kit::Kit& k =
        with_nodes(node_record("A", "1 ", "JOHN SYSOP", "SPRINGFIELD") +
                   node_record("U", "  ", "NOT IN USE", "") + node_record(" ", "3 ", "", "") +
                   node_record("5", "4 ", "$RED$ODD NAME", " SPACED CITY") +
                   node_record("X", "12", "ANN", "OGDENVILLE"));
    kit::node_status(k);
    // Every node's row clears the rest of its screen line before the line break, so older text to
    // its right does not stay behind.
    const std::string end = "\x1b[K\r\n";
    EXPECT_EQ(line.sent(), "\r\nNode          Status                     Caller\r\n"
                           "----   ---------------------   -------------------------\r\n"
                           " 1     Available for Chat      JOHN SYSOP - SPRINGFIELD" +
                               end + " 3     No Caller this Node     " + end +
                               " 4     Chatting with Node      $RED$ODD NAME" + end +
                               " 12    Drop to DOS Pending     ANN - OGDENVILLE" + end);
}

TEST_F(NodeFileTest, StatusTexts) {
    // Letters without a text of their own, such as 7 and a, are taken as chatting with a node. The
    // result is 21 characters wide whatever the letter, which keeps the caller column of the
    // listing aligned.
    const std::pair<char, const char*> cases[] = {
        {' ', "No Caller this Node"}, {'A', "Available for Chat"},  {'D', "Out of Code in Door"},
        {'L', "Auto Logoff Pending"}, {'R', "Chat Request Sent"},   {'U', "Unavailable for Chat"},
        {'T', "Transferring a File"}, {'E', "Entering a Message"},  {'G', "Chatting with Group"},
        {'X', "Drop to DOS Pending"}, {'7', "Chatting with Node "}, {'a', "Chatting with Node "},
    };
    for (const auto& [letter, text] : cases)
        EXPECT_EQ(kit::node_status_text(letter), padded(text, 21)) << letter;
}

TEST_F(NodeFileTest, ListingStopsAtMoreButReadsOn) {
    std::string records;
    for (int n = 1; n <= 9; ++n) records += node_record("A", std::to_string(n), "X", "");
    kit::Kit& k = with_nodes(records);
    // The blank line, the two heading lines and three nodes make six lines, so the prompt comes
    // right after node 3. The "N" typed below answers it.
    k.user.bytes[kit::usr::PAGE_LENGTH] = 6;
    k.term.line_count = kit::PAGE_START; // the key came while a prompt waited
    line.type("N\r");
    kit::sysop_key(k, kit::scan::ALT_M);
    EXPECT_THAT(line.sent(), HasSubstr(" 3     Available"));
    EXPECT_THAT(line.sent(), HasSubstr("More:"));
    EXPECT_THAT(line.sent(), Not(HasSubstr(" 4     Available")));
    EXPECT_EQ(k.term.line_count, kit::OUTPUT_ABORTED);
}

TEST_F(NodeFileTest, MissingFileListsNothing) {
    kit::Kit& k = online();
    kit::savestr(k, k.board.node_status_path, "C:\\NOSTAT");
    kit::node_status(k);
    // Requests are looked for just on a network, so without this the second call would return
    // before it came to the missing file.
    k.board.network = true;
    kit::check_chat_requests(k);
    EXPECT_TRUE(line.sent().empty());
    EXPECT_TRUE(node.written().empty());
}

TEST_F(NodeFileTest, ChatRequestsAreAnnouncedOncePerRun) {
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    dir.write("PROREQ", "Answer with F10\r\n");
    // The status is compared as a number: " 2" and "02" both ask for node 2, while "12" does not,
    // although it contains the digit. The record without a node number is passed over, which
    // leaves two requests. The asking node "03" is announced as 3.
    kit::Kit& k = with_nodes(
        node_record("A", "1 ", "JOHN SYSOP", "") + node_record(" 2", "2 ", "MARY JONES", "") +
        node_record("02", "03", "ANN", "") + node_record("2 ", "  ", "NOT IN USE", "") +
        node_record("12", "5 ", "OTHER NODE", ""));
    k.board.network = true;
    kit::savestr(k, k.board.node_number, "2");
    k.board.chat_check_seconds = 30;
    kit::check_chat_requests(k);
    const std::string& sent = line.sent();
    EXPECT_THAT(sent, HasSubstr("(MARY JONES) on node (2) wants to CHAT with you!\a\r\n"
                                "Answer with F10"));
    EXPECT_THAT(sent, HasSubstr("(ANN) on node (3) wants to CHAT with you!"));
    EXPECT_EQ(count_of(sent, "wants to CHAT"), 2);
    EXPECT_FALSE(k.sysop.chat_requests_on);
    EXPECT_EQ(k.term.line_count, kit::OUTPUT_ABORTED);

    // Sixty seconds are well past the interval of 30, so it is the cleared flag and not the
    // interval that prevents a repeat.
    clock.advance_ms(60000);
    kit::check_chat_requests(k);
    EXPECT_EQ(count_of(line.sent(), "wants to CHAT"), 2);
}

TEST_F(NodeFileTest, ChatRequestChecksKeepTheirInterval) {
    struct Case {
        int hour, minute, second;
        std::int32_t last;
        bool network;
        bool checked;
    };
    // The last check is kept in seconds of the day: 9:05:07 is 32400 + 300 + 7 = 32707. Exactly 30
    // seconds are enough, 29 are not. Past midnight a day is added: from 86390 to 0:00:05 is 5 +
    // 86400 - 86390 = 15 seconds, too few, and to 0:00:20 it is 30.
    const Case cases[] = {{9, 5, 7, 32707 - 30, true, true},
                          {9, 5, 7, 32707 - 29, true, false},
                          {9, 5, 7, 32707 - 30, false, false},
                          {0, 0, 5, 86390, true, false}, // past midnight the day wraps
                          {0, 0, 20, 86390, true, true}};
    for (const Case& c : cases) {
        clock.set(platform::LocalTime{2026, 12, 23, c.hour, c.minute, c.second, 0, 3});
        kit::Kit& k = with_nodes(node_record("1", "4 ", "SOMEBODY", ""));
        k.board.network = c.network;
        kit::savestr(k, k.board.node_number, "1");
        k.board.chat_check_seconds = 30;
        k.sysop.last_request_check = c.last;
        kit::check_chat_requests(k);
        EXPECT_EQ(line.sent().find("wants to CHAT") != std::string::npos, c.checked)
            << c.hour << ":" << c.second << " after " << c.last;
    }
}

TEST_F(NodeFileTest, ReadingALineLooksForRequests) {
    kit::Kit& k = with_nodes(node_record("1", "4 ", "SOMEBODY", ""));
    k.board.network = true;
    kit::savestr(k, k.board.node_number, "1");
    // A lone Enter completes the answer. The test does not call the check itself, so the
    // announcement has to come from read_text.
    line.type("\r");
    std::string answer;
    kit::read_text(k, answer, 10);
    EXPECT_THAT(line.sent(), HasSubstr("(SOMEBODY) on node (1) wants to CHAT with you!"));
}

} // namespace
} // namespace trevanti
