/*
 * Turns the text of a drop file into a DropCaller, or into an error that names the first bad line.
 * read_drop_file checks the size and picks the format's reader, which splits the text through a
 * LineReader, checks the line count and then takes fields by line number. A bad field does not
 * stop the reading: LineReader keeps the first message, and result_of hands the caller over only
 * when there is none.
 */
#include "kit/caller/drop_file_reader.h"

#include "platform/control_codes.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>

namespace trevanti::kit {

namespace {

constexpr std::size_t LINE_MAX = 255;
constexpr int LINES_KEPT = 64; // more than either format has
constexpr int HANDLE_MAX = 65535;
constexpr int SECURITY_MAX = 32767;
constexpr int MINUTES_MAX = 32767;
constexpr int NODE_MAX = 65535;

char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool same_name(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

// A whole decimal number, an optional minus sign first, within [low, high].
std::optional<int> whole_number(std::string_view s, int low, int high) {
    s = trimmed(s);
    bool negative = false;
    if (!s.empty() && s.front() == '-') {
        negative = true;
        s.remove_prefix(1);
    }
    // Nine digits at most keep n within an int (999999999 fits), so the loop cannot overflow.
    // Blank text and a lone minus sign end here too.
    if (s.empty() || s.size() > 9) return std::nullopt;
    int n = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + (c - '0');
    }
    if (negative) n = -n;
    if (n < low || n > high) return std::nullopt;
    return n;
}

// Reads the numbered lines of one drop file and remembers the first that is wrong.
class LineReader {
  public:
    // The lines are copies, but the file name is kept as a view and must outlive the reader.
    LineReader(std::string_view text, std::string_view file)
        : lines_(drop_file_lines(text)), file_(file) {}

    int count() const { return static_cast<int>(lines_.size()); }
    bool failed() const { return !error_.empty(); }
    const std::string& error() const { return error_; }

    // Fails when the file has fewer lines than the format needs.
    bool has_lines(int needed) {
        if (lines_.empty())
            fail(0, "", "is empty");
        else if (count() < needed)
            fail(0, "",
                 "is cut short: " + std::to_string(count()) + " of " + std::to_string(needed) +
                     " lines");
        return !failed();
    }
    // n counts from 1 and is not checked here, so has_lines must have succeeded for at least n
    // lines first.
    std::string_view text(int n) const { return trimmed(lines_[static_cast<std::size_t>(n - 1)]); }
    // A bad line gives 0 even when low is above 0; the value means something only while failed()
    // is false.
    int number(int n, std::string_view what, int low, int high) {
        const std::optional<int> v = whole_number(text(n), low, high);
        if (!v)
            fail(n, what,
                 "is not a number from " + std::to_string(low) + " to " + std::to_string(high));
        return v.value_or(0);
    }
    // Levels and minutes some boards write beyond what the kit can hold: the most it holds.
    int clamped_number(int n, std::string_view what, int high) {
        // The range takes whatever whole_number can parse, so only text that is no number, or has
        // more than nine digits, fails. A level of 99999 with high 32767 becomes 32767, and -5
        // becomes 0.
        const std::optional<int> v = whole_number(text(n), -999999999, 999999999);
        if (!v) fail(n, what, "is not a number");
        return v ? std::min(std::max(*v, 0), high) : 0;
    }
    void fail(int n, std::string_view what, std::string_view why) {
        // The first error stays, since later ones may only follow from it.
        if (failed()) return;
        error_ = std::string(file_);
        if (n > 0) error_ += " line " + std::to_string(n) + " (" + std::string(what) + ")";
        error_ += " " + std::string(why);
    }

