/*
 * Turns the INI text into a settings record in two stages. parse splits the text into entries,
 * checking sections, key names and line form, and stops at the first error; read_trevanti_ini then
 * runs the entries through apply, which converts each value and stores it. KEYS ties the two
 * together: parse_entry finds a key there, and its row tells apply how to read the value and often
 * where to put it. Callers must look at ok before using the settings, because an error can leave
 * them partly filled.
 */
#include "kit/core/trevanti_ini.h"

#include "kit/core/utf8_text.h"
#include "platform/ascii.h"
#include <array>
#include <optional>
#include <vector>

namespace trevanti::kit {

namespace {

constexpr std::size_t LINE_MAX = 255;
constexpr int MINUTES_PER_DAY = 1440;
constexpr std::string_view BYTE_ORDER_MARK = "\xEF\xBB\xBF"; // editors may start UTF-8 with it

enum class Value { Text, YesNo, Minutes, Hours, CharsetName, Port };

// Of the three member pointers a row sets just the one its value kind uses: text for Text, flag
// for YesNo, minutes for Minutes. Hours, CharsetName and Port set none, since apply writes their
// fields by name. A new row with the wrong pointer left null would make apply write through a null
// member pointer.
struct Key {
    const char* name;
    Value value;
    std::string TrevantiSettings::*text = nullptr;
    bool TrevantiSettings::*flag = nullptr;
    std::int16_t TrevantiSettings::*minutes = nullptr;
    std::size_t longest = 255; // a text key's value, in characters
    bool shown = false;        // a text for the caller (CP437), not a path (the host's bytes)
};

using S = TrevantiSettings;

// Every key, in the order the documentation lists them.
constexpr std::array<Key, 13> KEYS = {{
    {.name = "BoardName", .value = Value::Text, .text = &S::board_name, .shown = true},
    {.name = "SysopName", .value = Value::Text, .text = &S::sysop_name, .shown = true},
    {.name = "CallerLog", .value = Value::Text, .text = &S::caller_log, .longest = 50},
    {.name = "LogoffScreen", .value = Value::Text, .text = &S::logoff_screen, .longest = 50},
    {.name = "FileSecurity", .value = Value::Text, .text = &S::file_security, .longest = 50},
    {.name = "PageHours", .value = Value::Hours},
    {.name = "KeyboardTimeout", .value = Value::Minutes, .minutes = &S::keyboard_timeout},
    {.name = "PassAllCharacters", .value = Value::YesNo, .flag = &S::pass_all_characters},
    {.name = "UseAlias", .value = Value::YesNo, .flag = &S::use_alias},
    {.name = "Telnet", .value = Value::YesNo, .flag = &S::telnet},
    {.name = "Charset", .value = Value::CharsetName},
    {.name = "HostTranslates", .value = Value::YesNo, .flag = &S::host_translates},
    {.name = "ComPort", .value = Value::Port},
}};

// Changes only A to Z, so the bytes of other characters pass through untouched and the result does
// not depend on the locale.
std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// CR is removed at the end only, which is what lets CR LF files through; a CR inside a line is
// later refused as a control character.
std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

std::optional<int> small_number(std::string_view s, int low, int high) {
    const std::optional<std::uint64_t> n = platform::decimal_digits(s, 5);
    // The limits are compared as unsigned values, so low must not be negative.
    if (!n || *n < static_cast<std::uint64_t>(low) || *n > static_cast<std::uint64_t>(high))
        return std::nullopt;
    return static_cast<int>(*n);
}

std::optional<bool> yes_no(std::string_view s) {
    const std::string v = lower(s);
    if (v == "yes" || v == "y" || v == "true" || v == "on" || v == "1") return true;
    if (v == "no" || v == "n" || v == "false" || v == "off" || v == "0") return false;
    return std::nullopt;
}

// HH:MM as a minute of the day.
std::optional<int> clock_minute(std::string_view s) {
    const std::size_t colon = s.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    // Each side of the colon is trimmed and range-checked by itself: "08:30" gives 8 * 60 + 30 =
    // 510, while "24:00" is refused.
    const std::optional<int> h = small_number(trimmed(s.substr(0, colon)), 0, 23);
    const std::optional<int> m = small_number(trimmed(s.substr(colon + 1)), 0, 59);
    if (!h || !m) return std::nullopt;
    return *h * 60 + *m;
}

// Sets one key; the reason when the value does not fit it.
std::optional<std::string> apply(TrevantiSettings& s, const Key& key, std::string_view value) {
    switch (key.value) {
    case Value::Text: {
        // The file may be written in UTF-8 as Linux editors do; the callers' texts are CP437.
        const std::string text = key.shown ? utf8_text_to_cp437(value) : std::string(value);
        // Measured after the conversion, so a character that takes several bytes in UTF-8 but one
        // in CP437 counts once.
        if (text.size() > key.longest)
            return "must be at most " + std::to_string(key.longest) + " characters";
        s.*key.text = text;
        return std::nullopt;
    }
    case Value::YesNo:
        if (const std::optional<bool> b = yes_no(value)) {
            s.*key.flag = *b;
            return std::nullopt;
        }
        return "must be yes or no";
    case Value::Minutes:
        if (const std::optional<int> n = small_number(value, 0, MINUTES_PER_DAY)) {
            s.*key.minutes = static_cast<std::int16_t>(*n);
            return std::nullopt;
        }
        return "must be minutes from 0 to 1440";
    case Value::Hours: {
        // The first dash parts the two times: "22:00-06:00" gives 1320 and 360. A start later than
        // the end is accepted, as within_page_hours handles the wrap.
        const std::size_t dash = value.find('-');
        const std::optional<int> from =
            dash == std::string_view::npos ? std::nullopt : clock_minute(value.substr(0, dash));
        const std::optional<int> to =
            dash == std::string_view::npos ? std::nullopt : clock_minute(value.substr(dash + 1));
        // Both times must be good before either is stored, so a bad end cannot leave a new start
        // beside the old end.
        if (!from || !to) return "must be HH:MM-HH:MM";
        s.page_start = static_cast<std::int16_t>(*from);
        s.page_end = static_cast<std::int16_t>(*to);
        return std::nullopt;
    }
    case Value::CharsetName: {
        const std::string v = lower(value);
        if (v == "cp437")
            s.charset = Charset::Cp437;
        else if (v == "utf8" || v == "utf-8")
            s.charset = Charset::Utf8;
        else if (v == "detect")
            s.charset = Charset::Detect;
        else
            return "must be cp437, utf8 or detect";
        return std::nullopt;
    }
    case Value::Port:
        if (const std::optional<int> n = small_number(value, 1, 8)) {
            s.com_port = *n;
            return std::nullopt;
        }
        return "must be a port number from 1 to 8";
    }
    return std::nullopt;
}

// "board", or the node number of "node 2" / "node2"; nothing for any other name.
std::optional<std::string> section_of(std::string_view header) {
    std::string name = lower(trimmed(header));
    if (name == "board") return name;
    if (!name.starts_with("node")) return std::nullopt;
    const std::string_view number = trimmed(std::string_view(name).substr(4));
    if (!small_number(number, 0, 65535)) return std::nullopt;
    // Rebuilt from the number, so "Node2", "node 2" and "NODE 02" all become "node 2", the same
    // form read_trevanti_ini builds for the node it looks for.
    return "node " + std::to_string(*small_number(number, 0, 65535));
}

// A checked line waiting for its value to be applied. The line number is kept because a bad value
// is found only later, in apply; key points into the constant KEYS table and so stays valid, and
// value is a copy independent of the file text.
struct Entry {
    int line;
    std::string section;
    const Key* key;
    std::string value;
};

struct Parsed {
    std::vector<Entry> entries;
    std::string error;
};

std::string line_error(int line, std::string_view why) {
    return std::string(TREVANTI_INI_NAME) + " line " + std::to_string(line) + ": " +
           std::string(why);
}

// One key = value line of the section; the reason when it is none.
std::optional<std::string> parse_entry(std::string_view line, int number,
                                       const std::string& section, Parsed& p) {
    // The first equals sign ends the key, so a value may contain further ones.
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) return "a key = value line expected";
    if (section.empty()) return "a key before the first section";
    const std::string_view given = trimmed(line.substr(0, eq));
    const std::string name = lower(given);
    const Key* key = nullptr;
    for (const Key& k : KEYS)
        if (name == lower(k.name)) key = &k;
    if (!key) return "unknown key " + std::string(given);
    for (char c : line)
        if (static_cast<unsigned char>(c) < 32 && c != '\t')
            return "control characters in the line";
    // Repeated keys are all kept in file order; applied one after another, the last one in a
    // section wins.
    p.entries.push_back({number, section, key, std::string(trimmed(line.substr(eq + 1)))});
    return std::nullopt;
}

Parsed parse(std::string_view text) {
    Parsed p;
    std::string section;
    int number = 0;
    // Left in place, the mark would become part of the first line, and a "[board]" there would not
    // be seen as a section.
    if (text.starts_with(BYTE_ORDER_MARK)) text.remove_prefix(BYTE_ORDER_MARK.size());
    while (!text.empty()) {
        // Counted before blank and comment lines are skipped, so the number in an error matches
        // the one an editor shows.
        ++number;
        const std::size_t lf = text.find('\n');
        std::string_view line = text.substr(0, lf);
        text = lf == std::string_view::npos ? std::string_view() : text.substr(lf + 1);
        // The rest of the text was already moved past the line feed, so what lies beyond the limit
        // is dropped and not taken for another line.
        line = trimmed(line.substr(0, LINE_MAX));
        if (line.empty() || line.front() == ';' || line.front() == '#') continue;
        std::optional<std::string> why;
        if (line.front() == '[') {
            // The closing bracket is tested first: with both brackets present the line has at
            // least two characters, so size() - 2 cannot wrap around. A lone "[" ends up as a
            // section error.
            const std::optional<std::string> s =
                line.back() == ']' ? section_of(line.substr(1, line.size() - 2)) : std::nullopt;
            // The section holds until the next header, and one opened twice simply goes on, since
            // entries carry its name.
            if (s)
                section = *s;
            else
                why = "sections are [board] and [node N]";
        } else {
            why = parse_entry(line, number, section, p);
        }
        if (why) {
            p.error = line_error(number, *why);
            return p;
        }
    }
    return p;
}

} // namespace

