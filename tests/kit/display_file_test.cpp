/*
 * Writes small files into the fixture's directory, displays them to a caller on an in-memory
 * connection and compares the bytes that arrive. A test gets its kit from online(), sets the
 * caller's state, queues any answers or key presses, and only then calls display_file, show_file
 * or display_request, because these run to their end before returning. The connection, console,
 * clock and file system outlive a kit, so loops over cases clear what earlier cases left there.
 * Colour, page count and macro state belong to the kit and start afresh with a new one.
 */
#include "kit/caller/caller_steps.h"
#include "kit/core/memory.h"
#include "kit/terminal/display_file.h"
#include "kit/terminal/output.h"
#include "kit/terminal/terminal_steps.h"
#include "tests/kit/kit_fixture.h"
#include "tests/kit/scripted_console.h"
#include "tests/support/memory_connection.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace trevanti {
namespace {

using ::testing::HasSubstr;
using testing::KitFixture;
using ::testing::Not;
using testing::ScriptedConsole;

// The caller's side: every write arrives as one piece.
class PieceConnection : public testing::MemoryConnection {
  public:
    // The base class keeps one continuous stream, which cannot show where one write stopped and
    // the next began. Building a std::string here copies the bytes, so a piece stays valid after
    // the sender reuses its buffer.
    void send(std::string_view bytes) override {
        MemoryConnection::send(bytes);
        pieces.emplace_back(bytes);
    }
    std::vector<std::string> pieces;
};

// Keeps one kit at a time for a remote caller, beside the connection and console that the kit is
// wired to.
class DisplayFileTest : public KitFixture {
  protected:
    // A caller of level 20 online through the test connection, 23 lines to a page.
    kit::Kit& online(std::int16_t security = 20) {
        // Assigning destroys the kit of the previous call, so a reference returned earlier must
        // not be used afterwards. The platform objects passed in are the fixture's own, and faults
        // or counters set on them carry over to the new kit.
        owned_kit = std::make_unique<kit::Kit>(kit::KitPlatform{files, clock, env, keyboard});
        kit::connect_terminal(*owned_kit);
        kit::connect_caller(*owned_kit);
        kit::Kit& kit = *owned_kit;
        // The call must not count as a local login, and the port must point at the test
        // connection, for text to be captured in line.
        kit.caller.LocalLogin = false;
        kit.port = &line;
        kit.caller.Security = security;
        kit.caller.FirstName = "MARY";
        // This path is the file CALLER in the test directory, which caller_log() reads back.
        kit.caller.caller_log_name = "C:\\CALLER";
        kit.user.bytes[kit::usr::PAGE_LENGTH] = 23;
        return kit;
    }
    // A log that was never created reads as empty, so a test can expect "no entry" without
    // creating the file first.
    std::string caller_log() { return dir.exists("CALLER") ? dir.read("CALLER") : ""; }
    // Builds a log line of exactly 62 characters plus the line end: six blanks, the text, then
    // blanks as filler. A text of 35 characters gets 21 blanks after it, and one longer than 56 is
    // cut.
    static std::string log_entry(std::string_view text) {
        return ("      " + std::string(text) + std::string(62, ' ')).substr(0, 62) + "\r\n";
    }
    void remove(std::string_view name) { std::filesystem::remove(dir.file(name)); }
    // The cases spell names with backslashes, while the test directory is addressed with forward
    // slashes: GEN\020OFF.TXT becomes GEN/020OFF.TXT.
    static std::string host_name(std::string name) {
        std::replace(name.begin(), name.end(), '\\', '/');
        return name;
    }

