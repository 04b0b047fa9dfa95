/*
 * Checks who may download a file according to a security list. check_file_access looks for the
 * first record whose directory and pattern fit the file, then compares the caller's level and,
 * where the record calls for it, asks for a password through ask_access_password. A file that no
 * record fits is free for everybody. Refusals go to the caller's line and to the caller log, so
 * the tests read both. The MemoryConnection belongs to the fixture and is shared by the kits of a
 * test, which is why loops clear its output before each pass.
 */
#include "kit/caller/file_security.h"
#include "kit/core/call_log.h"
#include "tests/kit/kit_fixture.h"
#include "tests/support/memory_connection.h"

#include <gmock/gmock.h>

#include <unistd.h>

namespace trevanti {
namespace {

using ::testing::HasSubstr;
using testing::KitFixture;
using ::testing::Not;

constexpr char LIST[] = "C:\\PCB\\FSEC";
constexpr char PROMPT[] = "Enter password for (SECRET.TXT) access: ";

class FileSecurityTest : public KitFixture {
  protected:
    FileSecurityTest() {
        // An empty directory field fits files anywhere, and an empty pattern fits every file in
        // its directory. A directory may be written with or without the closing backslash. The odd
        // levels are there to test the number check: 40000 is valid but above what the signed
        // 16-bit level of a caller can reach, 70000 is too large, "1O" ends in a letter, and " 7 "
        // counts as 7.
        dir.write("PCB/FSEC", "# directory, pattern, level, password\r\n"
                              "\\UTIL\\,*.ZIP,50,\r\n"
                              ",SECRET.TXT,10,OpenUp\r\n"
                              "\\FREE,*.*,200,FREEFILE\r\n"
                              "\\TIME,,200,NOTIME\r\n"
                              "\\GAMES,,30,\r\n"
                              "\\VAULT,*.*,40000,\r\n"
                              "\\ODD,*.*,70000,\r\n"
                              "\\WORD,*.*,ten,\r\n"
                              "\\MIX,*.*,1O,\r\n"
                              "\\OPEN,*.*, 7 ,\r\n");
    }
    // A caller online with the given level; the caller log is the host's real one.
    kit::Kit& caller(std::int16_t security, bool expert = true) {
        kit::Kit& kit = make_kit();
        kit.caller.LocalLogin = false;
        kit.caller.Security = security;
        kit.caller.caller_log_name = "C:\\PCB\\CALLER";
        // Experts are the default because a refusal makes other callers press Enter, which would
        // need typed input in every test.
        kit.user.bytes[kit::usr::EXPERT] = expert ? 'Y' : 'N';
        kit.user.bytes[kit::usr::PAGE_LENGTH] = 23;
        kit.port = &line;
        return kit;
    }
    std::string caller_log() { return dir.exists("PCB/CALLER") ? dir.read("PCB/CALLER") : ""; }

