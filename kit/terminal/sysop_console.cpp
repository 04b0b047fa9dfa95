/*
 * Carries out what the sysop does at the node's keyboard while a caller is on, and draws the two
 * status rows that report it. sysop_key is the entry for a scan code: it types a prepared answer
 * or runs the action from a table, then redraws the status area, so the actions themselves need
 * not. Paging, chat, the shell and the node list are longer actions that talk to the caller
 * through the output routines and leave their marks in kit.sysop and kit.term. check_chat_requests
 * works the other way round, polling the node status file for nodes that want this one.
 */
#include "kit/terminal/sysop_console.h"

#include "kit/core/call_log.h"
#include "kit/core/clock_time.h"
#include "kit/core/kit.h"
#include "kit/core/time_accounting.h"
#include "kit/terminal/display_file.h"
#include "kit/terminal/input.h"
#include "kit/terminal/output.h"
#include "platform/command_processor.h"
#include "platform/control_codes.h"
#include "screen/local_screen.h"
#include "shared/record_file.h"
#include "shared/tools.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

namespace trevanti::kit {

namespace {

constexpr int LAST_STATUS_COLUMN = 79;
constexpr int CONFERENCES_PER_LINE = 70;
// One pass of the page loop lasts PAGE_TICK_MS, so this is both a count of passes and the 30
// seconds promised to the caller.
constexpr int PAGE_SECONDS = 30;
constexpr std::uint32_t PAGE_TICK_MS = 1000;
constexpr std::size_t PASSWORD_MASK = 12;
constexpr std::int32_t SECONDS_PER_DAY = 86400;
constexpr std::string_view DEFAULT_SHELL = "/bin/sh";

// Offsets of a node status record.
constexpr std::size_t NODE_STATUS = 0, NODE_NUMBER = 2, NODE_CALLER = 4, NODE_CITY = 29;
// The fields adjoin: the caller fills bytes 4 to 28 and the city 29 to 52. They are read without a
// bounds check, so NODE_RECORD_SIZE must be at least 53.
constexpr std::size_t NODE_CALLER_WIDTH = 25, NODE_CITY_WIDTH = 24;
// Equals the dashes under "Status" in the node list; change both together.
constexpr std::size_t NODE_TEXT_WIDTH = 21;

struct NodeStatusEntry {
    char letter;
    std::string_view text;
};

// Looked up by letter, so the order is free. The count must match the rows, since a missing row
// would become an entry with letter 0 and empty text.
constexpr std::array<NodeStatusEntry, 10> NODE_STATUS_TEXTS = {{
    {' ', "No Caller this Node"},
    {'A', "Available for Chat"},
    {'D', "Out of Code in Door"},
    {'L', "Auto Logoff Pending"},
    {'R', "Chat Request Sent"},
    {'U', "Unavailable for Chat"},
    {'T', "Transferring a File"},
    {'E', "Entering a Message"},
    {'G', "Chatting with Group"},
    {'X', "Drop to DOS Pending"},
}};
// Used for a status found in no row of the table above.
constexpr std::string_view OTHER_NODE_STATUS = "Chatting with Node ";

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
        // The last cell is given up on purpose: filling it would scroll the screen and carry the
        // first status row into the main window.
        if (screen_.where_y() >= last_row_ && screen_.where_x() >= screen::Framebuffer::COLUMNS) {
            full_ = true;
            return;
        }
        screen_.print(std::string_view(&c, 1));
    }
    // Back to column c on the same row, or blanks up to it.
    void column(int c) {
        if (full_) return;
        // A field that ran past c is cut by writing over it; one that fell short is padded in the
        // loop below, which also watches full_ because put no longer moves the cursor then.
        if (screen_.where_x() > c) {
            screen_.goto_xy(c, screen_.where_y());
            return;
        }
        while (!full_ && screen_.where_x() < c) put(' ');
    }
    void line_end() {
        if (full_) return;
        // On the second row there is no next line to go to, so the writer closes instead of
        // scrolling.
        if (screen_.where_y() >= last_row_) {
            full_ = true;
            return;
        }
        screen_.print("\r\n");
    }

