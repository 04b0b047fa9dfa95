// The batch parser and the %-expansion on their own: a line in, a command value out.
#include "shell/batch.h"
#include "shell/builtins.h"

#include <gtest/gtest.h>

namespace trevanti::shell {
namespace {

using Kind = Command::Kind;

// A command value written out in one line, so a table of cases reads as lines in and out.
std::string describe(const Command& c) {
    // The kind's number picks its name here, so this order must match the declaration of
    // Command::Kind; a kind inserted in the middle would rename those after it.
    static const char* const KINDS[] = {"empty", "label", "builtin", "program", "drive", "error"};
    std::string out = KINDS[static_cast<int>(c.kind)];
    if (c.quiet) out += " quiet";
    for (const Condition& k : c.conditions) {
        // Indexed by Condition::Kind in the same way, so the two orders must change together.
        static const char* const TESTS[] = {"exist", "errorlevel", "equal"};
        // Only an equality test has a second operand to print: a==b gives equal(a,b), while
        // ERRORLEVEL 2 gives errorlevel(2).
        out += std::string(" if") + (k.negated ? " not " : " ") + TESTS[static_cast<int>(k.kind)] +
               "(" + k.left + (k.kind == Condition::Kind::Equal ? "," + k.right : "") + ")";
    }
    // The name comes from the builtin's own entry, not from the typed word, so an alias shows what
    // it resolved to: chdir prints CD and ERASE prints DEL.
    if (c.kind == Kind::Builtin) out += " " + std::string(c.builtin->name);
    if (c.kind != Kind::Builtin && !c.word.empty()) out += " " + c.word;
    // The brackets make the tail's spaces count in the comparison: "@ECHO OFF" must keep the one
    // before OFF.
    out += " [" + c.tail + "]";
    for (const std::string& a : c.args) out += " <" + a + ">";
    // A redirection to input looks like an argument without its closing bracket: <IN is a
    // redirection, <hi> an argument.
    for (const Redirection& r : c.redirections)
        out += std::string(r.kind == Redirection::Kind::Input    ? " <"
                           : r.kind == Redirection::Kind::Output ? " >"
                                                                 : " >>") +
               r.path;
    if (c.kind == Kind::Error) out += " " + c.error;
    return out;
}

TEST(BatchParse, LinesBecomeCommands) {
    struct Case {
        const char* line;
        const char* command;
    };
    // REM keeps pipes and redirection signs as plain tail, where ECHO fails on a pipe. A builtin's
    // name may end at a dot or backslash but not at a letter, so CDROM is a program. A condition
    // with no command after it is an error.
    const Case cases[] = {
        {"", "empty []"},
        {"   ", "empty []"},
        {"@", "empty quiet []"},
        {"@ECHO OFF", "builtin quiet ECHO [ OFF] <OFF>"},
        {"echo.", "builtin ECHO [.] <.>"},
        {"CD\\DOORS", "builtin CD [\\DOORS] <\\DOORS>"},
        {"chdir ..", "builtin CD [ ..] <..>"},
        {"CDROM x", "program CDROM [ x] <x>"},
        {"ERASE *.TMP", "builtin DEL [ *.TMP] <*.TMP>"},
        {"D:", "drive D: []"},
        {"d: x", "drive D: [ x]"},
        {"D:\\GAME", "program D:\\GAME []"},
        {":BEGIN", "label BEGIN []"},
        {"  :quit now", "label QUIT []"},
        {"REM a | b > c", "builtin REM [ a | b > c]"},
        {"GUESS.SH C:\\PCB\\ >NUL", "program GUESS.SH [ C:\\PCB\\ ] <C:\\PCB\\> >NUL"},
        {"ECHO hi>>LOG.TXT<IN", "builtin ECHO [ hi] <hi> >>LOG.TXT <IN"},
        {"ECHO x > ", "error [] Syntax error"},
        {"ECHO x | more", "error [] Pipes are not supported"},
        {"IF EXIST C:\\PCB\\RUNDOOR.BAT DEL C:\\PCB\\RUNDOOR.BAT",
         "builtin if exist(C:\\PCB\\RUNDOOR.BAT) DEL [ C:\\PCB\\RUNDOOR.BAT] "
         "<C:\\PCB\\RUNDOOR.BAT>"},
        {"IF NOT EXIST C:\\PCB\\RUNDOOR.BAT GOTO QUIT",
         "builtin if not exist(C:\\PCB\\RUNDOOR.BAT) GOTO [ QUIT] <QUIT>"},
        {"if not errorlevel 2 if a==b call x 1",
         "builtin if not errorlevel(2) if equal(a,b) CALL [ x 1] <x> <1>"},
        {"IF \"\" == \"\" ECHO e", "builtin if equal(\"\",\"\") ECHO [ e] <e>"},
        {"IF ERRORLEVEL x ECHO", "error [] Syntax error"},
        {"IF EXIST", "error [] Syntax error"},
        {"IF ==x ECHO", "error [] Syntax error"},
        {"IF EXIST A", "error [] Syntax error"},
        {"IFFY", "program IFFY []"},
        {"SET PCBDOOR=1 5 X", "builtin SET [ PCBDOOR=1 5 X] <PCBDOOR=1> <5> <X>"},
    };
    for (const Case& c : cases) EXPECT_EQ(describe(parse_line(c.line)), c.command) << c.line;
}

TEST(BatchParse, PercentReferencesExpand) {
    const std::vector<std::string> params = {"T", "one", "two"};
    // This lookup knows upper-case names only, so the %path% case passes only if expand_line
    // upper-cases the name before asking.
    const auto variable = [](std::string_view name) -> std::optional<std::string> {
        if (name == "PATH") return std::string("C:\\BIN");
        if (name == "EMPTY") return std::string();
        return std::nullopt;
    };
    struct Case {
        const char* line;
        std::size_t shift;
        const char* expanded;
    };
    // The shift is added to the digit: with shift 1, %1 reads params[2], "two". Numbers past the
    // end give nothing, so "%3 %9" leaves just its spaces. A percent sign that opens no complete
    // reference is dropped alone.
    const Case cases[] = {
        {"%0 %1 %2 %3 %9", 0, "T one two  "},
        {"%0 %1", 1, "one two"},
        {"100%% sure", 0, "100% sure"},
        {"[%path%] [%EMPTY%] [%UNSET%]", 0, "[C:\\BIN] [] []"},
        {"50% off", 0, "50 off"},
        {"%", 0, ""},
        {"%%1", 0, "%1"},
        {"a%PATH", 0, "aPATH"},
    };
    for (const Case& c : cases) {
        const ExpandSource source{params, c.shift, variable};
        EXPECT_EQ(expand_line(c.line, source), c.expanded) << c.line;
    }
    // Each of the two references yields 3,000 characters, so the check holds only while
    // BATCH_LINE_MAX is at most 6,000.
    const ExpandSource source{params, 0, [](std::string_view) -> std::optional<std::string> {
                                  return std::string(3000, 'x');
                              }};
    EXPECT_EQ(expand_line("%A%%A%", source).size(), BATCH_LINE_MAX); // cut, never endless
}

} // namespace
} // namespace trevanti::shell
