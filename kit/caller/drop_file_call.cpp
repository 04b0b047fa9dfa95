/*
 * Starts a visit for a caller described by a drop file, filling the same records that a PCBoard
 * host's files would fill. load_trevanti_settings must run first, because start_drop_file_call
 * takes the board settings, the choice of name, the page bell and the port from kit.settings. It
 * then reads and checks the drop file, fills the records and brings back the visit's first logon
 * time and credit from master environment variables, which outlive a single run of the program.
 * drop_file_uses_stdio and check_drop_handle read the file on their own before the kit has
 * started, and door_line describes the open line for a door.
 */
#include "kit/caller/drop_file_call.h"

#include "kit/caller/fatal.h"
#include "kit/caller/start.h"
#include "kit/core/call_log.h"
#include "kit/core/clock_time.h"
#include "kit/core/kit.h"
#include "kit/core/time_accounting.h"
#include "kit/core/utf8_text.h"
#include "platform/master_environment.h"
#include "platform/serial_line.h"
#include "platform/whole_native_file.h"
#include "shared/tools.h"

#include <algorithm>
#include <optional>

namespace trevanti::kit {

namespace {

constexpr std::uint16_t KBYTES_UNLIMITED = 32767;
constexpr std::uint8_t DEFAULT_PAGE_LENGTH = 23;

std::string first_word(std::string_view name) {
    return std::string(name.substr(0, name.find(' ')));
}

// A fatal error whose text comes from outside: shown as it is, never expanded as macros.
[[noreturn]] void fatal_text(Kit& kit, const std::string& text) {
    kit.params.text3 = text.substr(0, 128);
    fatal_error(kit, "$3$");
}

std::string read_ini_text(Kit& kit, bool& present) {
    platform::FileSystem& files = kit.os.files;
    present = false;
    const platform::IoResult opened = files.open(TREVANTI_INI_NAME, 0);
    if (!opened.ok()) {
        // A missing settings file is normal and leaves present false, so the defaults stand;
        // another open error ends the program.
        if (opened.error == platform::DOS_FILE_NOT_FOUND) return {};
        kit.params.word5 = static_cast<std::uint16_t>(opened.error);
        fatal_error(kit, "Can't read " + std::string(TREVANTI_INI_NAME) + ": DOS error $5W$");
    }
    present = true;
    const int handle = static_cast<int>(opened.value);
    std::string text;
    char buf[4096];
    // The limit is tested before each read, so an over-long file comes back longer than the
    // maximum rather than cut to fit it, and the text never exceeds the limit by more than one
    // buffer.
    while (text.size() <= TREVANTI_INI_MAX_BYTES) {
        const platform::IoResult got = files.read(handle, buf, sizeof buf);
        if (!got.ok() || got.value <= 0) break;
        text.append(buf, static_cast<std::size_t>(got.value));
    }
    files.close(handle);
    return text;
}

void fill_board(Kit& kit) {
    const TrevantiSettings& s = kit.settings;
    BoardSettings& b = kit.board;
    CallerState& c = kit.caller;
    const std::string board_name = s.board_name.empty() ? c.node_board_name.str() : s.board_name;
    savestr(kit, b.board_name, board_name);
    savestr(kit, b.sysop_name, s.sysop_name);
    savestr(kit, b.caller_log_path, s.caller_log);
    savestr(kit, b.logoff_screen, s.logoff_screen);
    savestr(kit, b.file_security_path, s.file_security);
    savestr(kit, b.node_number, c.NodeNumber.view());
    b.pass_all_chars = s.pass_all_characters;
    b.keyboard_timeout = s.keyboard_timeout;
    // Several nodes share the caller log: each entry names its node.
    b.network = true;
    c.caller_log_name = s.caller_log;
}

// Where the caller is: at the node, on standard I/O, on a socket or on a serial device.
void choose_connection(Kit& kit, const DropCaller& d) {
    CallerState& c = kit.caller;
    c.line_name.clear();
    c.LocalLogin = d.local;
    // 1 stands for a remote caller on standard I/O or a socket; a serial caller gets the
    // configured port below. line_name stays empty for serial, which tells door_line to look up
    // COM<n> in the environment.
    c.ComPort = d.local ? 0 : 1;
    if (d.local) return;
    if (d.comm_type == COMM_STDIO) {
        c.line_name = "stdio";
    } else if (d.comm_type == COMM_SOCKET) {
        c.line_name = (kit.settings.telnet ? "telnet:" : "fd:") + std::to_string(d.handle);
    } else {
        c.ComPort = kit.settings.com_port; // the COM<n> line, as for a PCBoard host
    }
}

// Logged once a visit: the node's batch starts the menu again after each door with
// TREVNTI=N.
void check_node(Kit& kit, const DropCaller& d) {
    const std::string ours(kit.caller.NodeNumber.view());
    if (d.node == 0 || ours.empty() || std::to_string(d.node) == ours) return;
    if (kit.os.env.get("TREVNTI").value_or("") == "N") return;
    show_and_log(kit, "Drop file names node " + std::to_string(d.node) + ", this is node " + ours,
                 false);
}

// "HH:MM" as a minute of the day; -1 for anything else.
int clock_minute(std::string_view t) {
    // A character that is not a digit counts as -100, which outweighs what the other digit can
    // add, so the range test below refuses it: "1x:30" gives an hour of 10 - 100 = -90. "21:05"
    // gives 21 * 60 + 5 = 1265. The index is not checked here, so the length test must come before
    // the first call.
    auto digit = [&](std::size_t i) { return t[i] >= '0' && t[i] <= '9' ? t[i] - '0' : -100; };
    if (t.size() != 5 || t[2] != ':') return -1;
    const int h = digit(0) * 10 + digit(1), m = digit(3) * 10 + digit(4);
    return h >= 0 && h < 24 && m >= 0 && m < 60 ? h * 60 + m : -1;
}

} // namespace

void keep_visit_start(Kit& kit) {
    PcboardSys& s = kit.pcboard_sys;
    const platform::EnvironmentBlock block = platform::FindMasterEnvironment(kit.os.env);
    const std::string kept = platform::GetMasterVariable(block, VISIT_START_VARIABLE);
    const int minute = clock_minute(kept);
    // An unset or malformed value gives -1 and is treated as a first start, so it is overwritten
    // below.
    if (minute >= 0) {
        s.set_word(sys::LOGON_MINUTE, static_cast<std::uint16_t>(minute));
        s.set_text(sys::LOGON_TIME, kept, 5);
        const std::string credit = platform::GetMasterVariable(block, VISIT_CREDIT_VARIABLE);
        // The cap keeps the minutes within the signed 16 bits in which keep_visit_credit reads the
        // field back; the sign comes from the text's first character.
        const std::int32_t minutes = std::min<std::int32_t>(text_to_number(credit), 32767);
        s.set_word(sys::CREDIT,
                   static_cast<std::uint16_t>(credit.starts_with('-') ? -minutes : minutes));
        return;
    }
    // The visit's first start: every later start in this batch counts from it.
    platform::SetMasterVariable(block, VISIT_START_VARIABLE, s.text(sys::LOGON_TIME, 5));
}

void keep_visit_credit(Kit& kit) {
    const platform::EnvironmentBlock block = platform::FindMasterEnvironment(kit.os.env);
    const std::int16_t credit = kit.pcboard_sys.int16(sys::CREDIT);
    // A credit of 0 is kept as empty text, which matches an unset variable, so a visit without
    // credit writes nothing to the master environment.
    const std::string kept = credit == 0 ? "" : std::to_string(credit);
    if (platform::GetMasterVariable(block, VISIT_CREDIT_VARIABLE) != kept)
        platform::SetMasterVariable(block, VISIT_CREDIT_VARIABLE, kept);
}

void forget_visit(Kit& kit) {
    const platform::EnvironmentBlock block = platform::FindMasterEnvironment(kit.os.env);
    for (const char* name : {VISIT_START_VARIABLE, VISIT_CREDIT_VARIABLE, CHARSET_VARIABLE})
        if (!platform::GetMasterVariable(block, name).empty())
            platform::SetMasterVariable(block, name, "");
}

DropFileKind drop_file_argument(const std::vector<std::string>& args) {
    return args.size() > 1 ? drop_file_kind(args[1]) : DropFileKind::None;
}

std::string drop_file_native_path(platform::FileSystem& files, const std::string& path) {
    // A leading "/" marks a path of the host system, used unchanged; anything else is translated
    // as a DOS path.
    return path.starts_with('/') ? path : files.native_path(path);
}

namespace {

// The caller of the drop file that argument 2 names, before the kit has started; nothing
// when there is none or it cannot be read (the start-up then says why).
std::optional<DropCaller> early_drop_caller(platform::FileSystem& files,
                                            const std::vector<std::string>& args) {
    const DropFileKind kind = drop_file_argument(args);
    if (kind == DropFileKind::None) return std::nullopt;
    const platform::NativeFileRead file =
        platform::read_native_file(drop_file_native_path(files, args[1]), DROP_FILE_MAX_BYTES);
    if (!file.ok) return std::nullopt;
    const DropFileResult r = read_drop_file(kind, file.bytes);
    if (!r.ok) return std::nullopt;
    return r.caller;
}

DropHandleCheck look_at_handle(int handle) {
    return {true, handle, platform::is_socket_or_terminal(handle)};
}

} // namespace

bool drop_file_uses_stdio(platform::FileSystem& files, const std::vector<std::string>& args) {
    const std::optional<DropCaller> d = early_drop_caller(files, args);
    return d && !d->local && d->comm_type == COMM_STDIO;
}

// Meant to be called before the program opens files of its own, since a descriptor opened later
// could take the number the drop file names and pass for the caller's line.
DropHandleCheck check_drop_handle(platform::FileSystem& files,
                                  const std::vector<std::string>& args) {
    const std::optional<DropCaller> d = early_drop_caller(files, args);
    if (!d || d->comm_type != COMM_SOCKET) return {};
    return look_at_handle(d->handle);
}

void load_trevanti_settings(Kit& kit) {
    bool present = false;
    const std::string text = read_ini_text(kit, present);
    // Set before present is tested, because the defaults serve both as the result without a file
    // and as the base that read_trevanti_ini is given. They depend on the host kind, and the
    // file's reading on the node number, so both must be known by now.
    kit.settings = default_trevanti_settings(kit.caller.drop_file_host());
    if (!present) return;
    const TrevantiIniResult r = read_trevanti_ini(text, kit.caller.NodeNumber.view(), kit.settings);
    if (!r.ok) fatal_text(kit, r.error);
    kit.settings = r.settings;
}

void apply_drop_caller(Kit& kit, const DropCaller& d) {
    CallerState& c = kit.caller;
    PcboardSys& s = kit.pcboard_sys;
    UserRecord& u = kit.user;
    // The alias is used when the settings ask for it and there is one; otherwise the real name,
    // with the alias as the last resort if that is empty.
    const std::string name = kit.settings.use_alias && !d.alias.empty()
                                 ? d.alias
                                 : (d.real_name.empty() ? d.alias : d.real_name);
    const std::string speed = d.local ? "Local" : (d.baud.empty() ? "0" : d.baud);

    s.set_flag(sys::DISPLAY, true);
    s.set_flag(sys::PRINTER, false);
    s.set_flag(sys::PAGE_BELL, within_page_hours(kit.settings, minute_of_day(kit)));
    s.set_flag(sys::CALLER_ALARM, true);
    s.bytes[sys::SYSOP_FLAG] = ' ';
    s.set_flag(sys::ERROR_CORRECTED, false);
    s.bytes[sys::GRAPHICS] = d.ansi ? 'Y' : (d.seven_bit ? '7' : 'N');
    s.set_text(sys::DTE_SPEED, speed);
    s.set_text(sys::CONNECT_SPEED, speed);
    // Keeps the number within 1 to 65535, so that the 16-bit field cannot wrap: 0 becomes 1 and
    // 70000 becomes 65535.
    s.set_word(sys::USER_NUMBER, static_cast<std::uint16_t>(std::clamp(d.user_number, 1, 65535)));
    s.set_text(sys::FIRST_NAME, first_word(name));
    // The board counts the visit's time; the drop file says how much of it is left now.
    s.set_word(sys::LOGON_MINUTE, static_cast<std::uint16_t>(minute_of_day(kit)));
    s.set_word(sys::USED_EARLIER, 0);
    s.set_text(sys::LOGON_TIME, time_hm(kit.os.clock));
    s.set_word(sys::ALLOWED, static_cast<std::uint16_t>(d.minutes_left));
    s.set_word(sys::KBYTES_ALLOWED, KBYTES_UNLIMITED);
    s.bytes[sys::CONFERENCE] = 0;
    s.set_word(sys::ADD_TIME, 0);
    s.set_word(sys::CREDIT, 0);
    s.set_text(sys::LANGUAGE, "");
    s.set_text(sys::FULL_NAME, name);
    s.set_word(sys::MINUTES_LEFT, static_cast<std::uint16_t>(d.minutes_left));
    s.bytes[sys::PORT_BYTE] = static_cast<std::uint8_t>('0' + (d.local ? 0 : 1));

    u.bytes.fill(0);
    u.set_text(usr::NAME, name);
    u.set_text(usr::CITY, d.city);
    u.set_text(usr::PASSWORD, "");
    u.set_text(usr::DATA_PHONE, "");
    u.set_text(usr::VOICE_PHONE, "");
    u.set_text(usr::LAST_DATE, date_ymd(kit.os.clock));
    u.set_text(usr::LAST_TIME, time_hm(kit.os.clock));
    u.bytes[usr::EXPERT] = 'N';
    // The record has one byte for security, so 300 is stored as 255 here while kit.caller.Security
    // below keeps 300.
    u.bytes[usr::SECURITY] = static_cast<std::uint8_t>(std::min(d.security, 255));
    // One row less than the screen has: 25 rows give 24. A count of 0 or 1 takes the default, as
    // the subtraction would leave no usable page.
    u.bytes[usr::PAGE_LENGTH] =
        d.rows > 1 ? static_cast<std::uint8_t>(d.rows - 1) : DEFAULT_PAGE_LENGTH;
    u.set_text(usr::EXPIRY, "000000");

    c.BaudText = d.local ? "Local" : speed;
    c.FullName = name;
    c.FirstName = first_word(name);
    c.drop_real_name = d.real_name;
    c.drop_alias = d.alias;
    c.Language.clear();
    c.AnsiGraphics = d.ansi;
    c.SevenBit = d.seven_bit;
    c.Security = static_cast<std::int16_t>(d.security);
    choose_connection(kit, d);
}

DoorLine door_line(Kit& kit) {
    const CallerState& c = kit.caller;
    DoorLine line;
    if (c.LocalLogin || kit.port == nullptr) return line;
    line.port = c.ComPort;
    const std::string name = c.line_name.empty()
                                 ? kit.os.env.get("COM" + std::to_string(c.ComPort)).value_or("")
                                 : c.line_name;
    // "telnet:7" splits into kind "telnet" and handle 7. A value from the COM<n> variable goes
    // through the same test, so "fd:5" there also counts as a socket; a name that is neither of
    // these nor "stdio" is serial, with the port number as its handle.
    const std::size_t colon = name.find(':');
    const std::string_view kind = std::string_view(name).substr(0, colon);
    if (name == "stdio") {
        line.comm_type = COMM_STDIO;
    } else if (colon != std::string::npos && (kind == "fd" || kind == "telnet")) {
        line.comm_type = COMM_SOCKET;
        line.handle = static_cast<int>(text_to_number(name.substr(colon + 1)));
    } else {
        line.comm_type = COMM_SERIAL;
        line.handle = c.ComPort;
    }
    return line;
}

void start_drop_file_call(Kit& kit) {
    CallerState& c = kit.caller;
    if (c.LocalMode) fatal_text(kit, "LOCAL is refused: the drop file names the caller");
    fill_board(kit);
    const platform::NativeFileRead file = platform::read_native_file(
        drop_file_native_path(kit.os.files, c.drop_file_path), DROP_FILE_MAX_BYTES);
    if (!file.ok) fatal_text(kit, "Can't read drop file " + c.drop_file_path + ": " + file.error);
    const DropFileResult r = read_drop_file(c.drop_kind, file.bytes);
    if (!r.ok) fatal_text(kit, "Bad drop file: " + r.error);
    if (r.caller.comm_type == COMM_SOCKET) {
        // The program's own descriptors (or its standard error) are never the caller's line.
        if (!c.drop_handle_at_start.checked)
            c.drop_handle_at_start = look_at_handle(r.caller.handle);
        const DropHandleCheck& at_start = c.drop_handle_at_start;
        // The number is compared too, since the drop file is read again here: if it names another
        // handle than the one looked at earlier, that look proves nothing about it.
        if (at_start.handle != r.caller.handle || !at_start.is_line)
            fatal_text(kit, "Bad drop file: door32.sys line 2 (comm handle) is not a socket or "
                            "terminal");
    }
    if (r.caller.local && kit.os.console.headless())
        fatal_text(kit,
                   "DOOR.SYS names a local caller (COM0:), but this node has no local console");
    apply_drop_caller(kit, r.caller);
    // Runs after apply_drop_caller, which sets the logon minute to now and the credit to 0; in the
    // other order those writes would wipe the values kept from the visit's first start.
    keep_visit_start(kit);
    time_left(kit); // the minutes left the menu shows first, counted from the visit's start
    read_kit_config(kit);
    check_node(kit, r.caller);
}

} // namespace trevanti::kit