  private:
    screen::LocalScreen& screen_;
    int last_row_;
    bool full_ = false;
};

// Writes to the console directly, for words meant for the sysop and not the caller, such as the
// ESC hint and the page bell.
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
    // Right-aligns the name against column 66: 5 characters start in 62, 12 in 55. A long city is
    // overwritten from there.
    w.column(67 - static_cast<int>(c.ProgramName.size()));
    w.text(c.ProgramName.str() + " " + std::string(s.text(sys::LOGON_TIME)));
    screen.flag_colours();
    w.put(static_cast<char>(s.bytes[sys::SYSOP_FLAG]));
    screen.status_colours();
    w.text(time_hm(kit.os.clock) + " ");
    w.line_end();
    // With a security level of 0 this part is left out and the flags move to the start of the row.
    if (c.Security > 0)
        w.text(" (" + ymd_to_mdy(u.text(usr::LAST_DATE)) +
               ")  #On=" + decimal(u.word(usr::TIMES_ON)) + "  Sec" + decimal(HIGHEST_CONFERENCE) +
               "=" + decimal(c.Security) + "  Up=" + decimal(u.word(usr::UPLOADS)) + "/" +
               kbytes_text(u.at(usr::TOTAL_UP)) + "  Dn=" + decimal(u.word(usr::DOWNLOADS)) + "/" +
               kbytes_text(u.at(usr::TOTAL_DOWN)));
    std::string flags = "  (";
    if (s.flag(sys::PRINTER)) flags += 'P';
    if (s.flag(sys::PAGE_BELL)) flags += 'B';
    if (s.flag(sys::CALLER_ALARM)) flags += 'A';
    flags += ')';
    if (kit.term.print_all) flags += 'P';
    if (c.capture_on) flags += 'F';
    w.text(flags);
    // Fixed, so the activity code stays in the same place however long the figures before it are.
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
    // Depends on status_line storing the mode after painting. Pressing PgUp again therefore shows
    // the next 70 conferences, and the first page returns when no further one is due or another
    // mode was shown in between.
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
        // The digit is the place within the page, not the conference number: conference 73 on the
        // page from 70 has place 3.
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

// "-1" becomes " 0", anything else "-1".
void toggle_flag(Kit& kit, std::size_t offset) {
    PcboardSys& s = kit.pcboard_sys;
    // Both texts are two characters wide, so the field keeps its length. Only an exact "-1" counts
    // as on; any other content is switched on by the first press.
    s.set_text(offset, s.text(offset, 2) == "-1" ? " 0" : "-1", 2);
}

void toggle_sysop_flag(Kit& kit, char letter) {
    std::uint8_t& flag = kit.pcboard_sys.bytes[sys::SYSOP_FLAG];
    // One byte holds one letter, so N and X exclude each other: X pressed while N is set replaces
    // it, and X pressed again leaves a blank.
    flag = flag == static_cast<std::uint8_t>(letter) ? ' ' : static_cast<std::uint8_t>(letter);
}

void lock_out(Kit& kit) {
    // The sysop logged in locally cannot lock out the own record.
    if (kit.caller.LocalLogin) return;
    kit.user.bytes[usr::SECURITY] = 0;
    show_and_log(kit, "Automatic Lock-Out completed!", true);
    // Set after the message, and nothing is torn down here: the flags leave the ending of the call
    // to the code that tests them.
    kit.caller.CallEnded = true;
    kit.sysop.ended_by_sysop = true;
}

// Unlike the lock-out this leaves the security level alone and also works on a local login.
void disconnect(Kit& kit) {
    show_and_log(kit, "Automatic Disconnect Completed!", false);
    show_file(kit, "PRODUMP");
    kit.caller.CallEnded = true;
    kit.sysop.ended_by_sysop = true;
}

