// The batch language of trshell: one line of a batch file becomes a Command value. Expanding
// the %-references comes first (expand_line), parsing after (parse_line); running a Command
// is the executor's business (shell/executor.h).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trevanti::shell {

// A command trshell carries out itself: its entry in the table of shell/builtins.h.
struct BuiltinCommand;

struct Redirection {
    enum class Kind : std::uint8_t { Input, Output, Append };
    Kind kind = Kind::Output;
    std::string path; // a DOS path; NUL and CON are the devices
};

// One test of an IF; the command runs only when all of them hold.
struct Condition {
    enum class Kind : std::uint8_t { Exist, ErrorLevel, Equal };
    Kind kind = Kind::Exist;
    bool negated = false;
    std::string left;  // the path, the level's digits, or the left string
    std::string right; // the right string of ==
};

struct Command {
    enum class Kind : std::uint8_t { Empty, Label, Builtin, Program, Drive, Error };
    Kind kind = Kind::Empty;
    bool quiet = false; // "@": not echoed
    std::vector<Condition> conditions;
    const BuiltinCommand* builtin = nullptr; // Kind::Builtin: which one
    std::string word;                        // the command word as typed; the label's name; "D:"
    std::string tail;                        // what follows the word, unchanged
    std::vector<std::string> args;           // tail split at blanks
    std::vector<Redirection> redirections;
    std::string error; // Kind::Error: the message
};

// The longest line trshell takes from a batch file or builds by expansion; the rest is cut.
inline constexpr std::size_t BATCH_LINE_MAX = 4095;

// Parses an expanded line.
Command parse_line(std::string_view line);

// Blank-separated words of a text.
std::vector<std::string> split_blanks(std::string_view text);

// What %-references stand for: the batch's parameters (%0 first) and the variables.
struct ExpandSource {
    const std::vector<std::string>& params;
    std::size_t shift = 0; // SHIFTs so far: %0 is params[shift]
    std::function<std::optional<std::string>(std::string_view name)> variable;
};

// %0-%9, %% and %NAME% replaced; an unset variable is empty; a lone % is dropped.
std::string expand_line(std::string_view line, const ExpandSource& source);

// Labels are told apart by their first eight characters, as COMMAND.COM did.
inline constexpr std::size_t LABEL_LENGTH = 8;

// True when the line is a label (":NAME"), and then its name as GOTO compares it.
std::optional<std::string> label_of(std::string_view line);
// The name of a label as GOTO compares it: upper case, cut to LABEL_LENGTH.
std::string label_name(std::string_view name);

// FOR %V IN (set) DO command, taken apart; nothing on a syntax error.
struct ForLoop {
    char variable = 0;
    std::vector<std::string> set;
    std::string command;
};
std::optional<ForLoop> parse_for(std::string_view tail);

} // namespace trevanti::shell
