// The batch language of trshell, case by case: each batch runs as a CR LF file and as an LF
// file, and must give the same output.
#include "tests/shell/trshell_run.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace trevanti {
namespace {

using testing::ShellRun;
using testing::TempDir;

// A file laid down before the batch starts. Some cases list an empty one only to make its
// directory exist, such as c/PCB/x.
struct File {
    const char* path; // below the scratch root: c/... is drive C, d/... drive D
    // A text holding a zero byte must be built as std::string with an explicit length, since a
    // plain literal would end at that byte. A literal is also split after \x1A where a hex digit
    // such as E follows, because the escape would swallow it.
    std::string text; // batch files are written with the case's line ends
};

// One run of trshell: the files it finds, how it is started and what it must print and return.
// Cases are written as positional braces, so one that sets args or env has to spell out err and
// code before them even when they hold the defaults.
struct Case {
    const char* name;
    std::vector<File> files;
    // Expected standard output. CRs are dropped before comparing, so text that a program or TYPE
    // passes through may be written here with CR LF.
    std::string out;
    // Expected error output, written with LF only: the comparison does not strip CRs from this
    // side.
    std::string err = "";
    // Exit code of the whole run. A program's code outlives the ECHO and IF lines after it: in the
    // errorlevel case LEVEL.SH leaves 2 and the batch ends with 2.
    int code = 0;
    // The batch to run and its parameters. "T" finds c/T.BAT without its extension, and {"T", "a",
    // "b"} gives %0 = T, %1 = a and %2 = b.
    std::vector<std::string> args = {"T"};
    std::map<std::string, std::string> env = {};
};

bool is_script(std::string_view path) {
    // Only endings wholly in upper or lower case count; a script with a mixed-case extension would
    // be written like a batch file.
    return path.ends_with(".SH") || path.ends_with(".sh");
}

std::string with_line_ends(std::string_view text, bool crlf) {
    std::string out;
    // Each LF gets a CR in front even if one is there already, so in the CR LF run "END\r\r\n"
    // ends in three CRs and an LF.
    for (char c : text) out += (c == '\n' && crlf) ? std::string("\r\n") : std::string(1, c);
    return out;
}

void write_files(const TempDir& dir, const std::vector<File>& files, bool crlf) {
    for (const File& f : files) {
        const bool script = is_script(f.path);
        // Scripts keep LF in both runs, because the kernel would take a CR at the end of a #! line
        // as part of the interpreter's name.
        dir.write(f.path, script ? f.text : with_line_ends(f.text, crlf));
        // The host needs the execute bit to run a script. Other files go without it, and the case
        // about a file that nobody may run depends on that.
        if (script)
            std::filesystem::permissions(dir.file(f.path), std::filesystem::perms::owner_exec,
                                         std::filesystem::perm_options::add);
    }
}

// trshell writes CR LF; the expectations are written with LF.
std::string lf(const std::string& text) {
    std::string out;
    // CRs go wherever they stand, not only before an LF, so the comparison covers text and line
    // breaks but not how the breaks are coded.
    for (char c : text)
        if (c != '\r') out += c;
    return out;
}

// The table is built on first use and shared by both line-end runs, so it is const and the test
// copies whatever it has to alter. The name of a case should identify it, as it is what a failure
// message prints.
const std::vector<Case>& cases() {
    // Expected output follows the echo state. With echo on, "ECHO hi %1" first prints an empty
    // line, the prompt C:\> and the line with %1 filled in, and then its own output, while a line
    // starting with @ prints only its output. That is why so many batches begin with @ECHO OFF.
    // "Bad command or file name" does not stop a batch, so a case can go on to show more. Words
    // such as "never" and "skipped" stand on lines that must not be reached.
    static const std::vector<Case> ALL = {
        {"echo forms",
         {{"c/T.BAT", "@ECHO OFF\nECHO\nECHO.\nECHO  two\necho On\nECHO\n"}},
         "ECHO is off\n\n two\n\nC:\\>ECHO\nECHO is on\n"},
        {"echo on shows each line after an empty line and the prompt",
         {{"c/T.BAT", "ECHO hi %1\n@ECHO quiet\n"}},
         "\nC:\\>ECHO hi there\nhi there\nquiet\n",
         "",
         0,
         {"T", "there"}},
        {"a remark may hold anything",
         {{"c/T.BAT", "@ECHO OFF\nREM a | b > c\nREM\nECHO ok\n"}},
         "ok\n"},
        {"set, expansion, removal",
         {{"c/T.BAT", "@ECHO OFF\nSET a=1 2\nECHO [%A%][%a%][%NONE%]\nSET A=\nECHO [%A%]\n"}},
         "[1 2][1 2][]\n[]\n"},
        {"a zero byte ends the line of a SET",
         {{"c/T.BAT", std::string("@ECHO OFF\nSET A=1\0B=2\nECHO [%A%][%B%]\n", 38)}},
         "[1][]\n",
         "Bad command or file name\n"},
        {"a zero byte ends a program's line, and what follows is the next line",
         {{"c/T.BAT", std::string("@ECHO OFF\nARGS.SH one\0 ECHO two\nARGS\0.SH\n", 41)},
          {"c/ARGS.SH", "echo \"[$*]\"\n"}},
         "[one]\ntwo\n",
         "Bad command or file name\nBad command or file name\n"},
        {"set without a name",
         {{"c/T.BAT", "@ECHO OFF\nSET =x\nSET nothing\nECHO done\n"}},
         "done\n",
         "Syntax error\nSyntax error\n"},
        {"parameters, %% and lone %",
         {{"c/T.BAT", "@ECHO OFF\nECHO %0/%1/%2/%3/100%%/50% off\n"}},
         "T/a/b//100%/50 off\n",
         "",
         0,
         {"T", "a", "b"}},
        {"shift",
         {{"c/T.BAT", "@ECHO OFF\nSHIFT\nECHO %0 %1 [%2]\nSHIFT\nECHO %0\n"}},
         "a b []\nb\n",
         "",
         0,
         {"T", "a", "b"}},
        {"errorlevel tests",
         {{"c/T.BAT", "@ECHO OFF\nLEVEL.SH 2\nIF ERRORLEVEL 2 ECHO ge2\nIF ERRORLEVEL 3 ECHO ge3\n"
                      "IF NOT ERRORLEVEL 3 ECHO lt3\nIF NOT ERRORLEVEL 2 ECHO lt2\n"
                      "IF ERRORLEVEL 1000 ECHO huge\nIF ERRORLEVEL 0002 ECHO zeros\n"},
          {"c/LEVEL.SH", "#!/bin/sh\nexit $1\n"}},
         "ge2\nlt3\nzeros\n",
         "",
         2},
        {"exist with wildcards, never a directory",
         {{"c/T.BAT", "@ECHO OFF\nIF EXIST *.TXT ECHO txt\nIF EXIST a.txt ECHO a\n"
                      "IF NOT EXIST B.TXT ECHO nob\nIF EXIST SUB ECHO dir\n"
                      "IF EXIST SUB\\NUL ECHO subnul\nIF EXIST D:\\*.* ECHO d\n"
                      "IF EXIST C:\\SUB\\?.DAT ECHO one\n"},
          {"c/A.TXT", "x"},
          {"c/SUB/X.DAT", "x"}},
         "txt\na\nnob\nsubnul\none\n"},
        {"string comparison",
         {{"c/T.BAT", "@ECHO OFF\nIF \"%1\"==\"\" ECHO none\nIF NOT A==B ECHO differ\n"
                      "IF a == a ECHO spaced\nIF a==A ECHO nocase\nIF ==x ECHO broken\n"}},
         "none\ndiffer\nspaced\n",
         "Syntax error\n"},
        {"nested if",
         {{"c/T.BAT", "@ECHO OFF\nIF EXIST T.BAT IF NOT EXIST U.BAT ECHO both\n"}},
         "both\n"},
        {"goto is case-insensitive",
         {{"c/T.BAT", "@ECHO OFF\nGOTO :Next\nECHO skipped\n:NEXT\nECHO one\ngoto end\n"
                      "ECHO skipped\n  :end  \nECHO two\n"}},
         "one\ntwo\n"},
        {"a missing label ends that batch only",
         {{"c/T.BAT", "@ECHO OFF\nCALL SUB\nECHO back\nGOTO NOWHERE\nECHO never\n"},
          {"c/SUB.BAT", "GOTO GONE\nECHO never\n"}},
         "back\n",
         "Label not found\nLabel not found\n"},
        {"call nests and returns",
         {{"c/T.BAT", "@ECHO OFF\nECHO a\nCALL B x\nECHO a2 %1\n"},
          {"c/B.BAT", "ECHO b %0 %1\nCALL D:\\C.BAT\nECHO b2\n"},
          {"d/C.BAT", "ECHO c %0\n"}},
         "a\nb B x\nc D:\\C.BAT\nb2\na2 y\n",
         "",
         0,
         {"T", "y"}},
        {"a batch run without call takes over",
         {{"c/T.BAT", "@ECHO OFF\nCALL B\nECHO t\n"},
          {"c/B.BAT", "ECHO b\nC\nECHO never\n"},
          {"c/C.BAT", "ECHO c\n"}},
         "b\nc\nt\n"},
        {"exit ends every batch",
         {{"c/T.BAT", "@ECHO OFF\nCALL B\nECHO never\n"}, {"c/B.BAT", "ECHO b\nEXIT\n"}},
         "b\n"},
        {"del and erase",
         {{"c/T.BAT", "@ECHO OFF\nDEL *.TMP\nERASE keep.txt\nDEL nothing.txt\nDEL *.none\n"
                      "IF EXIST X.TMP ECHO left\nIF NOT EXIST KEEP.TXT ECHO gone\nDEL\n"},
          {"c/X.TMP", "1"},
          {"c/y.tmp", "2"},
          {"c/KEEP.TXT", "3"}},
         "gone\n",
         "File not found\nFile not found\nRequired parameter missing\n"},
        {"drives keep their own directory",
         {{"c/T.BAT", "@ECHO OFF\nCD\\PCB\nD:\nCD doors\nC:\nCD\nCD D:\nD:\nCD\nCD C:\\\nC:\n"
                      "CD\nE:\nCD\\NOPE\n"},
          {"c/PCB/x", ""},
          {"d/DOORS/x", ""}},
         "C:\\PCB\nD:\\DOORS\nD:\\DOORS\nC:\\\n",
         "Invalid drive specification\nInvalid directory\n"},
        {"cd forms",
         {{"c/T.BAT", "@ECHO OFF\nCD SUB\\INNER\nCD\nCD..\nCD\nCD.\nCD\n"}, {"c/sub/inner/x", ""}},
         "C:\\SUB\\INNER\nC:\\SUB\nC:\\SUB\n"},
        {"programs along a DOS path, any case, with extensions",
         {{"c/T.BAT", "@ECHO OFF\nSET PATH=C:\\NONE;D:\\BIN\nTOOL.SH one two\nCALL sub\nNOSUCH x\n"
                      "ECHO goes on\n"},
          {"d/Bin/Tool.sh", "#!/bin/sh\necho \"tool $# $1 $2\"\n"},
          {"d/Bin/SUB.BAT", "ECHO sub\n"}},
         "tool 2 one two\nsub\ngoes on\n",
         "Bad command or file name\n"},
        {"a file without extension that nobody may run is no program",
         {{"c/T.BAT", "@ECHO OFF\nSET PATH=D:\\BIN\nTREVNTI x\n"},
          {"c/TREVNTI", "@ECHO OFF\nECHO the node's batch\n"},
          {"d/BIN/TREVNTI.BAT", "ECHO program %1\n"}},
         "program x\n"},
        {"a native path runs as it stands",
         {{"c/T.BAT", "@ECHO OFF\n%1 x\n"}, {"d/HOST.SH", "#!/bin/sh\necho \"host $1\"\n"}},
         "host x\n",
         "",
         0,
         {"T", "@D@/HOST.SH"}},
        {"a program runs in the current directory",
         {{"c/T.BAT", "@ECHO OFF\nD:\nCD\\WORK\nC:\\WHERE.SH\n"},
          {"c/WHERE.SH", "#!/bin/sh\nbasename \"$PWD\"\n"},
          {"d/WORK/x", ""}},
         "WORK\n"},
        {"dos programs go to the product's runner, which has no caller here",
         {{"c/T.BAT", "@ECHO OFF\nGAME\nIF ERRORLEVEL 1 ECHO refused\nTINY.COM\n"},
          {"c/GAME.EXE", "MZ\x90"},
          {"c/TINY.COM", "\xB4\x4C\xCD\x21"}},
         "refused\n",
         "Cannot run DOS program GAME.EXE for a local caller\n"
         "Cannot run DOS program TINY.COM for a local caller\n",
         1},
        {"dos programs run through TRSHELL_DOS",
         {{"c/T.BAT", "@ECHO OFF\nGAME.EXE /X 1\n"},
          {"c/GAME.EXE", "MZ\x90"},
          {"c/EMU.SH", "#!/bin/sh\necho \"emu $1 $(basename $2) $3 $4\"\n"}},
         "emu -q GAME.EXE /X 1\n",
         "",
         0,
         {"T"},
         {{"TRSHELL_DOS", "EMU.SH -q"}}},
        {"redirection",
         {{"c/T.BAT", "@ECHO OFF\nECHO one>OUT.TXT\nECHO two >> out.txt\nCAT.SH < OUT.TXT\n"
                      "CAT.SH <OUT.TXT >NUL\nECHO x > NOPE\\F\nECHO y | more\n"},
          {"c/CAT.SH", "#!/bin/sh\ncat\n"}},
         "one\r\ntwo \r\n",
         "Path not found\nPipes are not supported\n"},
        {"a lone CR ends a line, as DOS reads a batch",
         {{"c/T.BAT", "@ECHO OFF\rECHO a\nGOTO END\r\r\nECHO skipped\n:END\r\r\nECHO b\r"}},
         "a\nb\n"},
        {"ctrl-z ends the text",
         {{"c/T.BAT", "@ECHO OFF\nECHO a\n\x1A"
                      "ECHO b\n"}},
         "a\n"},
        {"a missing batch file", {}, "", "Batch file missing: NOPE\n", 1, {"NOPE"}},
        // The mends sysops ran into, each a case that failed before.
        {"programs get the DOS PATH mapped, then the native PATH trshell started with",
         {{"c/T.BAT", "@ECHO OFF\nSET PATH=C:\\BIN\nWHO.SH\n"},
          {"c/BIN/WHO.SH", "#!/bin/sh\nbasename /x/door; echo \"$PATH\" | sed \"s|$ROOT|R|\"\n"}},
         "door\nR/c/BIN:/usr/bin:/bin\n",
         "",
         0,
         {"T"},
         {{"ROOT", "@ROOT@"}}},
        {"a script without #! runs with /bin/sh",
         {{"c/T.BAT", "@ECHO OFF\nPLAIN.SH a b\n"},
          {"c/PLAIN.SH", "echo \"plain $# $1 $2\"\nexit 3\n"}},
         "plain 2 a b\n",
         "",
         3},
        {"an unknown drive",
         {{"c/T.BAT", "@ECHO OFF\nQ:\nECHO goes on\n"}},
         "goes on\n",
         "Invalid drive specification\n"},
        {"labels compare on their first eight characters",
         {{"c/T.BAT", "@ECHO OFF\nGOTO PROCESS_TWO\nECHO skipped\n:PROCESS_ONE\nECHO one\n"
                      ":PROCESS_TWO\nECHO two\n"}},
         "one\ntwo\n"},
        {"a UTF-8 byte-order mark at the start is skipped",
         {{"c/T.BAT", "\xEF\xBB\xBF@ECHO OFF\nECHO bom\n"}},
         "bom\n"},
        {"type shows a text file up to its Ctrl-Z",
         {{"c/T.BAT", "@ECHO OFF\nTYPE SUB\\NEWS.TXT\nTYPE NONE.TXT\nTYPE\nTYPE news.* > X\n"},
          {"c/SUB/NEWS.TXT", "line 1\r\nline \xB3 2\r\n\x1Ahidden"}},
         "line 1\r\nline \xB3 2\r\n",
         "File not found - NONE.TXT\nRequired parameter missing\nFile not found - news.*\n"},
        {"for runs its command for each item, wildcards matching files",
         {{"c/T.BAT",
           "@ECHO OFF\nFOR %%F IN (one,two;three) DO ECHO [%%F]\n"
           "FOR %%X IN (*.DAT NONE.*) DO TYPE %%X\n"
           "FOR %%X IN (a b) DO ECHO %%X> LAST.TXT\nTYPE LAST.TXT\n"
           "FOR %%X IN (a) ECHO x\nFOR %%X IN (1 2 3) DO IF NOT %%X==2 ECHO %%X\n"
           "FOR %%X IN (1 2) DO CALL SUB %%X\nFOR %%X IN (3 4) DO SUB %%X\nECHO never\n"},
          {"c/A.DAT", "a\r\n"},
          {"c/B.DAT", "b\r\n"},
          {"c/SUB.BAT", "ECHO sub %1\n"}},
         "[one]\n[two]\n[three]\na\r\nb\r\nb\r\n1\n3\nsub 1\nsub 2\nsub 3\n",
         "Syntax error\n"},
        {"the batch by a DOS path in another case, without .BAT",
         {{"c/NODE", "@ECHO OFF\nECHO node\n"}},
         "node\n",
         "",
         0,
         {"C:\\node"}},
    };
    return ALL;
}

// The parameter is true for the run with CR LF batch files and false for LF.
class BatchLanguage : public ::testing::TestWithParam<bool> {};

TEST_P(BatchLanguage, EachCommand) {
    const bool crlf = GetParam();
    // All cases run in one test and use EXPECT, so one failed comparison does not hide the cases
    // after it. A new directory for each keeps files written or deleted by one batch out of the
    // next.
    for (const Case& c : cases()) {
        TempDir dir;
        write_files(dir, c.files, crlf);
        // @D@ in an argument stands for drive D's host directory.
        std::vector<std::string> args = c.args;
        // The directory is new for each case, so its path can be filled in only now: "@D@/HOST.SH"
        // becomes the root followed by "/d/HOST.SH".
        for (std::string& a : args)
            if (a.starts_with("@D@")) a = dir.path() + "/d" + a.substr(3);
        // @ROOT@ in a variable stands for the scratch root.
        std::map<std::string, std::string> env = c.env;
        // Only a value that is exactly the marker is replaced. The PATH case uses it to let sed
        // shorten the root to R, which keeps the expected text independent of the directory's
        // name.
        for (auto& [k, v] : env)
            if (v == "@ROOT@") v = dir.path();
        const ShellRun run = testing::run_trshell(dir, args, env);
        EXPECT_EQ(lf(run.out), lf(c.out)) << c.name;
        EXPECT_EQ(lf(run.err), c.err) << c.name;
        EXPECT_EQ(run.code, c.code) << c.name;
    }
}

// The last argument names the two runs CrLf and Lf, so a failure tells which line ends broke.
INSTANTIATE_TEST_SUITE_P(LineEnds, BatchLanguage, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "CrLf" : "Lf"; });

} // namespace
} // namespace trevanti
