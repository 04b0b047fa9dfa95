/*
 * Turns the text of one batch line into a command the executor can carry out. expand_line comes
 * first and puts in arguments and variables; parse_line then takes the result apart in the order
 * label, remark, redirections, IF conditions, and last a drive change, built-in or program. Since
 * parsing follows expansion, blanks, > or == that a value brings in count as syntax. The helpers
 * consume a string_view from its front, so each step starts where the one before stopped. A
 * malformed line comes back as an Error command, a malformed FOR as an empty optional.
 */
#include "shell/batch.h"

#include "platform/ascii.h"
#include "shell/builtins.h"

namespace trevanti::shell {

namespace {

// After a built-in's name, DOS takes any of these as the end of the name (CD\DOORS, ECHO.).
constexpr std::string_view NAME_ENDS = " \t,;=+/\\.:";
constexpr char SYNTAX_ERROR[] = "Syntax error";

std::string_view trim_left(std::string_view s) {
    while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
    return s;
}

// The first blank-separated word of s; s is left after it.
std::string_view take_word(std::string_view& s) {
    // An empty result means only blanks were left, which is how callers notice a missing word. The
    // blank that ended the word stays in s, so a tail cut off here still begins with it.
    s = trim_left(s);
    std::size_t end = 0;
    while (end < s.size() && !is_blank(s[end])) ++end;
    const std::string_view word = s.substr(0, end);
    s.remove_prefix(end);
    return word;
}

// The run of letters that starts the text, upper-cased, when the character after it ends a
// command name.
std::string command_name(std::string_view text) {
    std::size_t n = 0;
    while (n < text.size() && platform::ascii_letter(text[n])) ++n;
    // RUNDOOR.BAT gives RUNDOOR because a dot ends a name, while CD2 gives nothing because a digit
    // does not.
    if (n == 0 || (n < text.size() && NAME_ENDS.find(text[n]) == std::string_view::npos)) return {};
    return platform::ascii_upper(text.substr(0, n));
}

Command failed(std::string text) {
    Command c;
    c.kind = Command::Kind::Error;
    c.error = std::move(text);
    return c;
}

// Takes the redirections out of the line; an error text when one names no file or the line
// holds a pipe.
std::optional<std::string> take_redirections(std::string& line, std::vector<Redirection>& out) {
    // The line is rebuilt without its redirections and replaced only on success: DIR>OUT.TXT /W
    // becomes DIR /W with one Output entry.
    std::string rest;
    for (std::size_t i = 0; i < line.size();) {
        const char c = line[i];
        if (c == '|') return "Pipes are not supported";
        if (c != '>' && c != '<') {
            rest += c;
            ++i;
            continue;
        }
        Redirection r;
        r.kind = c == '<' ? Redirection::Kind::Input : Redirection::Kind::Output;
        ++i;
        if (c == '>' && i < line.size() && line[i] == '>') {
            r.kind = Redirection::Kind::Append;
            ++i;
        }
        while (i < line.size() && is_blank(line[i])) ++i;
        while (i < line.size() && !is_blank(line[i]) && line[i] != '<' && line[i] != '>' &&
               line[i] != '|')
            r.path += line[i++];
        if (r.path.empty()) return SYNTAX_ERROR;
        out.push_back(std::move(r));
    }
    line = std::move(rest);
    return std::nullopt;
}

// One IF test off the front of s; false on a syntax error.
bool take_condition(std::string_view& s, Condition& c) {
    std::string_view save = s;
    std::string_view word = take_word(s);
    if (platform::ascii_upper(word) == "NOT") {
        c.negated = true;
        // The string test below starts again from save, so it has to stand after NOT, or NOT would
        // be taken as the left string.
        save = s;
        word = take_word(s);
    }
    const std::string keyword = platform::ascii_upper(word);
    if (keyword == "EXIST") {
        c.kind = Condition::Kind::Exist;
        c.left = take_word(s);
        return !c.left.empty();
    }
    if (keyword == "ERRORLEVEL") {
        c.kind = Condition::Kind::ErrorLevel;
        c.left = take_word(s);
        // The executor hands this text to atoi, so nothing but digits may pass.
        return !c.left.empty() && c.left.find_first_not_of("0123456789") == std::string::npos;
    }
    // string1==string2, blanks allowed around the "=="
    c.kind = Condition::Kind::Equal;
    s = save;
    std::string_view left = take_word(s);
    std::string_view right;
    if (const std::size_t eq = left.find("=="); eq != std::string_view::npos) {
        right = left.substr(eq + 2);
        left = left.substr(0, eq);
    } else {
        right = take_word(s);
        if (!right.starts_with("==")) return false;
        right.remove_prefix(2);
    }
    // A==B and A ==B have their right side by now; A== B and A == B leave it empty, and the next
    // word supplies it.
    if (right.empty()) right = take_word(s);
    c.left = left;
    c.right = right;
    // An argument that expanded to nothing shows up here: %1==X without a %1 arrives as ==X, whose
    // left side is empty, and the test is a syntax error.
    return !left.empty() && !right.empty();
}

} // namespace

std::vector<std::string> split_blanks(std::string_view text) {
    std::vector<std::string> words;
    for (std::string_view w = take_word(text); !w.empty(); w = take_word(text))
        words.emplace_back(w);
    return words;
}

// Names are cut to LABEL_LENGTH, so two labels that differ only beyond it share one name.
std::string label_name(std::string_view name) {
    return platform::ascii_upper(name.substr(0, LABEL_LENGTH));
}

std::optional<std::string> label_of(std::string_view line) {
    line = trim_left(line);
    if (line.empty() || line.front() != ':') return std::nullopt;
    line.remove_prefix(1);
    // Only the first word counts: ":LOOP again" names LOOP. A bare colon is still a label, with an
    // empty name.
    return label_name(take_word(line));
}

std::optional<ForLoop> parse_for(std::string_view tail) {
    std::string_view s = trim_left(tail);
    // expand_line turns the %%F of a batch file into the %F expected here. The variable is a
    // single character: in %FX the X would be read where IN must stand.
    if (s.size() < 2 || s[0] != '%' || is_blank(s[1])) return std::nullopt;
    ForLoop loop;
    loop.variable = s[1];
    s.remove_prefix(2);
    if (platform::ascii_upper(take_word(s)) != "IN") return std::nullopt;
    s = trim_left(s);
    const std::size_t close = s.find(')');
    if (s.empty() || s.front() != '(' || close == std::string_view::npos) return std::nullopt;
    std::string_view set = s.substr(1, close - 1);
    s.remove_prefix(close + 1);
    if (platform::ascii_upper(take_word(s)) != "DO") return std::nullopt;
    loop.command = trim_left(s);
    // The items of a set are separated as DOS separates arguments.
    std::string item;
    // The added blank closes the last item, which would otherwise be lost: A,B;C gives A, B and C.
    // Separators in a row make no empty items, and an empty set still parses, as a loop over
    // nothing.
    for (char c : std::string(set) + ' ') {
        if (is_blank(c) || c == ',' || c == ';') {
            if (!item.empty()) loop.set.push_back(std::move(item));
            item.clear();
        } else {
            item += c;
        }
    }
    if (loop.command.empty()) return std::nullopt;
    return loop;
}

Command parse_line(std::string_view line) {
    if (line.size() > BATCH_LINE_MAX) line = line.substr(0, BATCH_LINE_MAX);
    bool quiet = false;
    line = trim_left(line);
    while (!line.empty() && line.front() == '@') {
        quiet = true;
        line = trim_left(line.substr(1));
    }
    Command cmd;
    cmd.quiet = quiet;
    if (line.empty()) return cmd;
    // run_line has already skipped lines that start with a colon; this catches a label that
    // appears only after an @ or through expansion.
    if (std::optional<std::string> label = label_of(line)) {
        cmd.kind = Command::Kind::Label;
        cmd.word = *label;
        return cmd;
    }
    // A remark is never taken apart: it may hold anything.
    if (command_name(line) == "REM") {
        cmd.kind = Command::Kind::Builtin;
        cmd.builtin = find_builtin("REM");
        cmd.word = line.substr(0, 3);
        cmd.tail = line.substr(3);
        return cmd;
    }
    std::string text(line);
    // Redirections go before the IF tests are read, so a pipe or a missing file name makes the
    // whole line an error even when its condition would not hold.
    if (std::optional<std::string> error = take_redirections(text, cmd.redirections)) {
        Command bad = failed(*error);
        bad.quiet = quiet;
        return bad;
    }
    std::string_view rest = text;
    for (;;) {
        rest = trim_left(rest);
        const std::string name = command_name(rest);
        if (name != "IF") break;
        rest.remove_prefix(2);
        Condition c;
        if (!take_condition(rest, c)) return failed(SYNTAX_ERROR);
        cmd.conditions.push_back(std::move(c));
    }
    if (rest.empty()) {
        if (!cmd.conditions.empty()) return failed(SYNTAX_ERROR);
        return cmd;
    }
    std::string_view after = rest;
    const std::string_view word = take_word(after);
    // Only a bare letter and colon changes the drive; a longer word such as C:\DOORS\X.EXE goes on
    // to the lookup below.
    if (word.size() == 2 && platform::ascii_letter(word[0]) && word[1] == ':') {
        cmd.kind = Command::Kind::Drive;
        cmd.word = platform::ascii_upper(word);
        cmd.tail = after;
        return cmd;
    }
    const std::string name = command_name(rest);
    if (const BuiltinCommand* b = find_builtin(name)) {
        cmd.kind = Command::Kind::Builtin;
        cmd.builtin = b;
        // A built-in's word ends with its name, so CD\DOORS leaves the tail \DOORS. A program's
        // word runs to the first blank, so RUNDOOR.BAT keeps its extension.
        cmd.word = rest.substr(0, name.size());
        cmd.tail = rest.substr(name.size());
    } else {
        cmd.kind = Command::Kind::Program;
        cmd.word = word;
        cmd.tail = after;
    }
    cmd.args = split_blanks(cmd.tail);
    return cmd;
}

std::string expand_line(std::string_view line, const ExpandSource& source) {
    std::string out;
    // Text put in for a parameter or variable is not scanned again, so a % inside a value stays as
    // it is.
    for (std::size_t i = 0; i < line.size() && out.size() < BATCH_LINE_MAX;) {
        const char c = line[i];
        if (c != '%') {
            out += c;
            ++i;
            continue;
        }
        const char next = i + 1 < line.size() ? line[i + 1] : '\0';
        if (next == '%') {
            out += '%';
            i += 2;
        } else if (next >= '0' && next <= '9') {
            // The shift moves %0 as well: with a shift of 1, %1 reads params[2]. A number past the
            // last parameter adds nothing.
            const std::size_t n = source.shift + static_cast<std::size_t>(next - '0');
            if (n < source.params.size()) out += source.params[n];
            i += 2;
        } else if (const std::size_t close = line.find('%', i + 1);
                   close != std::string_view::npos) {
            // A name runs to the next % wherever that is: in "5% to 10%" the text between the
            // signs is looked up, and an unset variable adds nothing.
            if (source.variable)
                out += source.variable(platform::ascii_upper(line.substr(i + 1, close - i - 1)))
                           .value_or("");
            i = close + 1;
        } else {
            ++i; // a lone % stands for nothing
        }
    }
    // The loop checks the length only before each step, so one long value can carry out past the
    // limit.
    if (out.size() > BATCH_LINE_MAX) out.resize(BATCH_LINE_MAX);
    return out;
}

} // namespace trevanti::shell