    testing::MemoryConnection line;
};

TEST_F(FileSecurityTest, FirstFittingRecordDecides) {
    struct Case {
        std::int16_t security;
        std::string file;
        bool allowed;
        std::string refusal; // shown and logged; empty: nothing is
    };
    // A refusal names the record's pattern, such as *.ZIP, but the file itself where the pattern
    // is *.* or empty. The directory is compared together with its drive, so "C:\UTIL\" does not
    // fit "\UTIL\". FREEFILE and NOTIME in the password field lead to no password prompt.
    const Case cases[] = {
        {40, "\\UTIL\\A.ZIP", false, "Insufficient Download Security for (*.ZIP)"},
        {50, "\\UTIL\\A.ZIP", true, ""},
        {0, "C:\\UTIL\\A.ZIP", true, ""}, // another directory: the record does not apply
        {0, "\\DOCS\\A.ZIP", true, ""},
        {0, "\\UTIL\\A.ARC", true, ""},
        {5, "\\DOCS\\SECRET.TXT", false, "Insufficient Download Security for (SECRET.TXT)"},
        {199, "\\FREE\\X.TXT", false, "Insufficient Download Security for (X.TXT)"},
        {200, "\\FREE\\X.TXT", true, ""},
        {250, "\\TIME\\ANY.DOC", true, ""},
        {29, "\\GAMES\\ANY.EXE", false, "Insufficient Download Security for (ANY.EXE)"},
        {30, "\\GAMES\\ANY.EXE", true, ""},
        {255, "\\VAULT\\GOLD.ZIP", false, "Insufficient Download Security for (GOLD.ZIP)"},
        // A level that is no number of 0 to 65535 lets nobody in.
        {32767, "\\ODD\\A.ZIP", false, "Insufficient Download Security for (A.ZIP)"},
        {32767, "\\WORD\\A.ZIP", false, "Insufficient Download Security for (A.ZIP)"},
        {32767, "\\MIX\\A.ZIP", false, "Insufficient Download Security for (A.ZIP)"},
        {7, "\\OPEN\\A.ZIP", true, ""},
        {6, "\\OPEN\\A.ZIP", false, "Insufficient Download Security for (A.ZIP)"},
    };
    for (const Case& c : cases) {
        kit::Kit& kit = caller(c.security);
        line.clear_sent();
        dir.write("PCB/CALLER", "");
        EXPECT_EQ(kit::check_file_access(kit, c.file, LIST), c.allowed) << c.file;
        EXPECT_THAT(line.sent(), Not(HasSubstr("Enter password")));
        if (c.refusal.empty()) {
            EXPECT_EQ(line.sent(), "") << c.file;
            EXPECT_EQ(caller_log(), "") << c.file;
        } else {
            EXPECT_THAT(line.sent(), HasSubstr(c.refusal + "\r\n"));
            // A log line is indented by 6 blanks and filled up to 62 characters. The refusal for
            // (A.ZIP) has 42 characters, so 14 blanks follow it.
            EXPECT_EQ(caller_log(),
                      ("      " + c.refusal + std::string(62, ' ')).substr(0, 62) + "\r\n");
        }
        EXPECT_EQ(kit.readbas.buffer, nullptr) << c.file; // the list is closed again
    }
}

TEST_F(FileSecurityTest, PasswordIsAskedWhereverTheFileLies) {
    for (std::string file : {"\\DOCS\\SECRET.TXT", "C:\\ANY\\WHERE\\secret.txt", "SECRET.TXT"}) {
        kit::Kit& kit = caller(10);
        line.clear_sent();
        // The list says "OpenUp", so this also shows that the password is compared without regard
        // to case.
        line.type("openup\r");
        EXPECT_TRUE(kit::check_file_access(kit, file, LIST)) << file;
        EXPECT_THAT(line.sent(), HasSubstr(PROMPT));
        // Leaving off the first letter also catches an echo that begins with a capital.
        EXPECT_THAT(line.sent(), Not(HasSubstr("penup"))) << "the password was echoed";
        EXPECT_THAT(line.sent(), Not(HasSubstr("PENUP")));
    }
}

TEST_F(FileSecurityTest, WrongPasswordNamesTheFileButNeverWhatWasTyped) {
    kit::Kit& kit = caller(10);
    line.type("guess123\r");
    EXPECT_FALSE(kit::check_file_access(kit, "\\DOCS\\SECRET.TXT", LIST));
    EXPECT_THAT(line.sent(), HasSubstr("Incorrect password for (SECRET.TXT)!"));
    const std::string log = caller_log();
    EXPECT_THAT(log, HasSubstr("      Incorrect password for (SECRET.TXT)!"));
    // The typed word must not appear on the caller's screen, the sysop's console or in the log, in
    // either case.
    for (const std::string& seen : {line.sent(), console.written(), log}) {
        EXPECT_THAT(seen, Not(HasSubstr("guess")));
        EXPECT_THAT(seen, Not(HasSubstr("GUESS")));
    }
}

TEST_F(FileSecurityTest, EmptyAnswerOrLostCallRefusesWithoutAMessage) {
    for (bool hang_up : {false, true}) {
        kit::Kit& kit = caller(10);
        line.clear_sent();
        dir.write("PCB/CALLER", "");
        if (hang_up)
            line.drop_carrier();
        else
            line.type("\r");
        EXPECT_FALSE(kit::check_file_access(kit, "\\DOCS\\SECRET.TXT", LIST));
        EXPECT_THAT(line.sent(), Not(HasSubstr("Incorrect")));
        EXPECT_THAT(caller_log(), Not(HasSubstr("Incorrect")));
        // Both passes refuse access, and this flag is what tells a lost call from an empty answer.
        EXPECT_EQ(kit.caller.CallEnded, hang_up);
        // The next pass uses the same line, so the carrier must be back.
        line.raise_carrier();
    }
}

TEST_F(FileSecurityTest, RefusalPausesUnlessTheCallerIsAnExpert) {
    for (bool expert : {false, true}) {
        kit::Kit& kit = caller(40, expert);
        // The pause depends on lines having been shown since the last one, so the counter is put
        // where a real prompt would have left it.
        kit.term.line_count = kit::PAGE_START; // as after the prompt that asked for the file
        line.clear_sent();
        // Answers the pause of the caller who is no expert; without it the prompt would have
        // nothing to read.
        line.type("\r");
        EXPECT_FALSE(kit::check_file_access(kit, "\\UTIL\\A.ZIP", LIST));
        if (expert)
            EXPECT_THAT(line.sent(), Not(HasSubstr("Press (Enter) to continue:")));
        else
            EXPECT_THAT(line.sent(), HasSubstr("Press (Enter) to continue:"));
    }
}

TEST_F(FileSecurityTest, PasswordIsAskedOnlyOnceTheLevelIsReached) {
    kit::Kit& kit = caller(9);
    line.type("openup\r");
    // At level 9 the call is refused before any prompt, so the typed password stays unread and
    // serves the next call, made at level 10. The last call has an empty password and succeeds on
    // the level alone.
    EXPECT_FALSE(kit::ask_access_password(kit, "SECRET.TXT", 10, "OPENUP", "Refused for"));
    EXPECT_THAT(line.sent(), HasSubstr("Refused for (SECRET.TXT)"));
    EXPECT_THAT(line.sent(), Not(HasSubstr(PROMPT)));
    kit.caller.Security = 10;
    EXPECT_TRUE(kit::ask_access_password(kit, "SECRET.TXT", 10, "OPENUP", "Refused for"));
    EXPECT_TRUE(kit::ask_access_password(kit, "OPEN.TXT", 10, "", "Refused for"));
}

TEST_F(FileSecurityTest, MissingListIsFatal) {
    kit::Kit& kit = caller(255);
    console.mirror = true;
    // Even level 255 doesn't help: with no list to check against, the program stops instead of
    // letting the caller through. An empty list name is treated the same way.
    for (std::string list : {"C:\\PCB\\NOLIST", ""})
        EXPECT_EXIT(
            {
                if (chdir(dir.path().c_str()) != 0) std::abort();
                kit::check_file_access(kit, "\\UTIL\\A.ZIP", list);
            },
            ::testing::ExitedWithCode(99), HasSubstr("Error: [701] Can't open: " + list + "\r\n"));
}

} // namespace
} // namespace trevanti