  private:
    std::vector<std::string> lines_;
    std::string_view file_;
    std::string error_;
};

// On failure the result's caller keeps its defaults, so half-read fields do not get out.
DropFileResult result_of(const LineReader& r, DropCaller& caller) {
    DropFileResult result;
    result.ok = !r.failed();
    result.error = r.error();
    if (result.ok) result.caller = caller;
    return result;
}

// DOOR.SYS line 1: "COM0:" for a caller at the node, "COMn:" otherwise.
std::optional<int> com_port(std::string_view line) {
    // At least one character after "COM" is needed for back() below. "COM2:" gives 2, while "COM:"
    // leaves nothing for whole_number and is refused.
    if (line.size() < 4 || !same_name(line.substr(0, 3), "com")) return std::nullopt;
    line.remove_prefix(3);
    if (line.back() == ':') line.remove_suffix(1);
    return whole_number(line, 0, 255);
}

} // namespace

DropFileKind drop_file_kind(std::string_view path) {
    // The colon counts as a separator as well, so a drive without a backslash, as in "C:DOOR.SYS",
    // still leaves the bare file name.
    const std::size_t slash = path.find_last_of("\\/:");
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    if (same_name(name, DOOR32_FILE_NAME)) return DropFileKind::Door32;
    if (same_name(name, DOOR_SYS_FILE_NAME)) return DropFileKind::DoorSys;
    return DropFileKind::None;
}

std::vector<std::string> drop_file_lines(std::string_view text) {
    if (const std::size_t end = text.find(CTRL_Z); end != std::string_view::npos)
        text = text.substr(0, end);
    std::vector<std::string> lines;
    // Blank lines are kept, as fields are found by their line number. An LF at the very end adds
    // no empty line after it.
    while (!text.empty() && static_cast<int>(lines.size()) < LINES_KEPT) {
        const std::size_t lf = text.find('\n');
        std::string_view line = text.substr(0, lf);
        text = lf == std::string_view::npos ? std::string_view() : text.substr(lf + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // What goes beyond LINE_MAX is dropped, not carried into a new line, so the numbers of the
        // lines below stay right.
        std::string kept(line.substr(0, LINE_MAX));
        // The cast matters where char is signed: without it, characters from 128 up would be
        // negative and turn into blanks.
        for (char& c : kept)
            if (static_cast<unsigned char>(c) < 32 || c == 127) c = ' ';
        while (!kept.empty() && kept.back() == ' ') kept.pop_back();
        lines.push_back(std::move(kept));
    }
    return lines;
}

DropFileResult read_door32(std::string_view text) {
    LineReader r(text, DOOR32_FILE_NAME);
    DropCaller c;
    c.kind = DropFileKind::Door32;
    // Returns before a field is taken, because text() would index past the end of a short file.
    if (!r.has_lines(DOOR32_LINES)) return result_of(r, c);
    c.comm_type = r.number(1, "comm type", COMM_STDIO, COMM_SOCKET);
    // Only a socket is named by its descriptor; a board may leave the line 0 otherwise.
    if (c.comm_type == COMM_SOCKET)
        c.handle = r.number(2, "handle", 0, HANDLE_MAX);
    else
        c.handle = whole_number(r.text(2), 0, HANDLE_MAX).value_or(0);
    c.baud = r.text(3);
    c.software = r.text(4);
    c.user_number = r.number(5, "user record number", 0, 999999999);
    c.real_name = r.text(6);
    c.alias = r.text(7);
    if (c.real_name.empty() && c.alias.empty()) r.fail(6, "real name", "and the alias are empty");
    c.security = r.clamped_number(8, "security level", SECURITY_MAX);
    c.minutes_left = r.clamped_number(9, "minutes left", MINUTES_MAX);
    c.ansi = r.number(10, "emulation", 0, 9) >= 1; // Avatar, RIP and the others speak ANSI too
    c.node = r.number(11, "node number", 0, NODE_MAX);
    return result_of(r, c);
}

DropFileResult read_door_sys(std::string_view text) {
    LineReader r(text, DOOR_SYS_FILE_NAME);
    DropCaller c;
    c.kind = DropFileKind::DoorSys;
    if (!r.has_lines(DOOR_SYS_LINES_READ)) return result_of(r, c);
    const std::optional<int> port = com_port(r.text(1));
    if (!port) r.fail(1, "port", "is not COM0: to COMn:");
    // COM0 means the node itself. A port that could not be read also gives 0 here, but result_of
    // then drops the caller.
    c.local = port.value_or(0) == 0;
    c.comm_type = COMM_STDIO;
    c.baud = r.text(2);
    c.node = r.number(4, "node number", 0, NODE_MAX);
    c.real_name = r.text(10);
    if (c.real_name.empty()) r.fail(10, "user name", "is empty");
    c.city = r.text(11);
    c.security = r.clamped_number(15, "security level", SECURITY_MAX);
    c.minutes_left = r.clamped_number(19, "minutes left", MINUTES_MAX);
    // GR turns ANSI on and 7E marks a seven-bit caller without ANSI; NG leaves both flags false.
    const std::string_view graphics = r.text(20);
    if (same_name(graphics, "GR"))
        c.ansi = true;
    else if (same_name(graphics, "7E"))
        c.seven_bit = true;
    else if (!same_name(graphics, "NG"))
        r.fail(20, "graphics", "is not GR, NG or 7E");
    // An unreadable or out-of-range row count is taken as 0, the same as a file that does not say,
    // and does not fail the file.
    c.rows = whole_number(r.text(21), 0, 255).value_or(0);
    c.user_number = r.number(26, "user record number", 0, 999999999);
    return result_of(r, c);
}

DropFileResult read_drop_file(DropFileKind kind, std::string_view text) {
    // Checked before the text is split; a file of exactly DROP_FILE_MAX_BYTES is still read.
    if (text.size() > DROP_FILE_MAX_BYTES) {
        DropFileResult result;
        result.error =
            std::string(kind == DropFileKind::Door32 ? DOOR32_FILE_NAME : DOOR_SYS_FILE_NAME) +
            " is larger than " + std::to_string(DROP_FILE_MAX_BYTES) + " bytes";
        return result;
    }
    // Every kind but Door32 goes to the DOOR.SYS reader, so the caller has to rule out None
    // beforehand.
    return kind == DropFileKind::Door32 ? read_door32(text) : read_door_sys(text);
}

} // namespace trevanti::kit