TrevantiIniResult read_trevanti_ini(std::string_view text, std::string_view node,
                                    const TrevantiSettings& defaults) {
    TrevantiIniResult result;
    result.settings = defaults;
    if (text.size() > TREVANTI_INI_MAX_BYTES) {
        result.error = std::string(TREVANTI_INI_NAME) + " is larger than " +
                       std::to_string(TREVANTI_INI_MAX_BYTES) + " bytes";
        return result;
    }
    const Parsed parsed = parse(text);
    if (!parsed.error.empty()) {
        result.error = parsed.error;
        return result;
    }
    const std::optional<int> node_number = small_number(trimmed(node), 0, 65535);
    // When the node text is no number from 0 to 65535, only the board's entries reach the result.
    const std::string own = node_number ? "node " + std::to_string(*node_number) : "";
    // Every entry is checked on a scratch copy; the board's, then the node's, are kept.
    TrevantiSettings scratch;
    // Two passes over the same entries, board first, let the node's keys win even where its
    // section stands above [board]. The first pass already checks every value, other nodes'
    // included, so the first bad one in file order is reported.
    for (const std::string& wanted : {std::string("board"), own})
        for (const Entry& e : parsed.entries) {
            // Entries of other sections go to scratch, which is thrown away: they can raise an
            // error but not change the result.
            const bool wanted_here = !wanted.empty() && e.section == wanted;
            if (const std::optional<std::string> why =
                    apply(wanted_here ? result.settings : scratch, *e.key, e.value)) {
                result.error = line_error(e.line, std::string(e.key->name) + " " + *why);
                return result;
            }
        }
    result.ok = true;
    return result;
}

TrevantiSettings default_trevanti_settings(bool drop_file_host) {
    TrevantiSettings s;
    if (drop_file_host) s.charset = Charset::Detect;
    return s;
}

bool within_page_hours(const TrevantiSettings& s, int minute) {
    // Equal times mean paging rings all day, not never.
    if (s.page_start == s.page_end) return true;
    if (s.page_start < s.page_end) return minute >= s.page_start && minute < s.page_end;
    // The start belongs to the hours and the end does not. With 1320 to 360, minute 1380 passes
    // the first test and 300 the second, while 360 and 720 fail both.
    return minute >= s.page_start || minute < s.page_end;
}

} // namespace trevanti::kit