void chat_key(Kit& kit) {
    sysop_chat(kit);
    // The chat has written over what the caller was looking at, so it is asked for again.
    force_redisplay(kit);
}

void more_time(Kit& kit) {
    add_credit(kit, 300);
}

void less_time(Kit& kit) {
    // With fewer than five minutes left a full step would overshoot, so one minute goes: at 4 left
    // 60 seconds are taken, at 5 left 300.
    add_credit(kit, kit.pcboard_sys.int16(sys::MINUTES_LEFT) < 5 ? -60 : -300);
}

void input_from_file(Kit& kit) {
    TerminalState& term = kit.term;
    // The same key stops a file that is being read, without asking for a name.
    if (term.input_file_on) {
        kit.input_file.close();
        term.input_file_on = false;
        return;
    }
    out_newline(kit);
    prompted_input(kit, "Input from what file:", "(Enter)=none? ");
    // prompted_input leaves the answer in command_line; a copy is taken because the line is
    // cleared at the end.
    const std::string name = term.command_line.str();
    if (!name.empty() && kit.dos.file_exists(name)) {
        kit.input_file.assign(name);
        // The switch goes on only after a successful open, so a name that is empty, absent or
        // unreadable leaves the keyboard as the input.
        if (kit.input_file.reset() == 0) term.input_file_on = true;
    }
    // Otherwise the file name could be taken for the caller's next command.
    term.command_line.clear();
}

void print_all_key(Kit& kit) {
    kit.term.print_all = !kit.term.print_all;
    // Switching off ends here, so the colours taken away when it was switched on do not come back.
    if (!kit.term.print_all) return;
    // A printed copy cannot take colour codes, so the caller gets plain text from now on.
    kit.caller.AnsiGraphics = false;
    kit.pcboard_sys.bytes[sys::GRAPHICS] = 'N';
}

void capture_key(Kit& kit) {
    if (kit.caller.capture_on) {
        kit.close_capture();
        return;
    }
    kit.capture.assign(kit.caller.CaptureFile.view());
    // The flag follows the result of the open, so a failed open leaves the capture off. Appending
    // keeps what earlier captures wrote.
    kit.caller.capture_on = kit.capture.append(KitText::AppendEntry::EachFlush) == 0;
}

void memory_line(Kit& kit) {
    // The stack position as the offset of the stack pointer within its 64K, as on the PC.
    volatile char here = 0;
    // Only the low 16 bits count: an address ending in hexadecimal 1234 is printed as 4660.
    const auto stack = reinterpret_cast<std::uintptr_t>(&here) & 0xFFFF;
    kit.local_line(std::to_string(stack) + "/" + std::to_string(kit.dos.dos_maxavail()));
}

void nodes_key(Kit& kit) {
    node_status(kit);
    force_redisplay(kit);
}

struct KeyAction {
    std::uint8_t scan;
    void (*act)(Kit&);
};

// sysop_key runs each row whose code matches, so a code should stand here once. The size must
// equal the number of rows: a spare one would hold scan code 0 and a null function. Lambdas fit
// the plain function pointer only while they capture nothing.
constexpr std::array<KeyAction, 17> KEY_ACTIONS = {{
    {scan::F2, lock_out},
    {scan::F3, [](Kit& k) { toggle_flag(k, sys::PRINTER); }},
    {scan::F4, [](Kit& k) { toggle_flag(k, sys::PAGE_BELL); }},
    {scan::F5, dos_shell},
    {scan::F7, [](Kit& k) { toggle_flag(k, sys::CALLER_ALARM); }},
    {scan::F8, disconnect},
    {scan::F9, [](Kit& k) { toggle_flag(k, sys::DISPLAY); }},
    {scan::F10, chat_key},
    {scan::UP, more_time},
    {scan::DOWN, less_time},
    {scan::ALT_I, input_from_file},
    {scan::ALT_P, print_all_key},
    {scan::ALT_F, capture_key},
    {scan::ALT_X, [](Kit& k) { toggle_sysop_flag(k, 'X'); }},
    {scan::ALT_N, [](Kit& k) { toggle_sysop_flag(k, 'N'); }},
    {scan::ALT_B, memory_line},
    {scan::ALT_M, nodes_key},
}};

