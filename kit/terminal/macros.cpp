#include "kit/terminal/macros.h"

#include "kit/core/ansi_colours.h"
#include "kit/core/host_values.h"
#include "kit/core/kit.h"
#include "kit/core/message_params.h"
#include "kit/core/time_accounting.h"
#include "kit/terminal/paging.h"
#include "platform/ascii.h"
#include "shared/tools.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace trevanti::kit {

namespace {

constexpr std::size_t TEXT_MAX = 255;
constexpr std::size_t VALUE_MAX = 128;
constexpr int MAX_RESTARTS = 20;
constexpr std::string_view IF_MEMBER_NAME = "$IFMEMBER-";

std::string grouped_kbytes(std::int64_t kbytes) {
    return grouped_text(std::to_string(kbytes) + "k");
}

std::string kbytes_or_unlimited(const Kit& kit, std::int64_t kbytes) {
    if (kit.pcboard_sys.int16(sys::KBYTES_ALLOWED) == UNLIMITED_KBYTES) return "Unlimited";
    return grouped_kbytes(kbytes);
}

// What an entry does when its name is in the text.
enum class Kind {
    Disp,          // "$DISP-" stays in the text, for the display request to find
    TextParameter, // "$2$" to "$4$": filled in last, so macros in their values stay as typed
    Parameter,     // "$5W$" to "$8S$"
    Value,         // every occurrence becomes the value
    Colour,        // every occurrence becomes colour-table entry `number`
    ClearScreen,
    ClearToEol,
    NonStop,
    More,
    IfMember,
    PcbColour, // "@X" codes; last of all, so a macro's closing "@" before an "X" is no code
};

using ValueOf = std::string (*)(Kit&);

struct Macro {
    std::string_view name;
    Kind kind;
    ValueOf value = nullptr;
    int number = 0; // the message parameter or the colour-table entry
};

// The text macros, in their expansion order.
constexpr std::array<Macro, MACRO_COUNT> MACROS = {{
    {"$DISP-", Kind::Disp},
    {"$2$", Kind::TextParameter, nullptr, 1},
    {"$3$", Kind::TextParameter, nullptr, 2},
    {"$4$", Kind::TextParameter, nullptr, 3},
    {"$5W$", Kind::Parameter, nullptr, 4},
    {"$6W$", Kind::Parameter, nullptr, 5},
    {"$7L$", Kind::Parameter, nullptr, 6},
    {"$8S$", Kind::Parameter, nullptr, 7},
    {"$C$", Kind::Value, [](Kit& k) { return k.pcboard_sys.trimmed(sys::CONNECT_SPEED); }},
    {"$B$", Kind::Value, [](Kit& k) { return k.pcboard_sys.trimmed(sys::DTE_SPEED); }},
    {"$N$", Kind::Value, [](Kit& k) { return grouped_number(k.port ? k.caller.ComPort : 0); }},
    {"$R$", Kind::Value, [](Kit& k) { return k.caller.res_name.str(); }},
    {"$@$", Kind::Value, [](Kit& k) { return "@" + k.caller.SystemDir.str() + "\\$DOOR.NAM"; }},
    {"$FIRST$", Kind::Value, [](Kit& k) { return k.caller.FirstName.str(); }},
    {"$SCRATCH$", Kind::Value, [](Kit& k) { return k.caller.scratch_name.str(); }},
    {"$MAIL$", Kind::Value, [](Kit& k) { return k.caller.mail_name.str(); }},
    {"$SYSOP$", Kind::Value, [](Kit& k) { return trim_right(k.board.sysop_name.view()); }},
    {"$NAME$", Kind::Value, [](Kit& k) { return k.caller.FullName.str(); }},
    {"$CONF$", Kind::Value,
     [](Kit& k) { return grouped_number(k.user.bytes[usr::SHOWN_CONFERENCE]); }},
    {"$TIME$", Kind::Value,
     [](Kit& k) { return grouped_number(k.pcboard_sys.int16(sys::MINUTES_LEFT)); }},
    {"$NODE$", Kind::Value, [](Kit& k) { return trim_right(k.board.node_number.view()); }},
    // The conference rule always gives 0.
    {"$CONFNUM$", Kind::Value, [](Kit&) { return grouped_number(0); }},
    {"@BOARDNAME@", Kind::Value, [](Kit& k) { return trim_right(k.board.board_name.view()); }},
    {"@BYTELIMIT@", Kind::Value,
     [](Kit& k) { return kbytes_or_unlimited(k, k.pcboard_sys.int16(sys::KBYTES_ALLOWED)); }},
    {"@BYTESLEFT@", Kind::Value, [](Kit& k) { return kbytes_or_unlimited(k, kbytes_left(k)); }},
    {"@CITY@", Kind::Value, [](Kit& k) { return k.user.trimmed(usr::CITY); }},
    {"@DATAPHONE@", Kind::Value, [](Kit& k) { return k.user.trimmed(usr::DATA_PHONE); }},
    {"@DAYBYTES@", Kind::Value,
     [](Kit& k) { return grouped_text(kbytes_text(k.user.at(usr::BYTES_TODAY))); }},
    {"@DLBYTES@", Kind::Value,
     [](Kit& k) { return grouped_text(kbytes_text(k.user.at(usr::TOTAL_DOWN))); }},
    {"@DLFILES@", Kind::Value, [](Kit& k) { return grouped_number(k.user.int16(usr::DOWNLOADS)); }},
    {"@EXPDATE@", Kind::Value, [](Kit& k) { return ymd_to_mdy(k.user.text(usr::EXPIRY)); }},
    {"@FIRST@", Kind::Value, [](Kit& k) { return k.caller.FirstName.str(); }},
    {"@HOMEPHONE@", Kind::Value, [](Kit& k) { return k.user.trimmed(usr::VOICE_PHONE); }},
    // Nothing in this system names the conference.
    {"@INCONF@", Kind::Value, [](Kit&) { return std::string(); }},
    {"@LASTDATEON@", Kind::Value, [](Kit& k) { return ymd_to_mdy(k.user.text(usr::LAST_DATE)); }},
    {"@LASTTIMEON@", Kind::Value, [](Kit& k) { return std::string(k.user.text(usr::LAST_TIME)); }},
    // The host's call counter is not handed to doors.
    {"@NUMCALLS@", Kind::Value, [](Kit&) { return std::string("-1"); }},
    {"@NUMTIMESON@", Kind::Value,
     [](Kit& k) { return grouped_number(k.user.int16(usr::TIMES_ON)); }},
    {"@SECURITY@", Kind::Value, [](Kit& k) { return grouped_number(k.caller.Security); }},
    {"@SYSDATE@", Kind::Value, [](Kit& k) { return date_mdy(k.os.clock); }},
    {"@SYSTIME@", Kind::Value, [](Kit& k) { return time_hm(k.os.clock); }},
    {"@TIMELEFT@", Kind::Value,
     [](Kit& k) { return grouped_number(k.pcboard_sys.int16(sys::MINUTES_LEFT)); }},
    {"@TIMELIMIT@", Kind::Value,
     [](Kit& k) { return grouped_number(k.pcboard_sys.int16(sys::ALLOWED)); }},
    {"@TIMEUSED@", Kind::Value, [](Kit& k) { return grouped_number(minutes_on(k)); }},
    {"@UPBYTES@", Kind::Value,
     [](Kit& k) { return grouped_text(kbytes_text(k.user.at(usr::TOTAL_UP))); }},
    {"@UPFILES@", Kind::Value, [](Kit& k) { return grouped_number(k.user.int16(usr::UPLOADS)); }},
    {"@USER@", Kind::Value, [](Kit& k) { return k.caller.FullName.str(); }},
    // No message base behind this system.
    {"$LASTMSGNO$", Kind::Value, [](Kit&) { return std::string("0"); }},
    {"$MSGCOUNT$", Kind::Value, [](Kit&) { return std::string("0"); }},
    {"$YES$", Kind::Value, [](Kit&) { return std::string("YES"); }},
    {"$NO$", Kind::Value, [](Kit&) { return std::string("NO"); }},
    {"@EVENT@", Kind::Value, [](Kit& k) { return k.board.event_time; }},
    {"$RED$", Kind::Colour, nullptr, 1},
    {"$GREEN$", Kind::Colour, nullptr, 2},
    {"$YELLOW$", Kind::Colour, nullptr, 3},
    {"$BLUE$", Kind::Colour, nullptr, 4},
    {"$MAGENTA$", Kind::Colour, nullptr, 5},
    {"$CYAN$", Kind::Colour, nullptr, 6},
    {"$WHITE$", Kind::Colour, nullptr, 7},
    {"$GRAY$", Kind::Colour, nullptr, 8},
    {"$DEFAULT$", Kind::Colour, nullptr, 0},
    {"@CLS@", Kind::ClearScreen},
    {"$CLREOL$", Kind::ClearToEol},
    {"$NONSTOP$", Kind::NonStop},
    {"@MORE@", Kind::More},
    {IF_MEMBER_NAME, Kind::IfMember},
    {"$PLAY$", Kind::Value, [](Kit& k) { return k.caller.StartDir.str(); }},
    {"@X", Kind::PcbColour},
}};

// Whether the scan with its restarts takes the entry; the others go in once, after it.
constexpr bool scanned(const Macro& m) {
    return m.kind != Kind::Disp && m.kind != Kind::TextParameter;
}

constexpr std::size_t first_scanned() {
    std::size_t i = 0;
    while (!scanned(MACROS[i])) ++i;
    return i;
}

constexpr std::size_t FIRST_SCANNED = first_scanned();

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

// Every "$IFMEMBER-<n>$" present now, left to right: the digits and the character after
// them go; the name becomes the answer for a conference that exists and stays for one that
// does not. Kept names are not taken up again, or a later pass would read them as
// conference 0 and eat the character that follows.
void apply_if_member(std::string& text) {
    const std::string_view name = IF_MEMBER_NAME;
    std::size_t from = 0;
    for (std::size_t at = text.find(name, from); at != std::string::npos;
         at = text.find(name, from)) {
        const std::size_t digits_at = at + name.size();
        std::size_t digits_end = digits_at;
        std::int32_t conference = 0;
        while (digits_end < text.size() && platform::ascii_digit(text[digits_end])) {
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
    bool apply(const Macro& m) {
        switch (m.kind) {
        case Kind::Disp:
            return true; // the word stays in the text
        case Kind::TextParameter:
        case Kind::Parameter:
            replace_entry(text, m.name, message_param_value(kit.params, m.number));
            return true;
        case Kind::Value:
            replace_entry(text, m.name, m.value(kit));
            return true;
        case Kind::Colour:
            replace_entry(text, m.name, colour_of(kit, m.number));
            return true;
        case Kind::ClearScreen:
            replace_first_remove_rest(text, m.name, "\x1b[2J\f");
            kit.term.line_count = PAGE_START;
            return true;
        case Kind::ClearToEol:
            replace_first_remove_rest(text, m.name, "\x1b[K");
            return true;
        case Kind::NonStop:
            kit.term.line_count = NON_STOP;
            replace_first_remove_rest(text, m.name, "");
            return true;
        case Kind::More:
            wait_enter(kit);
            replace_first_remove_rest(text, m.name, "");
            return true;
        case Kind::IfMember:
            if (if_member_done) return false;
            if_member_done = true;
            apply_if_member(text);
            return true;
        case Kind::PcbColour:
            apply_pcb_colours(kit, text);
            return true;
        }
        return false;
    }

    bool occurs(const Macro& m) const { return text.find(m.name) != std::string::npos; }
};

} // namespace

std::string expand_macros(Kit& kit, std::string_view text) {
    text = text.substr(0, TEXT_MAX);
    // An empty view may have no data at all, which memchr must never be given.
    if (text.empty() || (std::memchr(text.data(), '$', text.size()) == nullptr &&
                         std::memchr(text.data(), '@', text.size()) == nullptr))
        return std::string(text);
    std::string s(text);
    // Capturing in a language other than the default, a text opening with "{" stays as written.
    if (kit.caller.capture_on && kit.pcboard_sys.bytes[sys::LANGUAGE] != ' ' && !s.empty() &&
        s.front() == '{')
        return s;

    Expansion expansion{kit, s};
    int restarts = 1;
    for (std::size_t i = FIRST_SCANNED; i < MACROS.size(); ++i) {
        const Macro& m = MACROS[i];
        if (!scanned(m) || !expansion.occurs(m) || !expansion.apply(m)) continue;
        // A replacement may bring in names the scan has passed: it starts again.
        if (i > FIRST_SCANNED && restarts < MAX_RESTARTS) {
            ++restarts;
            i = FIRST_SCANNED - 1;
        }
    }
    // The message texts last, so macros inside their values are shown as typed.
    for (const Macro& m : MACROS)
        if (!scanned(m) && expansion.occurs(m)) expansion.apply(m);
    if (s.size() > TEXT_MAX) s.resize(TEXT_MAX);
    return s;
}

} // namespace trevanti::kit
