#include "kit/terminal/macros.h"

#include "kit/caller/host_values.h"
#include "kit/caller/time_accounting.h"
#include "kit/caller/tools.h"
#include "kit/kit.h"
#include "kit/terminal/colours.h"
#include "kit/terminal/input.h"
#include "kit/terminal/message_params.h"

#include <array>
#include <cstdint>
#include <string_view>

namespace trevanti::kit {

namespace {

// The order is the expansion order: the message parameters (1 to 7) are first in the table
// but go in last, and "@X" is last of all, so the closing "@" of a macro followed by an "X"
// is never taken for a colour code.
constexpr std::array<std::string_view, MACRO_COUNT> MACRO_NAMES = {
    "$DISP-",      "$2$",          "$3$",         "$4$",        "$5W$",         "$6W$",
    "$7L$",        "$8S$",         "$C$",         "$B$",        "$N$",          "$R$",
    "$@$",         "$FIRST$",      "$SCRATCH$",   "$MAIL$",     "$SYSOP$",      "$NAME$",
    "$CONF$",      "$TIME$",       "$NODE$",      "$CONFNUM$",  "@BOARDNAME@",  "@BYTELIMIT@",
    "@BYTESLEFT@", "@CITY@",       "@DATAPHONE@", "@DAYBYTES@", "@DLBYTES@",    "@DLFILES@",
    "@EXPDATE@",   "@FIRST@",      "@HOMEPHONE@", "@INCONF@",   "@LASTDATEON@", "@LASTTIMEON@",
    "@NUMCALLS@",  "@NUMTIMESON@", "@SECURITY@",  "@SYSDATE@",  "@SYSTIME@",    "@TIMELEFT@",
    "@TIMELIMIT@", "@TIMEUSED@",   "@UPBYTES@",   "@UPFILES@",  "@USER@",       "$LASTMSGNO$",
    "$MSGCOUNT$",  "$YES$",        "$NO$",        "@EVENT@",    "$RED$",        "$GREEN$",
    "$YELLOW$",    "$BLUE$",       "$MAGENTA$",   "$CYAN$",     "$WHITE$",      "$GRAY$",
    "$DEFAULT$",   "@CLS@",        "$CLREOL$",    "$NONSTOP$",  "@MORE@",       "$IFMEMBER-",
    "$PLAY$",      "@X",
};

enum Entry : int {
    DISP = 0,
    LAST_PARAM_TEXT = 3,
    FIRST_SCANNED = 4,
    LAST_PARAM = 7,
    CONNECT_SPEED = 8,
    DTE_SPEED,
    PORT_NUMBER,
    RES_NAME,
    NAME_FILE,
    FIRST_NAME,
    SCRATCH_NAME,
    MAIL_NAME,
    SYSOP,
    FULL_NAME,
    SHOWN_CONF,
    TIME_LEFT,
    NODE,
    CONF_NUMBER,
    BOARD_NAME,
    BYTE_LIMIT,
    BYTES_LEFT,
    CITY,
    DATA_PHONE,
    DAY_BYTES,
    DL_BYTES,
    DL_FILES,
    EXP_DATE,
    FIRST_NAME_AT,
    HOME_PHONE,
    IN_CONF,
    LAST_DATE_ON,
    LAST_TIME_ON,
    NUM_CALLS,
    NUM_TIMES_ON,
    SECURITY,
    SYS_DATE,
    SYS_TIME,
    TIME_LEFT_AT,
    TIME_LIMIT,
    TIME_USED,
    UP_BYTES,
    UP_FILES,
    USER,
    LAST_MSG_NO,
    MSG_COUNT,
    YES,
    NO,
    EVENT,
    FIRST_COLOUR_WORD, // $RED$ ... $GRAY$ are colour-table entries 1 to 8
    LAST_COLOUR_WORD = FIRST_COLOUR_WORD + 7,
    DEFAULT_COLOUR,
    CLS,
    CLREOL,
    NONSTOP,
    MORE,
    IF_MEMBER,
    PLAY,
    PCB_COLOUR,
};
static_assert(PCB_COLOUR == MACRO_COUNT - 1);
static_assert(MACRO_NAMES[IF_MEMBER] == "$IFMEMBER-" && MACRO_NAMES[CLS] == "@CLS@");

constexpr std::size_t TEXT_MAX = 255;
constexpr std::size_t VALUE_MAX = 128;
constexpr int MAX_RESTARTS = 20;
constexpr std::int16_t UNLIMITED_KBYTES = 32767;
// The conference rule leaves conference 0 as the only one.
constexpr int HIGHEST_CONFERENCE = 0;
constexpr std::size_t PCB_CODE_LENGTH = 4;

std::string grouped_kbytes(std::int64_t kbytes) {
    return grouped_text(std::to_string(kbytes) + "k");
}

std::string value_of(Kit& kit, int entry) {
    const PcboardSys& sys = kit.pcboard_sys;
    const UserRecord& user = kit.user;
    const CallerState& caller = kit.caller;
    if (entry >= 1 && entry <= LAST_PARAM) return message_param_value(kit.params, entry);
    if (entry >= FIRST_COLOUR_WORD && entry <= LAST_COLOUR_WORD)
        return colour_of(kit, entry - FIRST_COLOUR_WORD + 1);
    switch (entry) {
    case CONNECT_SPEED:
        return sys.trimmed(sys::CONNECT_SPEED, 5);
    case DTE_SPEED:
        return sys.trimmed(sys::DTE_SPEED, 5);
    case PORT_NUMBER:
        return grouped_number(kit.port ? caller.ComPort : 0);
    case RES_NAME:
        return caller.ResName.str();
    case NAME_FILE:
        return "@" + caller.SystemDir.str() + "\\$DOOR.NAM";
    case FIRST_NAME:
    case FIRST_NAME_AT:
        return caller.FirstName.str();
    case SCRATCH_NAME:
        return caller.ScratchName.str();
    case MAIL_NAME:
        return caller.MailName.str();
    case SYSOP:
        return trim_right(kit.board.sysop_name.view());
    case FULL_NAME:
    case USER:
        return caller.FullName.str();
    case SHOWN_CONF:
        return grouped_number(user.bytes[usr::SHOWN_CONFERENCE]);
    case TIME_LEFT:
    case TIME_LEFT_AT:
        return grouped_number(sys.int16(sys::MINUTES_LEFT));
    case NODE:
        return trim_right(kit.board.node_number.view());
    case CONF_NUMBER:
        return grouped_number(0); // the conference rule always gives 0
    case BOARD_NAME:
        return trim_right(kit.board.board_name.view());
    case BYTE_LIMIT:
    case BYTES_LEFT: {
        const std::int16_t allowed = sys.int16(sys::KBYTES_ALLOWED);
        if (allowed == UNLIMITED_KBYTES) return "Unlimited";
        return grouped_kbytes(entry == BYTE_LIMIT ? allowed : kbytes_left(kit));
    }
    case CITY:
        return user.trimmed(usr::CITY, 24);
    case DATA_PHONE:
        return user.trimmed(usr::DATA_PHONE, 13);
    case DAY_BYTES:
        return grouped_text(kbytes_text(user.at(usr::BYTES_TODAY)));
    case DL_BYTES:
        return grouped_text(kbytes_text(user.at(usr::TOTAL_DOWN)));
    case DL_FILES:
        return grouped_number(user.int16(usr::DOWNLOADS));
    case EXP_DATE:
        return ymd_to_mdy(user.text(usr::EXPIRY, 6));
    case HOME_PHONE:
        return user.trimmed(usr::VOICE_PHONE, 13);
    case IN_CONF:
        return {}; // nothing in this system names the conference
    case LAST_DATE_ON:
        return ymd_to_mdy(user.text(usr::LAST_DATE, 6));
    case LAST_TIME_ON:
        return std::string(user.text(usr::LAST_TIME, 5));
    case NUM_CALLS:
        return "-1"; // the host's call counter is not handed to doors
    case NUM_TIMES_ON:
        return grouped_number(user.int16(usr::TIMES_ON));
    case SECURITY:
        return grouped_number(caller.Security);
    case SYS_DATE:
        return date_mdy(kit.os.clock);
    case SYS_TIME:
        return time_hm(kit.os.clock);
    case TIME_LIMIT:
        return grouped_number(sys.int16(sys::ALLOWED));
    case TIME_USED:
        return grouped_number(minutes_on(kit));
    case UP_BYTES:
        return grouped_text(kbytes_text(user.at(usr::TOTAL_UP)));
    case UP_FILES:
        return grouped_number(user.int16(usr::UPLOADS));
    case LAST_MSG_NO:
    case MSG_COUNT:
        return "0"; // no message base behind this system
    case YES:
        return "YES";
    case NO:
        return "NO";
    case EVENT:
        return kit.board.event_time;
    case DEFAULT_COLOUR:
        return colour_of(kit, 0);
    case PLAY:
        return caller.StartDir.str();
    default:
        return {};
    }
}

void replace_entry(std::string& text, std::string_view name, std::string_view value) {
    text = replace_all(text, name, value.substr(0, VALUE_MAX));
}

// The leftmost occurrence becomes the value, every other one goes.
void replace_first_remove_rest(std::string& text, std::string_view name, std::string_view value) {
    const std::size_t at = text.find(name);
    if (at == std::string::npos) return;
    text.replace(at, name.size(), value);
    if (text.size() > TEXT_MAX) text.resize(TEXT_MAX);
    for (std::size_t p = text.find(name); p != std::string::npos; p = text.find(name))
        text.erase(p, name.size());
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// Every "$IFMEMBER-<n>$" present now, left to right: the digits and the character after
// them go; the name becomes the answer for a conference that exists and stays for one that
// does not. Kept names are not taken up again, or a later pass would read them as
// conference 0 and eat the character that follows.
void apply_if_member(std::string& text) {
    const std::string_view name = MACRO_NAMES[IF_MEMBER];
    std::size_t from = 0;
    for (std::size_t at = text.find(name, from); at != std::string::npos;
         at = text.find(name, from)) {
        const std::size_t digits_at = at + name.size();
        std::size_t digits_end = digits_at;
        std::int32_t conference = 0;
        while (digits_end < text.size() && is_digit(text[digits_end])) {
            if (conference <= HIGHEST_CONFERENCE)
                conference = conference * 10 + (text[digits_end] - '0');
            ++digits_end;
        }
        text.erase(digits_at, digits_end - digits_at);
        if (digits_at < text.size()) text.erase(digits_at, 1);
        if (conference >= 0 && conference <= HIGHEST_CONFERENCE) {
            // Membership needs the host's per-conference table, which no part of this system
            // loads; without it the caller belongs to no conference.
            text.replace(at, name.size(), "NO ");
            from = at + 3;
        } else {
            from = digits_at;
        }
    }
}

void apply_pcb_colours(Kit& kit, std::string& text) {
    // Each pass removes an "@" and puts none back, so this ends.
    for (std::size_t at = text.find("@X"); at != std::string::npos; at = text.find("@X")) {
        const std::string code = text.substr(at, PCB_CODE_LENGTH);
        replace_entry(text, code, pcb_colour(kit, code));
    }
}

struct Expansion {
    Kit& kit;
    std::string& text;
    bool if_member_done = false;

    // False when the entry had nothing to do.
    bool apply(int entry) {
        const std::string_view name = MACRO_NAMES[static_cast<std::size_t>(entry)];
        switch (entry) {
        case DISP:
            return true; // the word stays in the text
        case CLS:
            replace_first_remove_rest(text, name, "\x1b[2J\f");
            kit.term.line_count = PAGE_START;
            return true;
        case CLREOL:
            replace_first_remove_rest(text, name, "\x1b[K");
            return true;
        case NONSTOP:
            kit.term.line_count = NON_STOP;
            replace_first_remove_rest(text, name, "");
            return true;
        case MORE:
            wait_enter(kit);
            replace_first_remove_rest(text, name, "");
            return true;
        case IF_MEMBER:
            if (if_member_done) return false;
            if_member_done = true;
            apply_if_member(text);
            return true;
        case PCB_COLOUR:
            apply_pcb_colours(kit, text);
            return true;
        default:
            replace_entry(text, name, value_of(kit, entry));
            return true;
        }
    }

    bool occurs(int entry) const {
        return text.find(MACRO_NAMES[static_cast<std::size_t>(entry)]) != std::string::npos;
    }
};

} // namespace

std::string expand_macros(Kit& kit, std::string_view text) {
    std::string s(text.substr(0, TEXT_MAX));
    if (s.find_first_of("$@") == std::string::npos) return s;
    // Capturing in a language other than the default, a text opening with "{" stays as written.
    if (kit.caller.capture_on && kit.pcboard_sys.bytes[sys::LANGUAGE] != ' ' && !s.empty() &&
        s.front() == '{')
        return s;

    Expansion expansion{kit, s};
    int restarts = 1;
    for (int entry = FIRST_SCANNED; entry < static_cast<int>(MACRO_COUNT); ++entry) {
        if (!expansion.occurs(entry) || !expansion.apply(entry)) continue;
        if (entry > FIRST_SCANNED && restarts < MAX_RESTARTS) {
            ++restarts;
            entry = FIRST_SCANNED - 1;
        }
    }
    // The message parameters last, so macros inside their values are shown as typed.
    for (int entry = DISP; entry <= LAST_PARAM_TEXT; ++entry)
        if (expansion.occurs(entry)) expansion.apply(entry);
    if (s.size() > TEXT_MAX) s.resize(TEXT_MAX);
    return s;
}

} // namespace trevanti::kit