struct ModeAfterKey {
    std::uint8_t scan;
    std::uint8_t mode;
};

// These keys have no row in the action table; changing the view is all they do. Any key not listed
// here brings back the call mode.
constexpr std::array<ModeAfterKey, 3> MODE_AFTER_KEY = {{
    {scan::PG_UP, STATUS_AREAS},
    {scan::PG_DN, STATUS_CALLER},
    {scan::HOME, STATUS_KEY_HELP},
}};

// COMSPEC, else SHELL, else the system's shell; a DOS path is found on the drive map.
std::string command_processor(Kit& kit) {
    std::string program(kit.caller.Comspec.view());
    // Decided before the fallbacks, so a path with a drive letter is translated even if SHELL is
    // set. A path without one is used as it stands.
    if (program.size() >= 2 && program[1] == ':') return kit.os.files.host_path(program);
    if (program.empty()) program = kit.os.env.get("SHELL").value_or("");
    if (program.empty()) program = DEFAULT_SHELL;
    return program;
}

} // namespace

std::string conference_marks(std::uint16_t offset, int highest) {
    std::string marks(CONFERENCES_PER_LINE, ' ');
    for (int i = 0; i < CONFERENCES_PER_LINE; ++i) {
        const int n = offset + i;
        auto& mark = marks[static_cast<std::size_t>(i)];
        if (n == 0) {
            mark = 'M';
        } else if (n > highest) {
            mark = ' ';
        } else if (n % 10 == 0) {
            mark = static_cast<char>('0' + n / 10 % 10);
            // A two-digit ten needs the mark before it: on the page from 70, conference 100 puts
            // "0" at index 30 and "1" at index 29. In the first place of a page there is no mark
            // before, so the hundreds digit is left out.
            if (n / 100 % 10 != 0 && i > 0)
                marks[static_cast<std::size_t>(i - 1)] = static_cast<char>('0' + n / 100 % 10);
        } else {
            mark = '.';
        }
    }
    return marks;
}

std::string node_status_text(char letter) {
    for (const NodeStatusEntry& e : NODE_STATUS_TEXTS)
        if (e.letter == letter) return fit_width(e.text, NODE_TEXT_WIDTH);
    // Reached for every letter without a row, so an unknown status reads as a chat with another
    // node.
    return fit_width(OTHER_NODE_STATUS, NODE_TEXT_WIDTH);
}

void status_line(Kit& kit, std::uint8_t mode) {
    screen::LocalScreen& screen = kit.os.console.screen();
    kit.term.saved_attribute = screen.attribute();
    // Comes before the cursor is read, in case the check itself writes something.
    check_carrier(kit);
    const int x = screen.where_x();
    // Output goes on inside the main window, so a row below it is not a place to return to.
    const int y = std::min(screen.where_y(), static_cast<int>(screen.main_rows));
    const int first_row = screen.main_rows + 1;
    const int last_row = screen.main_rows + 2;
    // Needed for both branches: the status rows lie outside the main window, and a blank screen
    // has to include them.
    screen.full_window();
    // Read at each draw, which is how F9 takes effect: toggle_flag changes the flag and the redraw
    // at the end of sysop_key clears or repaints.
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
    // Stored last because area_lines needs the previous mode, and stored while the display is off
    // so that a later redraw knows what to show.
    kit.sysop.status_mode = mode;
    screen.set_attribute(kit.term.saved_attribute);
    local_text(kit, "");
}

void redraw_status(Kit& kit) {
    status_line(kit, kit.sysop.status_mode);
}

void status_init(Kit& kit) {
    screen::LocalScreen& screen = kit.os.console.screen();
    // Moves text off the two rows by scrolling instead of letting the first draw wipe it out.
    if (screen.where_y() > screen.main_rows) local_text(kit, "\r\n\r\n");
    screen.set_window(screen.main_rows);
    screen.goto_xy(1, screen.main_rows);
    status_line(kit, STATUS_CALL);
}

