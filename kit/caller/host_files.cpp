/*
 * Moves the host's record of the caller and its settings between its files and the kit's state.
 * The configuration is read in one forward pass steered by a table of line numbers, while the
 * caller record and the USERS record are copied as raw bytes and then interpreted. Order matters:
 * the USERS record is found through the user number in kit.pcboard_sys and the path in kit.board,
 * so both must be set before a user is loaded or saved. Failures put their details in kit.params
 * and end in open_failure or fatal_error.
 */
#include "kit/caller/host_files.h"

#include "kit/caller/fatal.h"
#include "kit/caller/record_io.h"
#include "kit/core/ansi_colours.h"
#include "kit/core/kit.h"
#include "kit/core/readbas.h"
#include "shared/tools.h"

#include <algorithm>
#include <array>
#include <limits>
#include <string>

namespace trevanti::kit {

namespace {

constexpr std::size_t BLANKED_FROM = 9; // the flags before it survive a blanking save
constexpr std::uint8_t WIDE_CONFERENCE = 255;
constexpr char NOT_LOGGED_IN[] = "Not Logged In or Invalid User Number in PCBOARD.SYS! U=$6W$";
constexpr char WRITE_FAILURE[] = "WRITE FAILURE, FN=$4$ AX=$5W$ CX=$6W$";
constexpr char VERSION_WARNING[] = "Warning: not tested with this version of PCBoard!";

// How a line of the host configuration is read.
enum class Reader { Clean, Text, Flag, Number, Stored, FunctionKey };

// Only the member pointer that fits reader is set; the others stay null. read_dat_line follows
// that pointer without a check, so an entry whose reader and pointer disagree would dereference
// null. FunctionKey entries use key instead, as an index into function_keys.
struct DatLine {
    int line;
    Reader reader;
    std::size_t width = 0; // characters kept of a Clean or Text line
    std::string BoardSettings::*text = nullptr;
    SavedText BoardSettings::*stored = nullptr;
    bool BoardSettings::*flag = nullptr;
    std::int16_t BoardSettings::*number = nullptr;
    std::size_t key = 0; // which function-key text
};

using B = BoardSettings;

// The lines the kit uses, in file order; every other line is read past.
constexpr std::array<DatLine, 39> DAT_LINES = {{
    {.line = 1, .reader = Reader::Clean, .width = 255, .text = &B::version_line},
    {.line = 2, .reader = Reader::Stored, .stored = &B::sysop_name},
    {.line = 5, .reader = Reader::Flag, .flag = &B::local_graphics},
    {.line = 29, .reader = Reader::Stored, .stored = &B::users_path},
    {.line = 30, .reader = Reader::Stored, .stored = &B::caller_log_path},
    {.line = 33, .reader = Reader::Stored, .stored = &B::file_security_path},
    {.line = 41, .reader = Reader::Stored, .stored = &B::node_status_path},
    {.line = 47, .reader = Reader::Stored, .stored = &B::logoff_screen},
    {.line = 52, .reader = Reader::Clean, .width = 255, .text = &B::serial_port},
    {.line = 56, .reader = Reader::Stored, .stored = &B::off_hook_command},
    {.line = 57, .reader = Reader::Flag, .flag = &B::ignore_cts},
    {.line = 61, .reader = Reader::Flag, .flag = &B::off_hook_after},
    {.line = 71, .reader = Reader::Flag, .flag = &B::pass_all_chars},
    {.line = 78, .reader = Reader::Flag, .flag = &B::sysop_flag_x},
    {.line = 81, .reader = Reader::Flag, .flag = &B::enforce_expiry},
    {.line = 89, .reader = Reader::Number, .number = &B::keyboard_timeout},
    {.line = 90, .reader = Reader::Flag, .flag = &B::network},
    {.line = 91, .reader = Reader::Stored, .stored = &B::node_number},
    {.line = 93, .reader = Reader::Number, .number = &B::chat_check_seconds},
    {.line = 94, .reader = Reader::Stored, .stored = &B::board_name},
    {.line = 96, .reader = Reader::Text, .width = 4, .text = &B::name_extension},
    {.line = 97, .reader = Reader::FunctionKey, .key = 0},
    {.line = 98, .reader = Reader::FunctionKey, .key = 1},
    {.line = 99, .reader = Reader::FunctionKey, .key = 2},
    {.line = 100, .reader = Reader::FunctionKey, .key = 3},
    {.line = 101, .reader = Reader::FunctionKey, .key = 4},
    {.line = 102, .reader = Reader::FunctionKey, .key = 5},
    {.line = 103, .reader = Reader::FunctionKey, .key = 6},
    {.line = 104, .reader = Reader::FunctionKey, .key = 7},
    {.line = 105, .reader = Reader::FunctionKey, .key = 8},
    {.line = 106, .reader = Reader::FunctionKey, .key = 9},
    {.line = 110, .reader = Reader::Text, .width = 10, .text = &B::default_colour},
    {.line = 111, .reader = Reader::Text, .width = 4, .text = &B::default_intensity},
    {.line = 112, .reader = Reader::Flag, .flag = &B::event_active},
    {.line = 113, .reader = Reader::Clean, .width = 7, .text = &B::event_time},
    {.line = 114, .reader = Reader::Number, .number = &B::event_buffer},
    {.line = 116, .reader = Reader::Flag, .flag = &B::event_moves},
    {.line = 119, .reader = Reader::Number, .number = &B::printer},
}};

// A number line holds a signed 16-bit number; anything beyond that range is no such number.
std::int16_t board_number(std::int32_t value) {
    // An out-of-range value becomes 0 instead of being wrapped by the cast: 40000 gives 0, not
    // -25536.
    if (value < std::numeric_limits<std::int16_t>::min() ||
        value > std::numeric_limits<std::int16_t>::max())
        return 0;
    return static_cast<std::int16_t>(value);
}

void read_dat_line(Kit& kit, const DatLine& entry) {
    BoardSettings& board = kit.board;
    switch (entry.reader) {
    case Reader::Clean:
        board.*entry.text = rb_clean(kit, entry.width + 1);
        break;
    case Reader::Text:
        board.*entry.text = rb_text(kit, entry.width + 1);
        break;
    case Reader::Flag:
        board.*entry.flag = rb_flag(kit);
        break;
    case Reader::Number:
        board.*entry.number = board_number(rb_int(kit));
        break;
    case Reader::Stored:
        rb_stored(kit, board.*entry.stored);
        break;
    case Reader::FunctionKey:
        rb_stored(kit, board.function_keys[entry.key]);
        break;
    }
}

// Warns about a host other than version 14 and tells how many lines its file has.
int check_version(Kit& kit, std::string_view version) {
    // The length tests come before the substr and the index they protect. With "14.5" at offset
    // 20, the "14" sits at 20 and 21 and the minor digit at 23, so the 5 selects 180 lines, while
    // "14.2" selects 150. A mismatch only warns, and reading goes on.
    if (version.size() < 22 || version.substr(20, 2) != "14") kit.local_line(VERSION_WARNING);
    const bool v14_5 = version.size() >= 24 && static_cast<unsigned char>(version[23]) >= '5';
    return v14_5 ? PCBOARD_DAT_LINES_14_5 : PCBOARD_DAT_LINES;
}

std::string host_file(const Kit& kit, std::string_view name) {
    return join_path(kit.caller.SystemDir.view(), name);
}

} // namespace

bool nobody_logged_in(const PcboardSys& sys) {
    // The user number is compared as raw characters, so a field filled with spaces counts as
    // unset. A name starting with byte 32 or less covers both space-filled and zero-filled
    // records.
    const std::string_view number = sys.text(sys::USER_NUMBER);
    return sys.bytes[sys::FULL_NAME] <= 32 || number == "  " || number == "-1";
}

void derive_from_pcboard_sys(Kit& kit) {
    const PcboardSys& sys = kit.pcboard_sys;
    CallerState& caller = kit.caller;
    caller.LocalLogin = sys.bytes[sys::CONNECT_SPEED] == 'L';
    caller.BaudText = sys.trimmed(sys::CONNECT_SPEED);
    caller.FirstName = sys.trimmed(sys::FIRST_NAME);
    caller.FullName = sys.trimmed(sys::FULL_NAME);
    caller.Language = sys.trimmed(sys::LANGUAGE);
    caller.AnsiGraphics = sys.bytes[sys::GRAPHICS] == 'Y';
    caller.SevenBit = sys.bytes[sys::GRAPHICS] == '7';
}

void load_pcboard_sys(Kit& kit) {
    PcboardSys& sys = kit.pcboard_sys;
    read_record(kit, host_file(kit, PCBOARD_SYS_NAME), 0, sys.bytes.data(), PcboardSys::SIZE);
    if (nobody_logged_in(sys)) {
        const char mode = kit.caller.RunMode;
        if (mode == '-' || mode == 'N' || mode == 'R')
            kit.dos.dos_delete(host_file(kit, DOOR_BATCH_NAME));
        kit.params.word6 = sys.word(sys::USER_NUMBER);
        fatal_error(kit, NOT_LOGGED_IN);
    }
    derive_from_pcboard_sys(kit);
}

int com_port_from(std::string_view line) {
    // The length test keeps line[3] in range, and the fourth character alone decides: in "COM4" it
    // is '4', which less '0' makes 4, while a '9' falls outside the range and gives 0.
    if (line.size() < 4 || line[3] == 'E') return 0;
    const int port = static_cast<unsigned char>(line[3]) - '0';
    // Only COM1 to COM8 exist; anything else on the line means no port.
    return port >= 1 && port <= 8 ? port : 0;
}

void load_pcboard_dat(Kit& kit) {
    openfile(kit, host_file(kit, PCBOARD_DAT_NAME));
    if (!kit.readbas.opened) open_failure(kit, OPEN_FAILURE_PCBOARD_DAT);

    int last = PCBOARD_DAT_LINES;
    std::size_t next = 0;
    for (int line = 1; line <= last; ++line) {
        if (next < DAT_LINES.size() && DAT_LINES[next].line == line)
            read_dat_line(kit, DAT_LINES[next++]);
        else
            rb_skip(kit, 1);
        if (line == 1) last = check_version(kit, kit.board.version_line);
    }
    closefile(kit);

    BoardSettings& board = kit.board;
    kit.caller.ComPort = com_port_from(board.serial_port);

    // On a network the node number makes the log name differ by node: path C:\PCB\CALLER with node
    // number 3 gives C:\PCB\CALLER3.
    std::string log_name(board.caller_log_path.view());
    if (board.network) log_name.append(board.node_number.view());
    kit.caller.caller_log_name = log_name;

    set_default_colour(kit, board.default_intensity, board.default_colour);
    if (board.local_graphics) kit.os.console.write("\x1b[" + kit.term.colour_table[0].str() + "m");
}

std::uint16_t user_record_index(const PcboardSys& sys) {
    return static_cast<std::uint16_t>(sys.word(sys::USER_NUMBER) - 1);
}

std::int16_t user_conference(const UserRecord& user, std::int16_t highest) {
    const std::uint8_t narrow = user.bytes[usr::LAST_CONFERENCE];
    // A byte widened to 16 bits cannot be negative, so the negative test below matters only for
    // the wide word. Byte 12 with highest 20 gives 12; byte 255 with wide word 300 and highest 250
    // gives 0.
    const std::int16_t conference =
        narrow == WIDE_CONFERENCE ? user.int16(usr::LAST_CONFERENCE_WIDE) : std::int16_t{narrow};
    return conference < 0 || conference > highest ? std::int16_t{0} : conference;
}

std::int16_t effective_security(Kit& kit) {
    const UserRecord& user = kit.user;
    const std::string_view expiry = user.text(usr::EXPIRY);
    // With year, month and day in that order, text order follows date order within a century:
    // "240131" comes before "240201". The comparison is strict, so the normal level still holds on
    // the expiry day itself. A date starting with 0 is taken as no expiry.
    if (kit.board.enforce_expiry && expiry.front() != '0' && expiry < date_ymd(kit.os.clock))
        return user.bytes[usr::EXPIRED_SECURITY];
    // The highest conference number stays 0 while the host configuration is read, so every
    // caller is in conference 0 and no conference adds to the level.
    return user.bytes[usr::SECURITY];
}

void load_user(Kit& kit) {
    kit.user.bytes.fill(0);
    read_record(kit, kit.board.users_path.view(), user_record_index(kit.pcboard_sys),
                kit.user.bytes.data(), UserRecord::SIZE);
    kit.caller.Security = effective_security(kit);
    // A call at the node keeps its own name: the caller record was never read.
    if (!kit.caller.LocalMode) kit.caller.FullName = kit.pcboard_sys.trimmed(sys::FULL_NAME);
}

void save_user(Kit& kit) {
    write_record(kit, kit.board.users_path.view(), user_record_index(kit.pcboard_sys),
                 kit.user.bytes.data(), UserRecord::SIZE);
}

void save_pcboard_sys(Kit& kit, bool blank) {
    PcboardSys& sys = kit.pcboard_sys;
    // This wipes the record in memory as well, so anything still needed from offset 9 on must be
    // used before a blanking save.
    if (blank) std::fill(sys.bytes.begin() + BLANKED_FROM, sys.bytes.end(), ' ');
    const std::int16_t handle = kit.dos.dos_create_whole(host_file(kit, PCBOARD_SYS_NAME));
    if (handle < 0) open_failure(kit, OPEN_FAILURE_PCBOARD_SYS);
    kit.params.text4 = kit.dos.name_of(handle);
    kit.params.word6 = PcboardSys::SIZE;
    kit.dos.dos_write(handle, sys.bytes.data(), PcboardSys::SIZE);
    if (kit.dos.short_write()) {
        // The byte count is fetched before the handle is given up. Abandoning the file, rather
        // than closing it, keeps a short one from replacing the host's.
        kit.params.word5 = kit.dos.bytes_written();
        kit.dos.dos_abandon(handle);
        fatal_error(kit, WRITE_FAILURE);
    }
    // The host must never find half a record: a file that did not come into place is a
    // failed write too.
    if (kit.dos.dos_close_checked(handle) != 0) {
        // No byte count belongs to a failed close, so 65535 fills the message's AX field.
        kit.params.word5 = 0xFFFF;
        fatal_error(kit, WRITE_FAILURE);
    }
}

} // namespace trevanti::kit
