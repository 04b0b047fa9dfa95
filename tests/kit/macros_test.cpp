/*
 * Checks what macro words such as $NAME$, @USER@ and @X0E turn into when a text is expanded. The
 * tests build a kit, fill in its system record, user record, caller and message parameters as
 * needed, then expand a text and compare the result, in places also the colour and line count left
 * in the terminal state. They pin the limits that keep expansion finite as well: 128 characters a
 * value, 255 a text and twenty applications a call. Times come from the fixture's test clock,
 * which stands at 09:05.
 */
#include "kit/core/ansi_colours.h"
#include "kit/core/host_values.h"
#include "kit/terminal/macros.h"
#include "screen/local_screen.h"
#include "shared/mbf.h"
#include "tests/kit/kit_fixture.h"
#include "tests/support/memory_connection.h"

#include <limits>

namespace trevanti {
namespace {

using testing::KitFixture;

std::string sgr(std::string_view parameters) {
    return "\x1b[" + std::string(parameters) + "m";
}

std::string repeat(std::string_view s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// Stores a number in the user record in the MBF form the byte totals are kept in. The copy checks
// no bounds, so the offset plus the size of the number must lie within the record.
void set_mbf(kit::UserRecord& user, std::size_t offset, std::int32_t value) {
    const auto mbf = int_to_mbf_double(value);
    std::copy(mbf.begin(), mbf.end(), user.bytes.begin() + static_cast<std::ptrdiff_t>(offset));
}

// The fixture holds one kit at a time. The helpers below that call make_kit replace it, so a
// reference from an earlier call is dead afterwards; tests take one kit first and change it
// through that reference.
class MacroTest : public KitFixture {
  protected:
    kit::Kit& ansi() {
        kit::Kit& kit = make_kit();
        kit.caller.AnsiGraphics = true;
        return kit;
    }
    // Uses the kit made last, so changes a test made through its own reference are seen here. With
    // no kit yet, k() makes one.
    std::string expand(std::string_view text) { return kit::expand_macros(k(), text); }

    // A caller online at 2400 baud with every field a macro shows filled in.
    kit::Kit& caller_online() {
        kit::Kit& kit = make_kit();
        kit::PcboardSys& sys = kit.pcboard_sys;
        // The two speeds differ so that a mix-up shows: $B$ gives 38400 and $C$ gives 2400.
        sys.set_text(kit::sys::DTE_SPEED, "38400");
        sys.set_text(kit::sys::CONNECT_SPEED, "2400");
        // Minutes left and minutes allowed are separate words: $TIME$ and @TIMELEFT@ show 1,234,
        // while @TIMELIMIT@ shows 60.
        sys.set_word(kit::sys::MINUTES_LEFT, 1234);
        sys.set_word(kit::sys::ALLOWED, 60);
        sys.set_word(kit::sys::LOGON_MINUTE, 9 * 60 + 5); // logged on just now
        sys.set_word(kit::sys::KBYTES_ALLOWED, 2048);
        kit::UserRecord& user = kit.user;
        user.set_text(kit::usr::CITY, "SPRINGFIELD, IL");
        user.set_text(kit::usr::DATA_PHONE, "217-555-0100");
        user.set_text(kit::usr::VOICE_PHONE, "217-555-0199");
        user.set_text(kit::usr::LAST_DATE, "910218");
        user.set_text(kit::usr::LAST_TIME, "21:47");
        user.set_text(kit::usr::EXPIRY, "921231");
        user.set_word(kit::usr::TIMES_ON, 4321);
        user.set_word(kit::usr::UPLOADS, 12);
        user.set_word(kit::usr::DOWNLOADS, 0xFFFF); // a signed count: -1
        user.bytes[kit::usr::SHOWN_CONFERENCE] = 3;
        // Byte totals are held in bytes but shown in kilobytes. With 2048 allowed and 512 used
        // today, @BYTESLEFT@ comes to 1,536k.
        set_mbf(user, kit::usr::BYTES_TODAY, 512 * 1024);
        set_mbf(user, kit::usr::TOTAL_DOWN, 2048 * 1024);
        // The product is 1,264,196,608, which still fits the 32-bit parameter of set_mbf; a total
        // much above 2,000,000 kilobytes would not.
        set_mbf(user, kit::usr::TOTAL_UP, 1234567 * 1024);
        kit.caller.FullName = "MARY JONES";
        kit.caller.FirstName = "MARY";
        kit.caller.Security = 110;
        kit.caller.SystemDir = "C:\\PCB";
        kit.caller.StartDir = "C:\\TREV";
        kit.caller.ComPort = 2;
        kit.caller.scratch_name = "7.TRV";
        kit.caller.mail_name = "7.TRV";
        kit.caller.res_name = "\\$DOOR.RES";
        // The trailing blanks are part of the case: $SYSOP$, $NODE$ and @BOARDNAME@ must come out
        // without them.
        kit::savestr(kit, kit.board.sysop_name, "JOHN SYSOP   ");
        kit::savestr(kit, kit.board.node_number, "4  ");
        kit::savestr(kit, kit.board.board_name, "THE BOARD ");
        kit.board.event_time = "03:30";
        kit.params.text2 = "two";
        kit.params.text3 = "three";
        kit.params.text4 = "four";
        kit.params.word5 = 12345;
        kit.params.word6 = 7;
        kit.params.long7 = -1234567;
        kit.params.single8 = {0, 0x80, 0x3B, 0x8B}; // 1500
        return kit;
    }
};

TEST_F(MacroTest, ValuesFromTheCallersData) {
    kit::Kit& kit = caller_online();
    const struct {
        const char* text;
        const char* value;
    } cases[] = {
        {"$2$", "two"},
        {"$3$", "three"},
        {"$4$", "four"},
        {"$5W$", "12,345"},
        {"$6W$", "7"},
        {"$7L$", "-1,234,567"},
        {"$8S$", "1,500"},
        {"$C$", "2400"},
        {"$B$", "38400"},
        {"$N$", "0"}, // no port open
        {"$R$", "\\$DOOR.RES"},
        {"$@$", "@C:\\PCB\\$DOOR.NAM"},
        {"$FIRST$", "MARY"},
        {"@FIRST@", "MARY"},
        {"$SCRATCH$", "7.TRV"},
        {"$MAIL$", "7.TRV"},
        {"$SYSOP$", "JOHN SYSOP"},
        {"$NAME$", "MARY JONES"},
        {"@USER@", "MARY JONES"},
        {"$CONF$", "3"},
        {"$TIME$", "1,234"},
        {"@TIMELEFT@", "1,234"},
        {"$NODE$", "4"},
        {"$CONFNUM$", "0"},
        {"@BOARDNAME@", "THE BOARD"},
        {"@BYTELIMIT@", "2,048k"},
        {"@BYTESLEFT@", "1,536k"},
        {"@CITY@", "SPRINGFIELD, IL"},
        {"@DATAPHONE@", "217-555-0100"},
        {"@HOMEPHONE@", "217-555-0199"},
        {"@DAYBYTES@", "512k"},
        {"@DLBYTES@", "2,048k"},
        {"@UPBYTES@", "1,234,567k"},
        {"@DLFILES@", "-1"},
        {"@UPFILES@", "12"},
        {"@EXPDATE@", "12-31-92"},
        {"@LASTDATEON@", "02-18-91"},
        {"@LASTTIMEON@", "21:47"},
        {"@INCONF@", ""},
        {"@NUMCALLS@", "-1"},
        {"@NUMTIMESON@", "4,321"},
        {"@SECURITY@", "110"},
        {"@SYSDATE@", "12-22-26"},
        {"@SYSTIME@", "09:05"},
        {"@TIMELIMIT@", "60"},
        {"@TIMEUSED@", "0"}, // no time accounting connected
        {"$LASTMSGNO$", "0"},
        {"$MSGCOUNT$", "0"},
        {"$YES$", "YES"},
        {"$NO$", "NO"},
        {"@EVENT@", "03:30"},
        {"$PLAY$", "C:\\TREV"},
        {"[$DISP-X$]", "[$DISP-X$]"},
        {"$UNKNOWN$ @NOPE@ $ @", "$UNKNOWN$ @NOPE@ $ @"},
    };
    // One kit serves the whole table, so no case may leave state behind that alters a later one.
    // Words that are not known macros must come back exactly as typed.
    for (const auto& c : cases) EXPECT_EQ(kit::expand_macros(kit, c.text), c.value) << c.text;
}

TEST_F(MacroTest, ValuesThatDependOnTheCall) {
    kit::Kit& kit = caller_online();
    testing::MemoryConnection line;
    kit.port = &line;
    // The same caller gave 0 without a port; once a port is open the number is ComPort.
    EXPECT_EQ(expand("$N$"), "2");
    // Minute 5 of the day against 09:05, which is minute 545, makes 540 minutes used.
    kit.pcboard_sys.set_word(kit::sys::LOGON_MINUTE, 5); // the clock says 09:05
    EXPECT_EQ(expand("@TIMEUSED@"), "540");
    // 32767 stands for no limit, so both words give a text in place of a number.
    kit.pcboard_sys.set_word(kit::sys::KBYTES_ALLOWED, 32767);
    EXPECT_EQ(expand("@BYTELIMIT@ @BYTESLEFT@"), "Unlimited Unlimited");
    // The word is read as signed: the limit is shown as -5k, but what is left stops at 0.
    kit.pcboard_sys.set_word(kit::sys::KBYTES_ALLOWED, static_cast<std::uint16_t>(-5));
    EXPECT_EQ(expand("@BYTELIMIT@ @BYTESLEFT@"), "-5k 0k");
}

// Kilobytes left are the allowance plus the extra, less today's bytes rounded up to whole
// kilobytes, held within 0 to 65535. In the second case 512 * 1024 + 1023 bytes count as 513, so
// 2048 + 100 - 513 gives 1635. A negative byte count adds to the result, which then stops at
// 65535.
TEST_F(MacroTest, KbytesLeft) {
    const struct {
        std::int16_t allowed;
        std::uint16_t extra;
        std::int32_t bytes_today;
        std::uint16_t left;
    } cases[] = {
        {2048, 0, 512 * 1024, 1536},
        {2048, 100, 512 * 1024 + 1023, 1635}, // a kilobyte begun is used up
        {2048, 0, 2048 * 1024 + 1, 0},
        {100, 0, 5000 * 1024, 0},
        {32767, 10, 99999999, 32777}, // unlimited: today's bytes do not count
        {32000, 65535, 0, 65535},
        {2048, 0, std::numeric_limits<std::int32_t>::min(), 65535},
        {-100, 0, 0, 0},
    };
    for (const auto& c : cases) {
        kit::Kit& kit = make_kit();
        kit.pcboard_sys.set_word(kit::sys::KBYTES_ALLOWED, static_cast<std::uint16_t>(c.allowed));
        kit.user.set_word(kit::usr::EXTRA_KBYTES, c.extra);
        set_mbf(kit.user, kit::usr::BYTES_TODAY, c.bytes_today);
        EXPECT_EQ(kit::kbytes_left(kit), c.left) << c.allowed << " " << c.bytes_today;
    }
}

TEST_F(MacroTest, ColourWordsWithAndWithoutAnsi) {
    kit::Kit& kit = ansi();
    EXPECT_EQ(expand("$RED$Hi"), sgr("1;31") + "Hi");
    EXPECT_EQ(kit.term.current_colour, sgr("1;31"));
    // Gray is the plain reset, with no colour number after it.
    EXPECT_EQ(expand("$GRAY$"), sgr("0"));
    EXPECT_EQ(expand("$GREEN$$YELLOW$$BLUE$$MAGENTA$$CYAN$$WHITE$"),
              sgr("1;32") + sgr("1;33") + sgr("1;34") + sgr("1;35") + sgr("1;36") + sgr("1;37"));
    kit::set_default_colour(kit, "1", "37");
    EXPECT_EQ(expand("$DEFAULT$x"), sgr("0;1;37") + "x");

    kit.caller.AnsiGraphics = false;
    EXPECT_EQ(expand("$RED$Hi"), "Hi");
    // With colour off the word is taken out, and no colour is left remembered either.
    EXPECT_EQ(kit.term.current_colour, "");
    // Screen control goes out whether or not the caller takes colour.
    EXPECT_EQ(expand("@CLS@a$CLREOL$"), "\x1b[2J\fa\x1b[K");
}

// After @X come two hex digits, background then foreground. 0E gives bold and yellow; in 1F the
// white foreground adds no number, so only bold and the blue background follow the reset. Two
// characters that are no hex digits are swallowed with the code, as is a code cut short by the end
// of the text.
TEST_F(MacroTest, PcboardCodesInText) {
    kit::Kit& kit = ansi();
    const struct {
        const char* text;
        std::string expanded;
    } cases[] = {
        {"@X0EHi", sgr("0;1;33") + "Hi"},
        {"a@Xzzb", "ab"},
        {"end@X4", "end"},
        {"@X", ""},
        {"@X1F@X1F@X07", sgr("0;1;44") + sgr("0;1;44") + sgr("0")},
        {"@@X07X0E", "@" + sgr("0") + "X0E"},
        {"x@X00y", "xy"},
    };
    for (const auto& c : cases) EXPECT_EQ(expand(c.text), c.expanded) << c.text;

    // @X00 saves the attribute on the screen and sends nothing; @XFF brings it back. Here 4F
    // returns as bold on red, although @X07 came in between.
    kit.os.console.screen().set_attribute(0x4F);
    EXPECT_EQ(expand("@X00saved@X07 back@XFF"), "saved" + sgr("0") + " back" + sgr("0;1;41"));

    // Without colour the code taken out joins the text around it into another code.
    kit.caller.AnsiGraphics = false;
    // Taking out @X07 leaves @X0E!, which is a code again and goes too. With colour on, the
    // sequence put in its place kept the two halves apart.
    EXPECT_EQ(expand("@@X07X0E!"), "!");
    EXPECT_EQ(expand("@X0EHi@X4"), "Hi");
}

// One application replaces ten occurrences, so the eleventh needs a second one and thirty need
// three. Both results stay under 255 characters, so nothing is cut.
TEST_F(MacroTest, ElevenOccurrencesAreAllReplaced) {
    make_kit();
    EXPECT_EQ(expand(repeat("$YES$", 11)), repeat("YES", 11));
    EXPECT_EQ(expand(repeat("$YES$-", 30)), repeat("YES-", 30));
}

TEST_F(MacroTest, ANameHoldingItsOwnMacroStopsAfterTwentyApplications) {
    kit::Kit& kit = make_kit();
    kit.caller.FullName = "$NAME$x";
    // Ten replacements per application, nineteen restarts: twenty applications.
    EXPECT_EQ(expand("$NAME$"), "$NAME$" + std::string(200, 'x'));
    // Each replacement now adds a whole name, so the text runs into the 255 limit: 42 names make
    // 252 characters, and three more of the next one fit.
    kit.caller.FullName = "$NAME$$NAME$";
    const std::string grown = expand("$NAME$");
    EXPECT_EQ(grown.size(), 255u);
    EXPECT_EQ(grown, repeat("$NAME$", 43).substr(0, 255));
}

TEST_F(MacroTest, RestartsAreShared) {
    // After twenty applications no entry is rescanned: a later entry's value keeps the
    // earlier macro as typed.
    kit::Kit& kit = make_kit();
    kit.caller.FullName = "$NAME$x";
    kit.caller.StartDir = "$YES$";
    EXPECT_EQ(expand("$NAME$$PLAY$"), "$NAME$" + std::string(200, 'x') + "$YES$");
    // The allowance belongs to one call. Here it is fresh, so the $YES$ that $PLAY$ brings in is
    // scanned and replaced.
    EXPECT_EQ(expand("$PLAY$"), "YES");
}

TEST_F(MacroTest, MessageParametersGoInLast) {
    kit::Kit& kit = caller_online();
    kit.params.text3 = "@USER@";
    // The parameter's text goes in after the caller macros are done, so a macro name inside it is
    // shown, not expanded.
    EXPECT_EQ(expand("$3$ said $NAME$"), "@USER@ said MARY JONES");
    kit.params.text2 = "$3$";
    kit.params.text3 = "ok";
    EXPECT_EQ(expand("$2$"), "ok"); // an earlier text may name a later one
    kit.params.text3 = "$2$";
    // The reverse of the case before: $2$ has had its turn by the time $3$ goes in.
    EXPECT_EQ(expand("$3$"), "$2$");
    kit.params.word5 = 100;
    kit.params.text4 = "$5W$";
    EXPECT_EQ(expand("$4$"), "$5W$");
}

TEST_F(MacroTest, ValuesAreCutTo128AndTheTextTo255) {
    kit::Kit& kit = caller_online();
    kit::savestr(kit, kit.board.sysop_name, std::string(200, 'S'));
    EXPECT_EQ(expand("[$SYSOP$]"), "[" + std::string(128, 'S') + "]");
    // Each replacement cuts the text, so the last occurrences fall off the end.
    EXPECT_EQ(expand(repeat("@USER@", 42)), repeat("MARY JONES", 25) + "@USER");
    // The text is cut before the scan, so a macro beyond character 255 is never seen.
    EXPECT_EQ(expand(std::string(300, 'a') + "$YES$"), std::string(255, 'a'));
    EXPECT_EQ(expand(std::string(300, 'a')), std::string(255, 'a'));
}

TEST_F(MacroTest, ScreenControlWords) {
    kit::Kit& kit = make_kit();
    kit.term.line_count = kit::LineCount::counted(17);
    // Only the first occurrence leaves the clear sequence; later ones are just taken out. The line
    // count of 17 goes back to the start of a page.
    EXPECT_EQ(expand("@CLS@top@CLS@"), "\x1b[2J\ftop");
    EXPECT_EQ(kit.term.line_count, kit::PAGE_START);
    EXPECT_EQ(expand("a$CLREOL$b$CLREOL$"), "a\x1b[Kb");
    EXPECT_EQ(expand("list$NONSTOP$ing$NONSTOP$"), "listing");
    EXPECT_EQ(kit.term.line_count, kit::NON_STOP);
    // Removing one occurrence can join the text around it into another.
    EXPECT_EQ(expand("@CLS@@CL@CLS@S@x"), "\x1b[2J\fx");
}

TEST_F(MacroTest, MoreMacroPausesBeforeTheTextIsShown) {
    kit::Kit& kit = make_kit();
    testing::MemoryConnection line;
    kit.caller.LocalLogin = false;
    kit.port = &line;
    // The pause happens inside the expansion, so the key must be waiting before the call. One
    // Enter has to do for both occurrences.
    line.type("\r");
    EXPECT_EQ(expand("one@MORE@two@MORE@"), "onetwo");
    EXPECT_NE(line.sent().find("Press (Enter) to continue:"), std::string::npos);
    EXPECT_EQ(line.sent().find("one"), std::string::npos);
    EXPECT_FALSE(line.has_byte()); // the Enter was taken, once
}

// The answer is three characters wide, NO and a blank. A missing number, or a text that ends after
// the dash, counts as conference 0. For a conference that does not exist, the number and closing
// sign are dropped and the name stays.
TEST_F(MacroTest, ConferenceMembership) {
    make_kit();
    const struct {
        const char* text;
        const char* expanded;
    } cases[] = {
        // Only conference 0 exists, and nothing says the caller belongs to it.
        {"$IFMEMBER-0$", "NO "},
        {"[$IFMEMBER-$]", "[NO ]"},
        {"$IFMEMBER-000$x", "NO x"},
        {"$IFMEMBER-2$", "$IFMEMBER-"},
        {"$IFMEMBER-2$ then", "$IFMEMBER- then"},
        {"$IFMEMBER-12$$IFMEMBER-0$", "$IFMEMBER-NO "},
        {"$IFMEMBER-0$$IFMEMBER-0$", "NO NO "},
        {"$IFMEMBER-99999999999999999999999$", "$IFMEMBER-"},
        {"$IFMEMBER-", "NO "},
    };
    for (const auto& c : cases) EXPECT_EQ(expand(c.text), c.expanded) << c.text;
}

TEST_F(MacroTest, AKeptMembershipTestSurvivesALaterRestart) {
    kit::Kit& kit = ansi();
    // The @X code after it makes the scan start over; the kept name must not then be read
    // as conference 0 and eat the blank.
    EXPECT_EQ(expand("$IFMEMBER-2$ @X0Ex"), "$IFMEMBER- " + sgr("0;1;33") + "x");
    // The name brings in a new membership test. It must be answered while the kept one before it
    // stays as it is.
    kit.caller.FullName = "$IFMEMBER-0$";
    EXPECT_EQ(expand("$IFMEMBER-5$ $NAME$"), "$IFMEMBER- NO ");
}

// A text is kept as typed only when three things hold together: capture is on, the language is not
// blank, and the brace is the very first character. The other cases each drop one of them and
// expand as usual.
TEST_F(MacroTest, CaptureOfALanguageVariantKeepsBraceTexts) {
    kit::Kit& kit = make_kit();
    const struct {
        bool capture;
        const char* language;
        const char* text;
        const char* expanded;
    } cases[] = {
        {true, "SPA ", "{$YES$", "{$YES$"},
        {true, "    ", "{$YES$", "{YES"},
        {false, "SPA ", "{$YES$", "{YES"},
        {true, "SPA ", " {$YES$", " {YES"},
    };
    for (const auto& c : cases) {
        kit.caller.capture_on = c.capture;
        kit.pcboard_sys.set_text(kit::sys::LANGUAGE, c.language);
        EXPECT_EQ(expand(c.text), c.expanded) << c.capture << c.language << c.text;
    }
}

// Goes in through the kit's own expand, and must find caller words, board words and message
// parameters alike.
TEST_F(MacroTest, KitMessagesUseTheFullExpansion) {
    kit::Kit& kit = caller_online();
    kit.params.text3 = "C:\\PCB\\USERS";
    EXPECT_EQ(kit.expand("@USER@ on $NODE$: $3$"), "MARY JONES on 4: C:\\PCB\\USERS");
}

} // namespace
} // namespace trevanti