void status_clear(Kit& kit) {
    screen::LocalScreen& screen = kit.os.console.screen();
    // The window is not narrowed again, because after this the status area no longer owns its
    // rows.
    screen.full_window();
    for (int row : {screen.main_rows + 2, screen.main_rows + 1}) {
        screen.goto_xy(1, row);
        screen.clear_line_end();
    }
    screen.goto_xy(1, screen.main_rows);
    local_text(kit, "");
}

void set_activity(Kit& kit, char code) {
    // The chat calls this on every key, so an unchanged code must cost nothing.
    if (code == kit.sysop.activity_code) return;
    kit.sysop.activity_code = code;
    status_line(kit, STATUS_CALL);
}

void sysop_key(Kit& kit, std::uint8_t scan_code) {
    if (scan_code >= scan::SHIFT_F1 && scan_code <= scan::SHIFT_F10) {
        // The sysop's prepared answer, typed for the caller.
        const std::size_t n = scan_code - scan::SHIFT_F1;
        // Replaces what was waiting in typeahead. Shift-F1 takes entry 0 and Shift-F10 entry 9, so
        // function_keys needs ten entries; the carriage return sends the answer off as Enter
        // would.
        kit.term.typeahead = std::string(kit.board.function_keys[n].view()) + "\r";
    } else {
        for (const KeyAction& k : KEY_ACTIONS)
            if (k.scan == scan_code) k.act(kit);
    }
    std::uint8_t mode = STATUS_CALL;
    for (const ModeAfterKey& m : MODE_AFTER_KEY)
        if (m.scan == scan_code) mode = m.mode;
    // Drawn after the action so that it shows the new flags, time and activity code.
    status_line(kit, mode);
}

// The page is logged before the bell flag is tested, so it is recorded even when the caller is
// told that nobody is available.
void operator_page(Kit& kit) {
    set_activity(kit, 'O');
    show_and_log(kit, "Operator Paged at @SYSTIME@", false);
    if (!kit.pcboard_sys.flag(sys::PAGE_BELL)) {
        out_macro_line(kit, "Sysop is not available.");
        return;
    }
    out_newline(kit);
    local_text(kit, "Press (Space) to answer page, anything else to ignore.");
    out_newline(kit);
    out_macro_text(kit, "$RED$Page ends in 30 seconds.  (Ctrl-K) Aborts.");
    screen::LocalConsole& console = kit.os.console;
    // Ends early on a key at the node's keyboard or once line_count reaches PAGE_STOPPED; either
    // is noticed within about a second, after the running delay.
    for (int i = 1;
         i <= PAGE_SECONDS && !console.key_waiting() && kit.term.line_count < PAGE_STOPPED; ++i) {
        // Odd passes only, so 30 passes ring 15 times. The bell sounds at the node, while the dots
        // go out to the caller.
        if (i % 2 == 1) local_text(kit, std::string_view(&BEL, 1));
        out_text(kit, ".");
        delay_ms(kit, PAGE_TICK_MS);
    }
    // Leaves before read_node_key when no key is there, so that the read below always finds one.
    if (!console.key_waiting()) {
        out_newline(kit);
        out_newline(kit);
        return;
    }
    // The key is used up whatever it is, so a refusal does not turn up later as a command.
    if (read_node_key(kit) == ' ') sysop_chat(kit);
}

