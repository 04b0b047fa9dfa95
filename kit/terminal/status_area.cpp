/*
 * Draws the two status rows under the main window of the node's screen and puts cursor, window and
 * colours back afterwards. status_line is the centre: it opens the full window, lets the painter
 * for the wanted mode write through a StatusWriter, closes the window again and records the mode.
 * status_init frees the two rows before the first draw, and status_clear gives them back. The
 * mode, the activity code and the areas page live in kit.sysop between draws, so a redraw needs
 * nothing from its caller.
 */
#include "kit/terminal/status_area.h"

#include "kit/core/host_values.h"
#include "kit/core/kit.h"
#include "kit/terminal/key_wait.h"
#include "screen/local_screen.h"
#include "shared/tools.h"

#include <algorithm>
#include <cstdint>
#include <string>

namespace trevanti::kit {

namespace {

// column() stops with the cursor on 79, one short of the edge, so the line_end that follows starts
// from the same row.
constexpr int LAST_STATUS_COLUMN = 79;
constexpr int CONFERENCES_PER_LINE = 70;
constexpr std::size_t PASSWORD_MASK = 12;

// The status area's text goes on the node's screen only and never leaves its two rows: what
// would wrap past the last column of the last row, or end that row, is dropped.
class StatusWriter {
  public:
    StatusWriter(screen::LocalScreen& screen, int last_row)
        : screen_(screen), last_row_(last_row) {}

    void text(std::string_view t) {
        for (const char c : t) put(c);
    }
    void put(char c) {
        if (full_) return;
        // A character in the last cell would wrap and scroll the screen, so that cell stays blank
        // and full_ turns every later call into a no-op.
        if (screen_.where_y() >= last_row_ && screen_.where_x() >= screen::Framebuffer::COLUMNS) {
            full_ = true;
            return;
        }
        screen_.print(std::string_view(&c, 1));
    }
    // Back to column c on the same row, or blanks up to it.
    void column(int c) {
        if (full_) return;
        // Going back lets the next text overwrite whatever ran too far, so a long name or city
        // cannot push the right-hand fields out of place.
        if (screen_.where_x() > c) {
            screen_.goto_xy(c, screen_.where_y());
            return;
        }
        while (!full_ && screen_.where_x() < c) put(' ');
    }
    void line_end() {
        if (full_) return;
        if (screen_.where_y() >= last_row_) {
            full_ = true;
            return;
        }
        screen_.print("\r\n");
    }