    ScriptedConsole keyboard;
    PieceConnection line;
    // Declared after the console and the connection, so it is destroyed before them and the kit
    // never outlives what it points to.
    std::unique_ptr<kit::Kit> owned_kit;
};

// Compares the whole output for exact equality, so a stray colour reset or an extra line end fails
// a case as surely as missing text.
TEST_F(DisplayFileTest, WhatTheCallerGetsOfAFile) {
    struct Case {
        const char* what;
        std::string file;
        std::uint8_t mode;
        bool ansi;
        std::string sent;
    };
    // With colour on, a reset (ESC[0m) comes before the text. The code @X1F then becomes
    // ESC[0;1;44m: background 1 gives 44 and foreground F gives the bold 1. A $NOMACS$ line
    // vanishes except for its line end, which is why blank lines appear in the expected text. In
    // mode 2 a semicolon at the start of a line turns into a blank, while one at the end of a line
    // stays.
    const Case cases[] = {
        {"last line without a line end", "one\r\ntwo\r\nthree", 1, false, "one\r\ntwo\r\nthree"},
        {"bare line feeds", "one\ntwo\n", 1, false, "one\r\ntwo\r\n"},
        {"carriage returns dropped", "o\rne\r\r\n", 1, false, "one\r\n"},
        {"ctrl-z ends the display", "one\r\ntw\x1Ao\r\nthree\r\n", 1, false, "one\r\ntw"},
        {"macros", "Hello $FIRST$\r\n", 1, false, "Hello MARY\r\n"},
        {"$NOMACS$ switches macros off and on",
         "$FIRST$\r\n$NOMACS$\r\n$FIRST$ @FIRST@\r\n$NOMACS$\r\n$FIRST$\r\n", 1, false,
         "MARY\r\n\r\n$FIRST$ @FIRST@\r\n\r\nMARY\r\n"},
        {"@X1F with macros off", "$NOMACS$\r\nA@X1FB $FIRST$\r\n", 1, true,
         "\x1b[0m\r\nA\x1b[0;1;44mB $FIRST$\r\n"},
        {"@X code without colour", "A@X1FB\r\n", 1, false, "AB\r\n"},
        {"@X code broken by a line end", "$NOMACS$\r\nA@X\r\n1FB\r\n", 1, true,
         "\x1b[0m\r\nA@X\r\n1FB\r\n"},
        {"broken @X code left to the macros", "A@X\r\n1FB\r\n", 1, true, "\x1b[0mA\r\n1FB\r\n"},
        {"commented mode", ";note for $FIRST$\r\nplain;\r\n", 2, false,
         " note for MARY\r\nplain;\r\n"},
        {"commented mode always expands", "$NOMACS$\r\n$FIRST$\r\n", 2, false,
         "$NOMACS$\r\nMARY\r\n"},
        {"a semicolon line in mode 1", ";note\r\n", 1, false, ";note\r\n"},
        {"empty file", "", 1, false, ""},
    };
    for (const Case& c : cases) {
        // A kit per case keeps a macro switch left off by one file, as in the @X1F case, from
        // reaching the next.
        kit::Kit& kit = online();
        kit.caller.AnsiGraphics = c.ansi;
        dir.write("SCREEN", c.file);
        line.clear_sent();
        // display_file takes the name as it stands and the mode as an argument. The tests of name
        // variants go through resolve_display_name and show_file instead.
        kit::display_file(kit, "C:\\SCREEN", c.mode);
        EXPECT_EQ(line.sent(), c.sent) << c.what;
    }
}

// A line is sent early once it grows long: at the first blank after 80 characters, or after 201
// characters if no blank comes. The line end travels as a piece of its own.
TEST_F(DisplayFileTest, LongLinesArriveInPieces) {
    struct Case {
        const char* what;
        std::string file;
        std::vector<std::string> pieces;
    };
    const std::string x300(300, 'x');
    const std::string a85(85, 'a');
    // With 85 letters and then a blank, the first piece is 86 characters long and "tail end"
    // follows separately. With 79 letters the blank is character 80, one too early, so all 82
    // characters stay together. A colour code after 81 letters also ends the piece, though without
    // colour the code itself sends nothing.
    const Case cases[] = {
        {"no blanks: cut after 201", x300, {std::string(201, 'x'), std::string(99, 'x')}},
        {"no blanks, line end",
         x300 + "\r\n",
         {std::string(201, 'x'), std::string(99, 'x'), "\r\n"}},
        {"first blank after 80", a85 + " tail end\r\n", {a85 + " ", "tail end", "\r\n"}},
        {"blanks before 81 do not count",
         std::string(79, 'b') + " cc\r\n",
         {std::string(79, 'b') + " cc", "\r\n"}},
        {"a colour code counts as a blank",
         std::string(81, 'c') + "@X1Fd\r\n",
         {std::string(81, 'c'), "d", "\r\n"}},
    };
    for (const Case& c : cases) {
        kit::Kit& kit = online();
        dir.write("LONG", c.file);
        // Emptied for each case, because the connection is shared and the comparison covers the
        // whole vector.
        line.pieces.clear();
        kit::display_file(kit, "C:\\LONG", 1);
        EXPECT_EQ(line.pieces, c.pieces) << c.what;
        // A fresh kit's count starts at 0.
        EXPECT_EQ(kit.term.line_count, kit::LineCount::counted(c.pieces.back() == "\r\n" ? 1 : 0))
            << c.what;
    }
}

// Candidates differ in three ways: a "G" at the end for colour, a language extension, and the
// level in place of the first three characters of the file name.
TEST_F(DisplayFileTest, VariantsAreTriedInOrder) {
    struct Case {
        bool ansi;
        const char* language;
        const char* name;
        std::vector<std::string> order; // every name that is tried and found, best first
    };
    // Colour outranks language, and language outranks level. For PROCHAT with .SPA at level 20,
    // the plain-language 020CHATG therefore still comes before 020CHAT.SPA, and within a pair the
    // level name comes before the general one. The "G" goes behind an ordinary extension but in
    // front of the language: LOGOFF.TXTG, PROCHATG.SPA.
    const Case cases[] = {
        {true, "", "C:\\PROCHAT", {"020CHATG", "PROCHATG", "020CHAT", "PROCHAT"}},
        {false, "", "C:\\PROCHAT", {"020CHAT", "PROCHAT"}},
        {true,
         ".SPA",
         "C:\\PROCHAT",
         {"020CHATG.SPA", "PROCHATG.SPA", "020CHATG", "PROCHATG", "020CHAT.SPA", "PROCHAT.SPA",
          "020CHAT", "PROCHAT"}},
        {false, ".SPA", "C:\\PROCHAT", {"020CHAT.SPA", "PROCHAT.SPA", "020CHAT", "PROCHAT"}},
        {true,
         "",
         "C:\\GEN\\LOGOFF.TXT",
         {"GEN\\020OFF.TXTG", "GEN\\LOGOFF.TXTG", "GEN\\020OFF.TXT", "GEN\\LOGOFF.TXT"}},
        // A third character that is a digit already names a level.
        {true, "", "C:\\TR1WELC", {"TR1WELCG", "TR1WELC"}},
        // Four letters are too few once a "G" is added; three are too few without.
        {true, "", "C:\\ABCD", {"ABCDG", "020D", "ABCD"}},
        {true, "", "C:\\ABCDE", {"020DEG", "ABCDEG", "020DE", "ABCDE"}},
        {true, "", "C:\\PRO", {"PROG", "PRO"}},
    };
    for (const Case& c : cases) {
        kit::Kit& kit = online();
        kit.caller.AnsiGraphics = c.ansi;
        kit.caller.Language = c.language;
        // The candidates are all present at the start, and the winner is removed after each check.
        // The next lookup must then fall to the following name, which proves the full order and
        // not just the first choice.
        for (const std::string& name : c.order) dir.write(host_name(name), name);
        for (const std::string& name : c.order) {
            EXPECT_EQ(kit::resolve_display_name(kit, c.name), "C:\\" + name) << c.name;
            remove(host_name(name));
        }
        // With the last candidate gone the result is an empty name. This also confirms that the
        // case leaves none of its files behind for the next one.
        EXPECT_EQ(kit::resolve_display_name(kit, c.name), "") << c.name;
    }
}

TEST_F(DisplayFileTest, SecurityVariantCarriesTheLevelInThreeDigits) {
    // Each file holds its own level as text, so the output tells which variant was chosen.
    for (const char* level : {"005", "020", "255"}) dir.write(std::string(level) + "CHAT", level);
    dir.write("PROCHAT", "anyone");
    // Level 5 is padded to 005. Levels 21 and 0 have no file of their own and fall back to
    // PROCHAT; a neighbouring level such as 020 is not used for 21.
    const struct {
        std::int16_t security;
        const char* shown;
    } cases[] = {{5, "005"}, {20, "020"}, {255, "255"}, {21, "anyone"}, {0, "anyone"}};
    for (const auto& c : cases) {
        kit::Kit& kit = online(c.security);
        line.clear_sent();
        kit::show_file(kit, "C:\\PROCHAT");
        EXPECT_EQ(line.sent(), c.shown) << c.security;
    }
}

TEST_F(DisplayFileTest, MissingFileShowsNothing) {
    kit::Kit& kit = online();
    // Colour is on so that the check for empty output also covers the reset sequence, which must
    // not be sent when there is no file.
    kit.caller.AnsiGraphics = true;
    // Looks for the help text in row 25 of the console screen, which shows whether the status area
    // has been drawn.
    auto status_drawn = [&] {
        return keyboard.screen().framebuffer().row_text(25).find("(Home)=Help") !=
               std::string::npos;
    };
    kit::show_file(kit, "C:\\NOWHERE");
    kit::show_file(kit, "C:\\NODIR\\NOWHERE");
    kit::show_file(kit, "");
    EXPECT_EQ(line.sent(), "");
    // Opening a name in a missing directory makes dos_open print an error line, so an empty
    // console shows that the bad name was dropped before any such open.
    EXPECT_EQ(keyboard.written(), "");
    EXPECT_FALSE(status_drawn());
    EXPECT_EQ(caller_log(), "");

    dir.write("THERE", "here\r\n");
    kit::show_file(kit, "C:\\THERE");
    EXPECT_EQ(line.sent(), "\x1b[0mhere\r\n");
    EXPECT_TRUE(status_drawn()); // the status area is drawn again after a display
}

TEST_F(DisplayFileTest, MoreAnswersDecideHowMuchIsShown) {
    std::string file;
    for (int i = 1; i <= 30; ++i) file += "line " + std::to_string(i) + "\r\n";
    dir.write("LONG", file);
    struct Case {
        const char* answer;
        int last_line;
        const char* pending; // command_line afterwards
    };
    // Enter, Y and NS go on to the end, and N stops. Any other text, here 5, also stops the
    // display and is kept in command_line for whoever reads the next command.
    const Case cases[] = {
        {"\r", 30, ""}, {"Y\r", 30, ""}, {"NS\r", 30, ""}, {"N\r", 24, ""}, {"5\r", 24, "5"},
    };
    for (const Case& c : cases) {
        kit::Kit& kit = online();
        line.clear_sent();
        // The answer is queued beforehand, since show_file waits for it inside the call.
        line.type(c.answer);
        kit::show_file(kit, "C:\\LONG");
        const std::string& sent = line.sent();
        // The line end is part of the search text, so that a shorter number cannot match the start
        // of a longer one.
        const std::string last = "line " + std::to_string(c.last_line) + "\r\n";
        EXPECT_THAT(sent, HasSubstr(last)) << c.answer;
        EXPECT_THAT(sent, Not(HasSubstr("line " + std::to_string(c.last_line + 1)))) << c.answer;
        // The count starts at 0 when the program starts: the first page holds one line more
        // than the caller's page length of 23.
        EXPECT_LT(sent.find("line 24\r\n"), sent.find("More:")) << c.answer;
        EXPECT_EQ(sent.find("More:"), sent.rfind("More:")) << c.answer; // one prompt only
        EXPECT_EQ(kit.term.command_line, c.pending) << c.answer;
    }
}

// The line count never runs into its stop value: a caller who does not page sees a long file
// whole, and a non-stop answer holds to the end of the listing.
TEST_F(DisplayFileTest, ALongFileIsShownWholeWithoutPaging) {
    std::string file;
    // 40000 is more than a signed 16-bit number can hold (32767), so a count that simply ran on in
    // that size would overflow within this file.
    for (int i = 1; i <= 40000; ++i) file += "l" + std::to_string(i) + "\r\n";
    dir.write("LONG", file);
    const struct {
        const char* what;
        int page_length;
        bool no_pause;
        const char* answer;
    } cases[] = {
        {"page length 5", 5, false, ""},
        {"no pauses", 23, true, ""},
        {"non-stop at the first More:", 23, false, "NS\r"},
    };
    for (const auto& c : cases) {
        kit::Kit& kit = online();
        kit.user.bytes[kit::usr::PAGE_LENGTH] = static_cast<std::uint8_t>(c.page_length);
        kit.caller.NoPause = c.no_pause;
        line.clear_sent();
        line.type(c.answer);
        kit::show_file(kit, "C:\\LONG");
        const std::string& sent = line.sent();
        // The line end in front anchors the match to a whole line, and reaching the last line
        // proves that nothing stopped the display midway.
        EXPECT_NE(sent.find("\r\nl40000\r\n"), std::string::npos) << c.what;
        // Both searches return npos when there is no prompt, so the same check serves the two
        // cases that never ask.
        EXPECT_EQ(sent.find("More:"), sent.rfind("More:")) << c.what; // at most the one answered
        EXPECT_FALSE(kit.term.line_count.output_stopped()) << c.what;
    }
}

// The prompt interrupts a coloured listing. The colour must not be sent again on its account,
// because the next line of the file brings its own code.
TEST_F(DisplayFileTest, MoreInsideTheFileDoesNotRepeatTheColour) {
    std::string file;
    for (int i = 1; i <= 30; ++i) file += "@X1Eline " + std::to_string(i) + "\r\n";
    dir.write("COLOURS", file);
    kit::Kit& kit = online();
    kit.caller.AnsiGraphics = true;
    line.type("\r");
    kit::show_file(kit, "C:\\COLOURS");
    const std::string& sent = line.sent();
    // Without a prompt the count below would prove nothing, so the test ends here if none
    // appeared.
    ASSERT_THAT(sent, HasSubstr("More:"));
    // The code 1E in full: reset, bold, yellow 33, blue background 44.
    const std::string yellow_on_blue = "\x1b[0;1;33;44m";
    std::size_t count = 0;
    for (std::size_t at = sent.find(yellow_on_blue); at != std::string::npos;
         at = sent.find(yellow_on_blue, at + 1))
        ++count;
    EXPECT_EQ(count, 30u); // once a line, never again after the prompt
    EXPECT_EQ(kit.term.current_colour, "");
}

TEST_F(DisplayFileTest, FullPageAtTheStartAsksFirst) {
    dir.write("SHORT", "first\r\nsecond\r\n");
    for (const char* answer : {"\r", "N\r"}) {
        kit::Kit& kit = online();
        // A count of 24 is already past the page length of 23, so the prompt is due before the
        // first line of the file.
        kit.term.line_count = kit::LineCount::counted(24);
        line.clear_sent();
        line.type(answer);
        kit::show_file(kit, "C:\\SHORT");
        const std::string& sent = line.sent();
        ASSERT_NE(sent.find("More:"), std::string::npos) << answer;
        if (answer[0] == 'N') {
            EXPECT_THAT(sent, Not(HasSubstr("first")));
            // The refusal stays in the count after show_file returns, unlike Ctrl-K, which leaves
            // it at PAGE_START.
            EXPECT_EQ(kit.term.line_count, kit::PAGE_STOPPED);
        } else {
            EXPECT_GT(sent.find("first\r\nsecond\r\n"), sent.find("More:"));
            // The answer restarts the count. Running on from 24 would give 26, but after the two
            // lines of the file it stands at 3.
            EXPECT_EQ(kit.term.line_count, kit::LineCount::counted(3));
        }
    }
}

TEST_F(DisplayFileTest, EndedCallShowsNothing) {
    dir.write("SHORT", "first\r\n");
    kit::Kit& kit = online();
    // The connection itself still works here; the flag alone must keep the text back.
    kit.caller.CallEnded = true;
    kit::show_file(kit, "C:\\SHORT");
    EXPECT_EQ(line.sent(), "");
}

TEST_F(DisplayFileTest, CarrierLostDuringTheDisplayStopsIt) {
    std::string file;
    for (int i = 1; i <= 30; ++i) file += "line " + std::to_string(i) + "\r\n";
    dir.write("LONG", file);
    kit::Kit& kit = online();
    kit.caller.RunMode = 'R'; // no carrier message
    kit::out_line(kit, "before");
    // The connection goes on recording after the carrier drops, which lets the test see how far
    // the display ran. Clearing it next removes the line sent while the carrier was up.
    line.drop_carrier();
    line.clear_sent();
    kit::show_file(kit, "C:\\LONG");
    // The first line end finds the carrier gone; the next page check stops the display.
    EXPECT_EQ(line.sent(), "line 1\r\n\r\n");
    EXPECT_TRUE(kit.caller.CallEnded);
}

TEST_F(DisplayFileTest, CtrlKEndsOnlyThisDisplay) {
    dir.write("SHORT", "first\r\nsecond\r\n");
    kit::Kit& kit = online();
    // The key comes from the console keyboard, not from the caller's line, and is waiting before
    // the display starts. That is why not even the first line gets out.
    keyboard.press("\x0b");
    kit::show_file(kit, "C:\\SHORT");
    EXPECT_THAT(line.sent(), HasSubstr("^K\r\n"));
    EXPECT_THAT(line.sent(), Not(HasSubstr("first")));
    EXPECT_EQ(kit.term.line_count, kit::PAGE_START);

    line.clear_sent();
    // Uses the same kit on purpose: a stop left behind by Ctrl-K would silence this second
    // display.
    kit::show_file(kit, "C:\\SHORT");
    EXPECT_EQ(line.sent(), "first\r\nsecond\r\n");
}

// The file is read through a block taken from the memory pool. Its size may change the number of
// reads but never the text that is sent.
TEST_F(DisplayFileTest, BlockSizeFollowsTheFreeMemory) {
    std::string file;
    for (int i = 1; i <= 700; ++i) file += "line " + std::to_string(i) + "\r\n";
    dir.write("LONG", file);
    // A pool of 16 gives 4-byte blocks; 64K gives the full 4096.
    for (std::uint32_t pool : {16u, 64u, 65536u}) {
        kit::Kit& kit = online();
        kit.caller.NoPause = true;
        kit.dos.set_memory_pool(pool);
        line.clear_sent();
        // The counters belong to the shared file system, so without this the reads of the previous
        // pool would be added in.
        files.reset_counts();
        kit::show_file(kit, "C:\\LONG");
        EXPECT_EQ(line.sent(), file) << pool;
        EXPECT_EQ(kit.dos.dos_maxavail(), pool) << pool; // the block is given back
        // A quarter of the pool, at most 4096 bytes: 4, 16 and 4096 for the three pools. The file
        // has 6892 bytes, which makes 1723 + 1 reads with the smallest block and 2 + 1 with the
        // largest.
        const std::size_t block = std::min<std::size_t>(pool / 4, 4096);
        // Whole blocks, the rest, and the read that finds the end.
        EXPECT_EQ(static_cast<std::size_t>(files.reads()), (file.size() + block - 1) / block + 1)
            << pool;
    }
}

TEST_F(DisplayFileTest, NoMemoryForABlock) {
    dir.write("SHORT", "first\r\n");
    kit::Kit& kit = online();
    // Opens and closes the file once to learn which handle is given out next. Getting the same
    // number again later shows that the failed display did not keep its handle.
    const std::int16_t free_handle = kit.dos.dos_open("C:\\SHORT", 0);
    kit.dos.dos_close(free_handle);
    // A quarter of 3 rounds down to 0, so a pool that is not quite empty must fail in the same way
    // as an empty one.
    for (std::uint32_t pool : {0u, 3u}) {
        kit.dos.set_memory_pool(pool);
        line.clear_sent();
        dir.write("CALLER", "");
        kit::show_file(kit, "C:\\SHORT");
        EXPECT_THAT(line.sent(), HasSubstr("Can't allocate DISPLAY_FILE buffer!\r\n"));
        EXPECT_THAT(line.sent(), Not(HasSubstr("first")));
        // The log holds exactly one entry because it is emptied for each pool; the caller and the
        // log get the same message.
        EXPECT_EQ(caller_log(), log_entry("Can't allocate DISPLAY_FILE buffer!"));
        // The file was closed again: its handle is the next one given out.
        const std::int16_t handle = kit.dos.dos_open("C:\\SHORT", 0);
        EXPECT_EQ(handle, free_handle);
        kit.dos.dos_close(handle);
    }
}

TEST_F(DisplayFileTest, ReadErrorEndsTheDisplay) {
    dir.write("SHORT", "first\r\n");
    kit::Kit& kit = online();
    // One attempt is enough here, as a denied read would otherwise be tried again and reported for
    // each attempt.
    kit.dos.set_retry_count(1);
    files.fail_reads("C:\\SHORT", 5);
    kit::show_file(kit, "C:\\SHORT");
    EXPECT_EQ(line.sent(), "");
    EXPECT_EQ(dos_error_lines(), 0); // the node's screen is not this fixture's console
    EXPECT_THAT(keyboard.written(), HasSubstr(" DOS error [ACCESS DENIED] on file [C:\\SHORT]"));
}

TEST_F(DisplayFileTest, DisplayRequestsPassTheFileSecurityList) {
    // An entry names a file, the level it needs and a password. SECRET needs level 10 and OPENUP,
    // HIGH needs level 100 and has no password, and OPEN is not listed and so is open to everyone.
    dir.write("FSEC", ",SECRET,10,OPENUP\r\n,HIGH,100,\r\n");
    dir.write("SECRET", "the secret\r\n");
    dir.write("HIGH", "high\r\n");
    dir.write("OPEN", "open to all\r\n");
    struct Case {
        std::int16_t security;
        const char* name;
        const char* typed;
        bool shown;
        const char* reason; // besides the rejection; empty when none
    };
    // The level is tested before the password: at level 5 SECRET is refused without a question.
    // The password matches in lower case too, and a missing file is rejected with no further
    // reason.
    const Case cases[] = {
        {20, "C:\\OPEN", "", true, ""},
        {20, "C:\\SECRET", "openup\r", true, ""},
        {20, "C:\\SECRET", "wrong\r", false, "Incorrect password for (SECRET)!"},
        {5, "C:\\SECRET", "", false, "Insufficient Download Security for (SECRET)"},
        {20, "C:\\HIGH", "", false, "Insufficient Download Security for (HIGH)"},
        {20, "C:\\MISSING", "", false, ""},
    };
    for (const Case& c : cases) {
        kit::Kit& kit = online(c.security);
        kit.user.bytes[kit::usr::EXPERT] = 'Y';
        kit::savestr(kit, kit.board.file_security_path, "C:\\FSEC");
        dir.write("CALLER", "");
        line.clear_sent();
        line.type(c.typed);
        kit::display_request(kit, c.name);
        const std::string& sent = line.sent();
        const bool asked = sent.find("Enter password for (SECRET) access: ") != std::string::npos;
        // Only the cases that reach the password question have anything typed, so the typed text
        // doubles as the expectation.
        EXPECT_EQ(asked, c.typed[0] != '\0') << c.name << " " << c.typed;
        const std::string name = std::string(c.name).substr(3);
        const std::string rejection = "Rejected DISP request: " + std::string(c.name);
        // The order matters in the comparison: the reason is logged first and the rejection after
        // it.
        std::string log = c.reason[0] ? log_entry(c.reason) : "";
        if (c.shown) {
            EXPECT_THAT(sent, Not(HasSubstr("Rejected")));
        } else {
            EXPECT_THAT(sent, HasSubstr(rejection + "\r\n")) << c.name;
            log += log_entry(rejection);
        }
        EXPECT_EQ(caller_log(), log) << c.name << " " << c.typed;
        // A file that does not exist has no content to look for, so a hyphen takes its place and
        // must not turn up in the output either.
        const std::string content = dir.exists(name) ? dir.read(name) : "-";
        EXPECT_EQ(sent.find(content) != std::string::npos, c.shown) << c.name;
        EXPECT_THAT(sent, Not(HasSubstr("OPENUP")));
    }
}

} // namespace
} // namespace trevanti