// Both sides type into one line, and get_key tells them apart through key_from_remote. The
// caller's ESC is swallowed; only the sysop's ends the chat, as does a lost carrier.
void sysop_chat(Kit& kit) {
    ConsoleState& con = kit.sysop;
    // The sysop can reach this by F10 or by answering a page; while one chat runs, another request
    // returns at once.
    if (con.chat_active) return;
    con.chat_active = true;
    TerminalState& term = kit.term;
    screen::LocalScreen& screen = kit.os.console.screen();
    // Has to come before the first line is shown, since the talk would be invisible with the
    // display off. The former setting is not brought back.
    kit.pcboard_sys.set_flag(sys::DISPLAY, true);
    out_newline(kit);
    out_newline(kit);
    local_text(kit, "Press (ESC) to exit chat mode.  ");
    show_and_log(kit, "Sysop CHAT active at @SYSTIME@", true);
    show_file(kit, "PROCHAT");
    std::uint8_t previous = '?';
    for (;;) {
        // Reset for every key, so a long talk never fills a page and stops at a More prompt.
        term.line_count = PAGE_START;
        set_activity(kit, '7');
        const std::uint8_t key = get_key(kit);
        // The caller types in white, the sysop in green.
        out_macro_text(kit, term.key_from_remote ? "$WHITE$" : "$GREEN$");
        const int column = screen.where_x();
        switch (key) {
        case LF:
        case CTRL_Z:
        case ESC:
        case KEY_NONE:
        case KEY_CARRIER_LOST: // the call is over: nothing to show
            break;
        case ' ':
            // A space due in column 79 becomes the line break itself, so the new line does not
            // begin with a blank.
            if (column <= 78)
                out_space(kit);
            else
                out_newline(kit);
            break;
        case BS:
        case DEL:
            // In column 1 nothing is erased, so a line already ended cannot be changed.
            if (column > 1) out_text(kit, "\b \b");
            break;
        case CR:
            out_newline(kit);
            break;
        default:
            // Simple word wrap without moving letters: a word that would start past column 68 goes
            // to the next line, and one that reaches column 79 is broken there.
            if ((previous == ' ' && column > 68) || column > 78) out_newline(kit);
            out_char(kit, static_cast<char>(key));
            break;
        }
        previous = key;
        if ((key == ESC && !term.key_from_remote) || key == KEY_CARRIER_LOST) break;
    }
    out_newline(kit);
    show_and_log(kit, "Sysop CHAT ended at @SYSTIME@", true);
    out_newline(kit);
    con.chat_active = false;
}

void dos_shell(Kit& kit) {
    screen::LocalScreen& screen = kit.os.console.screen();
    screen.full_window();
    screen.clear_window();
    out_newline(kit);
    out_newline(kit);
    show_and_log(kit, "Sysop exited to DOS at @SYSTIME@", true);
    // Gives the notice a chance to reach the caller before the shell holds up this program. A
    // local session has no port.
    if (kit.port) kit.port->drain();
    local_text(kit, "\r\nType EXIT to return to " + kit.caller.ProgramName.str() + "\r\n");
    // The caller's line stays open meanwhile; what the caller types waits in its queue.
    const std::string directory = kit.os.files.host_path(kit.caller.StartDir.view());
    // From here until resume the terminal belongs to the shell, so nothing may be drawn through
    // the screen; the text below uses write_given_back for that reason. The program name is added
    // outside expand, so it is not searched for macros.
    kit.os.console.suspend();
    // The full-screen console went with the terminal's alternate screen: the sysop reads why
    // on the normal one while the command processor runs.
    kit.os.console.write_given_back(kit.expand("\r\nSysop exited to DOS at @SYSTIME@\r\n") +
                                    "Type EXIT to return to " + kit.caller.ProgramName.str() +
                                    "\r\n");
    // A shell that cannot be started gives the console back at once.
    platform::run_command_processor(command_processor(kit), directory, kit.os.console.wait_fd());
    kit.os.console.resume();
    // The shell ran as a process of its own, so the door is still in its start directory.
    screen.clear_window();
    // The screen was just cleared, so page counting starts again. The window is still the full
    // one; when F5 led here, the status_line call in sysop_key narrows it.
    kit.term.line_count = PAGE_START;
    out_newline(kit);
    out_newline(kit);
    show_and_log(kit, "Sysop back from DOS at @SYSTIME@", true);
    out_newline(kit);
    force_redisplay(kit);
}

