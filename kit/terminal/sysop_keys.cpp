/*
 * Turns an extended key of the node's keyboard into a change to the running call, then draws the
 * status area. The Shift function keys become typeahead; other codes are looked up in KEY_ACTIONS,
 * whose handlers share nothing but the Kit they are given. A handler ends the call by setting
 * flags, so it still returns and the status area is drawn.
 */
#include "kit/terminal/sysop_keys.h"

#include "kit/core/call_log.h"
#include "kit/core/kit.h"
#include "kit/core/time_accounting.h"
#include "kit/terminal/display_file.h"
#include "kit/terminal/dos_shell.h"
#include "kit/terminal/line_input.h"
#include "kit/terminal/node_status.h"
#include "kit/terminal/output.h"
#include "kit/terminal/status_area.h"
#include "kit/terminal/sysop_chat.h"

#include <array>
#include <cstdint>
#include <string>

namespace trevanti::kit {

namespace {

// "-1" becomes " 0", anything else "-1".
void toggle_flag(Kit& kit, std::size_t offset) {
    PcboardSys& s = kit.pcboard_sys;
    s.set_text(offset, s.text(offset, 2) == "-1" ? " 0" : "-1", 2);
}

// One byte holds the state of both letters, so they exclude each other: with 'X' stored, a toggle
// of 'N' stores 'N', and a second one leaves a blank.
void toggle_sysop_flag(Kit& kit, char letter) {
    std::uint8_t& flag = kit.pcboard_sys.bytes[sys::SYSOP_FLAG];
    flag = flag == static_cast<std::uint8_t>(letter) ? ' ' : static_cast<std::uint8_t>(letter);
}

void lock_out(Kit& kit) {
    if (kit.caller.LocalLogin) return;
    kit.user.bytes[usr::SECURITY] = 0;
    show_and_log(kit, "Automatic Lock-Out completed!", true);
    kit.caller.CallEnded = true;
    kit.sysop.ended_by_sysop = true;
}

// Unlike lock_out, this also acts on a local login and leaves the security as it is. PRODUMP is
// shown before the call is marked as ended.
void disconnect(Kit& kit) {
    show_and_log(kit, "Automatic Disconnect Completed!", false);
    show_file(kit, "PRODUMP");
    kit.caller.CallEnded = true;
    kit.sysop.ended_by_sysop = true;
}

void chat_key(Kit& kit) {
    sysop_chat(kit);
    force_redisplay(kit);
}

void more_time(Kit& kit) {
    add_credit(kit, 300);
}

// With 4 in the minutes field the credit falls by 60, with 5 by 300, so the last minutes go in
// smaller steps.
void less_time(Kit& kit) {
    add_credit(kit, kit.pcboard_sys.int16(sys::MINUTES_LEFT) < 5 ? -60 : -300);
}

void input_from_file(Kit& kit) {
    TerminalState& term = kit.term;
    if (term.input_file_on) {
        kit.input_file.close();
        term.input_file_on = false;
        return;
    }
    out_newline(kit);
    prompted_input(kit, "Input from what file:", "(Enter)=none? ");
    const std::string name = term.command_line.str();
    if (!name.empty() && kit.dos.file_exists(name)) {
        kit.input_file.assign(name);
        if (kit.input_file.reset() == 0) term.input_file_on = true;
    }
    // The file name was read into the command line, so it is cleared lest it be taken for a
    // command.
    term.command_line.clear();
}

void print_all_key(Kit& kit) {
    kit.term.print_all = !kit.term.print_all;
    if (!kit.term.print_all) return;
    // A printed copy cannot take colour codes, so the caller gets plain text from now on.
    kit.caller.AnsiGraphics = false;
    // DOOR.SYS takes its graphics letter from this byte and the door information file uses
    // AnsiGraphics, so both change together. Turning print_all off restores neither.
    kit.pcboard_sys.bytes[sys::GRAPHICS] = 'N';
}

void capture_key(Kit& kit) {
    if (kit.caller.capture_on) {
        kit.close_capture();
        return;
    }
    kit.capture.assign(kit.caller.CaptureFile.view());
    kit.caller.capture_on = kit.capture.append(KitText::AppendEntry::EachFlush) == 0;
}

void memory_line(Kit& kit) {
    // The stack position as the offset of the stack pointer within its 64K, as on the PC.
    volatile char here = 0;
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

// The size must match the rows: a spare element would have scan 0 and a null act, which a scan
// code of 0 would then call.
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

constexpr std::array<ModeAfterKey, 3> MODE_AFTER_KEY = {{
    {scan::PG_UP, STATUS_AREAS},
    {scan::PG_DN, STATUS_CALLER},
    {scan::HOME, STATUS_KEY_HELP},
}};

} // namespace

void sysop_key(Kit& kit, std::uint8_t scan_code) {
    if (scan_code >= scan::SHIFT_F1 && scan_code <= scan::SHIFT_F10) {
        // The sysop's prepared answer, typed for the caller.
        const std::size_t n = scan_code - scan::SHIFT_F1;
        kit.term.typeahead = std::string(kit.board.function_keys[n].view()) + "\r";
    } else {
        for (const KeyAction& k : KEY_ACTIONS)
            if (k.scan == scan_code) k.act(kit);
    }
    // Each key starts again from the call view: after Page Up has shown the areas, F3 brings back
    // mode 0, as does a key with no action.
    std::uint8_t mode = STATUS_CALL;
    for (const ModeAfterKey& m : MODE_AFTER_KEY)
        if (m.scan == scan_code) mode = m.mode;
    status_line(kit, mode);
}

} // namespace trevanti::kit