  private:
    screen::LocalScreen& screen_;
    int last_row_;
    // Never reset: each draw makes its own writer.
    bool full_ = false;
};

void local_text(Kit& kit, std::string_view text) {
    kit.os.console.write(text);
}

std::string decimal(std::int32_t n) {
    return std::to_string(n);
}

// Which conferences the caller has joined is a table of the host's that this system never
// loads, so the caller is a member of none (the "$IFMEMBER-" macro answers the same).
bool caller_in_conference(const Kit&, int) {
    return false;
}

// The painters go on writing after this, so the status colours have to be set again before it
// returns.
void status_prefix(Kit& kit, StatusWriter& w) {
    screen::LocalScreen& screen = kit.os.console.screen();
    if (kit.board.network) {
        screen.normal_colours();
        w.text(kit.board.node_number.view());
        w.put(' ');
        screen.status_colours();
    } else {
        w.put(' ');
    }
}

void call_lines(Kit& kit, StatusWriter& w) {
    screen::LocalScreen& screen = kit.os.console.screen();
    const CallerState& c = kit.caller;
    const PcboardSys& s = kit.pcboard_sys;
    const UserRecord& u = kit.user;
    status_prefix(kit, w);
    w.text("(" + c.BaudText.str() + (s.flag(sys::ERROR_CORRECTED) ? "E" : "") + ") " +
           c.FullName.str() + " - " + std::string(u.text(usr::CITY)));
    // The start depends on the name's length so that the name ends in column 66. With 8 characters
    // it starts in 59 and fills 59 to 66, a blank follows, and the logon time begins in 68.
    w.column(67 - static_cast<int>(c.ProgramName.size()));
    w.text(c.ProgramName.str() + " " + std::string(s.text(sys::LOGON_TIME)));
    screen.flag_colours();
    w.put(static_cast<char>(s.bytes[sys::SYSOP_FLAG]));
    screen.status_colours();
    w.text(time_hm(kit.os.clock) + " ");
    w.line_end();
    if (c.Security > 0)
        w.text(" (" + ymd_to_mdy(u.text(usr::LAST_DATE)) +
               ")  #On=" + decimal(u.word(usr::TIMES_ON)) + "  Sec" + decimal(HIGHEST_CONFERENCE) +
               "=" + decimal(c.Security) + "  Up=" + decimal(u.word(usr::UPLOADS)) + "/" +
               kbytes_text(u.at(usr::TOTAL_UP)) + "  Dn=" + decimal(u.word(usr::DOWNLOADS)) + "/" +
               kbytes_text(u.at(usr::TOTAL_DOWN)));
    // Letters inside the brackets come from the PCBOARD.SYS flags, those after them from the kit's
    // own state. With printer, alarm and capture on, the text is "  (PA)F".
    std::string flags = "  (";
    if (s.flag(sys::PRINTER)) flags += 'P';
    if (s.flag(sys::PAGE_BELL)) flags += 'B';
    if (s.flag(sys::CALLER_ALARM)) flags += 'A';
    flags += ')';
    if (kit.term.print_all) flags += 'P';
    if (c.capture_on) flags += 'F';
    w.text(flags);
    // The activity code takes column 66 and the 13 characters after it end in 79, so nothing
    // reaches the last cell.
    w.column(66);
    w.put(kit.sysop.activity_code);
    w.text(" (Home)=Help ");
}

void key_help_lines(StatusWriter& w) {
    const std::string_view short_version = std::string_view(KIT_VERSION).substr(0, 4);
    w.text("  Alt-  N=Next  X=Exit  F=File-Out  I=File-In  P=Prt-On   \x18\x19=+/-5min  v");
    w.text(short_version);
    w.column(LAST_STATUS_COLUMN);
    w.line_end();
    w.text("  F2=Lkout F3=Print F4=Page F5=DOS           F7=Alarm F8=Dump F9=Disp F10=Chat ");
}

void area_lines(Kit& kit, StatusWriter& w) {
    ConsoleState& con = kit.sysop;
    // status_mode still holds the mode of the previous draw here, because status_line stores the
    // new one only after painting. So areas drawn after areas moves on by 70 conferences, and
    // coming from another mode or from the last page starts again at 0.
    if (con.status_mode == STATUS_AREAS &&
        con.areas_offset + CONFERENCES_PER_LINE < HIGHEST_CONFERENCE)
        con.areas_offset = static_cast<std::uint16_t>(con.areas_offset + CONFERENCES_PER_LINE);
    else
        con.areas_offset = 0;
    status_prefix(kit, w);
    w.text("      " + conference_marks(con.areas_offset, HIGHEST_CONFERENCE));
    w.column(LAST_STATUS_COLUMN);
    w.line_end();
    std::string areas = " Areas: ";
    for (int i = 0; i < CONFERENCES_PER_LINE; ++i) {
        const int n = con.areas_offset + i;
        const bool member = n <= HIGHEST_CONFERENCE && caller_in_conference(kit, n);
        areas += member ? static_cast<char>('0' + i % 10) : ' ';
    }
    w.text(areas);
    w.column(LAST_STATUS_COLUMN);
}

void caller_lines(Kit& kit, StatusWriter& w) {
    const UserRecord& u = kit.user;
    status_prefix(kit, w);
    // The password is never shown, only a mask of fixed length.
    w.text(" " + std::string(u.text(usr::DATA_PHONE)) + " /  " +
           std::string(u.text(usr::VOICE_PHONE)) + "  E/D: " + std::string(u.text(usr::EXPIRY)) +
           "  P/W: " + std::string(PASSWORD_MASK, '*'));
    w.column(LAST_STATUS_COLUMN);
    w.line_end();
    w.text("  C1: " + std::string(u.text(usr::COMMENT1)) +
           "   C2: " + std::string(u.text(usr::COMMENT2)));
    w.column(LAST_STATUS_COLUMN);
}

} // namespace

std::string conference_marks(std::uint16_t offset, int highest) {
    std::string marks(CONFERENCES_PER_LINE, ' ');
    for (int i = 0; i < CONFERENCES_PER_LINE; ++i) {
        // With offset 70, conference 120 stands at index 50: it writes "2" there and then puts "1"
        // over the "." that 119 left at index 49.
        const int n = offset + i;
        auto& mark = marks[static_cast<std::size_t>(i)];
        if (n == 0) {
            mark = 'M';
        } else if (n > highest) {
            mark = ' ';
        } else if (n % 10 == 0) {
            mark = static_cast<char>('0' + n / 10 % 10);
            if (n / 100 % 10 != 0 && i > 0)
                marks[static_cast<std::size_t>(i - 1)] = static_cast<char>('0' + n / 100 % 10);
        } else {
            mark = '.';
        }
    }
    return marks;
}

void status_line(Kit& kit, std::uint8_t mode) {
    screen::LocalScreen& screen = kit.os.console.screen();
    kit.term.saved_attribute = screen.attribute();
    // Runs before the cursor is read, so that any movement it causes is part of the position
    // restored below.
    check_carrier(kit);
    const int x = screen.where_x();
    // A cursor that stands in the status rows is brought up to the last main row, since the window
    // set at the end leaves those rows out.
    const int y = std::min(screen.where_y(), static_cast<int>(screen.main_rows));
    const int first_row = screen.main_rows + 1;
    const int last_row = screen.main_rows + 2;
    // The main window ends above the status rows, so they can be reached only while the full
    // window is open.
    screen.full_window();
    const bool shown = kit.pcboard_sys.flag(sys::DISPLAY);
    if (!shown) {
        // The node's screen stays blank while the display is off.
        screen.normal_colours();
        screen.clear_window();
    } else {
        screen.status_colours();
        for (int row : {first_row, last_row}) {
            screen.goto_xy(1, row);
            screen.clear_line_end();
        }
        screen.goto_xy(1, first_row);
        StatusWriter w(screen, last_row);
        switch (mode) {
        case STATUS_KEY_HELP:
            key_help_lines(w);
            break;
        case STATUS_AREAS:
            area_lines(kit, w);
            break;
        case STATUS_CALLER:
            caller_lines(kit, w);
            break;
        default:
            // An unknown mode is stored as the call mode too, so redraw_status repeats what was
            // really drawn.
            mode = STATUS_CALL;
            call_lines(kit, w);
            break;
        }
    }
    screen.set_window(screen.main_rows);
    if (shown)
        screen.goto_xy(x, y);
    else
        screen.park_cursor();
    // Has to come after painting, since area_lines compares with the old value. It is stored with
    // the display off as well, so the choice outlasts a blank screen.
    kit.sysop.status_mode = mode;
    screen.set_attribute(kit.term.saved_attribute);
    local_text(kit, "");
}

void redraw_status(Kit& kit) {
    status_line(kit, kit.sysop.status_mode);
}

void status_init(Kit& kit) {
    screen::LocalScreen& screen = kit.os.console.screen();
    // Two line ends scroll text out of the rows about to be taken: on a screen that ends at
    // main_rows + 2, a line on either of them ends up on row main_rows.
    if (screen.where_y() > screen.main_rows) local_text(kit, "\r\n\r\n");
    screen.set_window(screen.main_rows);
    screen.goto_xy(1, screen.main_rows);
    status_line(kit, STATUS_CALL);
}

void status_clear(Kit& kit) {
    screen::LocalScreen& screen = kit.os.console.screen();
    // The full window stays open on return, so later output may use the two rows again.
    screen.full_window();
    for (int row : {screen.main_rows + 2, screen.main_rows + 1}) {
        screen.goto_xy(1, row);
        screen.clear_line_end();
    }
    screen.goto_xy(1, screen.main_rows);
    local_text(kit, "");
}

void set_activity(Kit& kit, char code) {
    // Without this test each repeated call would repaint both rows. A real change also brings the
    // area back to the call mode.
    if (code == kit.sysop.activity_code) return;
    kit.sysop.activity_code = code;
    status_line(kit, STATUS_CALL);
}

} // namespace trevanti::kit