void node_status(Kit& kit) {
    RecordFileState state;
    RecordFile file(kit.dos, state);
    file.Open(kit.board.node_status_path.view(), NODE_RECORD_BUFFER, NODE_RECORD_SIZE);
    // Without a readable status file the command shows nothing, not even the heading.
    if (state.RecordFileError) return;
    out_newline(kit);
    out_macro_line(kit, "Node          Status                     Caller");
    out_line(kit, "----   ---------------------   -------------------------");
    std::array<std::uint8_t, NODE_RECORD_SIZE> record{};
    auto text = [&](std::size_t offset, std::size_t width) {
        return std::string(reinterpret_cast<const char*>(record.data()) + offset, width);
    };
    // An unused record, whose node number is blank, is skipped before page_check is asked, so it
    // cannot bring up a prompt.
    while (file.ReadNext(record)) {
        // Once a More prompt said stop, the rest of the file is read without output.
        if (record[NODE_NUMBER] == ' ' || page_check(kit)) continue;
        kit.params.text2 = text(NODE_NUMBER, 2);
        // One blank, two digits and four blanks make seven columns, which puts the status under
        // its heading.
        out_macro_text(kit, "$RED$ $2$    ");
        out_macro_text(kit, "$GREEN$" + node_status_text(static_cast<char>(record[NODE_STATUS])));
        kit.params.text3 = trim_right(text(NODE_CALLER, NODE_CALLER_WIDTH));
        out_macro_text(kit, "   $CYAN$$3$");
        const std::string city = trim_right(text(NODE_CITY, NODE_CITY_WIDTH));
        kit.term.command_word = city;
        // Sent as plain text, unlike the name, which reaches the line through a macro parameter.
        if (record[NODE_CITY] != ' ') out_text(kit, " - " + city);
        clear_to_eol(kit);
        out_newline(kit);
    }
    file.Close();
}

void check_chat_requests(Kit& kit) {
    ConsoleState& con = kit.sysop;
    if (!kit.board.network || !con.chat_requests_on) return;
    std::int32_t now = second_of_day(kit);
    // The clock restarts at midnight. With the last check at 86390 and the time now 20, the sum is
    // 86420, so 30 seconds have passed.
    if (now < con.last_request_check) now += SECONDS_PER_DAY;
    if (now < con.last_request_check + kit.board.chat_check_seconds) return;
    // Stored before the file is opened, so a file that cannot be opened is also tried again only
    // after the full interval.
    con.last_request_check = now;

    RecordFileState state;
    RecordFile file(kit.dos, state);
    file.Open(kit.board.node_status_path.view(), NODE_RECORD_BUFFER, NODE_RECORD_SIZE);
    if (state.RecordFileError) return;
    const std::int32_t mine = text_to_number(kit.board.node_number.view());
    std::array<std::uint8_t, NODE_RECORD_SIZE> record{};
    while (file.ReadNext(record)) {
        if (record[NODE_NUMBER] == ' ') continue;
        // The status bytes of a node that asks for a chat hold the number of the node it wants.
        // They are compared as numbers, so the padding need not agree.
        const std::string_view called(reinterpret_cast<const char*>(record.data()), 2);
        if (text_to_number(called) != mine) continue;
        kit.params.text3 = trim_right(std::string_view(
            reinterpret_cast<const char*>(record.data()) + NODE_CALLER, NODE_CALLER_WIDTH));
        erase_output_line(kit, 0);
        // The node announced comes from the file position after the read, not from the record's
        // own number, so this relies on the records standing in node order.
        kit.params.word5 = file.Position();
        out_macro_text(kit, "$RED$($3$) on node ($5W$) wants to CHAT with you!");
        out_bell(kit);
        out_newline(kit);
        show_file(kit, "PROREQ");
        // One announcement per run; the rest of this pass still shows every request.
        con.chat_requests_on = false;
        force_redisplay(kit);
    }
    file.Close();
}

} // namespace trevanti::kit
