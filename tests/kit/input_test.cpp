/*
 * Checks what the caller types, from single keys to whole command lines: where get_key takes the
 * next key from, how read_line edits and echoes, how commands are split and translated, and what
 * the page prompt does with an answer. Most tests queue bytes on a TimedConnection, call one kit
 * function and compare the result, the kit's state and the bytes sent back. Kit and connection
 * share the fixture's clock, so delays and time-outs are measured alike. Only the last test runs
 * on the system clock, because it measures processor time.
 */
#include "kit/caller/caller_steps.h"
#include "kit/core/memory.h"
#include "kit/terminal/command_translation.h"
#include "kit/terminal/command_words.h"
#include "kit/terminal/key_wait.h"
#include "kit/terminal/line_input.h"
#include "kit/terminal/output.h"
#include "kit/terminal/paging.h"
#include "kit/terminal/terminal_steps.h"
#include "tests/kit/kit_fixture.h"
#include "tests/kit/scripted_console.h"
#include "tests/kit/timed_connection.h"

#include <ctime>
#include <deque>
#include <functional>

namespace trevanti {
namespace {

using testing::KitFixture;

class InputTest : public KitFixture {
  protected:
    // The base class is built before the members, so its clock is ready when the connection takes
    // it.
    InputTest() : line(clock) {}
    // Makes the caller a remote one whose keys and output go through the connection. The page
    // length of 23 is what the paging tests count against: 30 lines bring up the prompt, 23 do
    // not.
    kit::Kit& online() {
        kit::Kit& kit = make_kit();
        kit.caller.LocalLogin = false;
        kit.port = &line;
        kit.user.bytes[kit::usr::PAGE_LENGTH] = 23;
        return kit;
    }
    // The keys must include the closing "\r", or the read waits on for a key that doesn't come.
    // They are all queued before reading starts.
    std::string typed_line(kit::Kit& kit, std::string_view keys, std::size_t max,
                           bool echo = true) {
        line.type(keys);
        std::string s;
        kit::read_line(kit, s, max, echo);
        return s;
    }
    testing::TimedConnection line;
};

TEST_F(InputTest, CommandsSplitAtBlanksSemicolonsAndCommas) {
    struct Case {
        const char* line;
        std::vector<std::string> words;
    };
    // A blank, semicolon or comma ends a word, and a colon does not. In "1 ; 2" the blank has
    // already ended the first word, so the semicolon ends an empty one. Blanks around "G" make no
    // empty words.
    const Case cases[] = {
        {"1;5;2;4;X", {"1", "5", "2", "4", "X"}},
        {"1,5 2", {"1", "5", "2"}},
        {"1 ; 2", {"1", "", "2"}},
        {"1:5", {"1:5"}},
        {"  G  ", {"G"}},
    };
    for (const Case& c : cases) {
        kit::Kit& kit = make_kit();
        kit.term.command_line = c.line;
        std::vector<std::string> got;
        do {
            kit::next_command(kit);
            got.push_back(kit.term.command_word.str());
        } while (!kit.term.command_line.empty());
        EXPECT_EQ(got, c.words) << c.line;
    }
    kit::Kit& kit = make_kit();
    kit.term.command_line = "1:5";
    kit::next_command(kit);
    // The number is made from the digits alone, so "1:5" counts as 15. Characters are numbered
    // from 0, and one past the end reads as NUL.
    EXPECT_EQ(kit.term.command_value, 15);
    EXPECT_EQ(kit::command_char(kit, 1), ':');
    EXPECT_EQ(kit::command_char(kit, 3), '\0');
}

// The word goes back with a blank behind it, whatever separator stood there before, so "5;2"
// becomes "5 2". With nothing left on the line no blank is added; the rest would otherwise never
// be quite empty.
TEST_F(InputTest, PushBackPutsTheWordInFront) {
    kit::Kit& kit = make_kit();
    kit.term.command_line = "5;2";
    kit::next_command(kit);
    kit::push_back_command(kit);
    EXPECT_EQ(kit.term.command_line, "5 2");
    kit.term.command_word = "X";
    kit.term.command_line = "";
    kit::push_back_command(kit);
    EXPECT_EQ(kit.term.command_line, "X");
}

TEST_F(InputTest, NonStopSuffixOnlyWhenSeparated) {
    struct Case {
        const char* typed;
        const char* pending;
        bool non_stop;
    };
    // "NS" counts only as the last word and in either case. It is then taken off the line and
    // switches paging off; in "5NS" and "5 NS 6" it remains ordinary text.
    const Case cases[] = {{"5 ns\r", "5", true},
                          {"5;NS\r", "5", true},
                          {"5NS\r", "5NS", false},
                          {"5 NS 6\r", "5 NS 6", false}};
    for (const Case& c : cases) {
        kit::Kit& kit = online();
        line.type(c.typed);
        kit::read_command_line(kit);
        EXPECT_EQ(kit.term.command_line, c.pending) << c.typed;
        EXPECT_EQ(kit.term.line_count == kit::NON_STOP, c.non_stop) << c.typed;
    }
}

TEST_F(InputTest, LineEditorKeys) {
    struct Case {
        const char* name;
        std::string keys;
        std::size_t max;
        std::string result;
        std::string echo_contains;
    };
    // Literals are split after a hex escape where the next letter could be read as another hex
    // digit: "\x7F" followed by "d" in one literal would be a single, too large escape. Tabs fill
    // to the next multiple of four, so five characters go to 8 and eight go to 12, but never past
    // the maximum: nine of ten get one blank. A refused key is shown briefly as 0x18 and wiped,
    // with a bell when the field is full; filtered bytes leave no trace.
    const Case cases[] = {
        {"full field", std::string(21, 'a') + "\r", 20, std::string(20, 'a'),
         std::string(20, 'a') + "\x07\x18\x08 \x08"},
        {"tab after five", "abcde\t\r", 20, "abcde   ", "abcde   "},
        {"tab after eight", "abcdefgh\t\r", 20, "abcdefgh    ", "abcdefgh    "},
        {"tab near the end", "abcdefghi\t\r", 10, "abcdefghi ", "abcdefghi "},
        {"backspace and delete",
         "abc\x08\x7F"
         "d\r",
         20, "ad",
         "abc\x08 \x08\x08 \x08"
         "d"},
        {"escape erases",
         "abc\x1B"
         "x\r",
         20, "x",
         "\x08 \x08\x08 \x08\x08 \x08"
         "x"},
        {"control key",
         "a\x01"
         "b\r",
         20, "ab",
         "a\x18\x18\x18\x08\x08\x08   \x08\x08\x08"
         "b"},
        {"filtered silently",
         "a\x80\xE0\xFB"
         "b\r",
         20, "ab", "ab"},
        {"line drawing allowed", "\xC4\xB3\r", 20, "\xC4\xB3", "\xC4\xB3"},
        {"227 never a key",
         "a\xE3"
         "b\r",
         20, "ab", "ab"},
    };
    for (const Case& c : cases) {
        kit::Kit& kit = online();
        line.clear_sent();
        EXPECT_EQ(typed_line(kit, c.keys, c.max), c.result) << c.name;
        // Searched for and not compared whole, because the editor may send more around the echo.
        EXPECT_NE(line.sent().find(c.echo_contains), std::string::npos)
            << c.name << " sent: " << ::testing::PrintToString(line.sent());
    }
}

// The dots stand in for the echo only; the caller of read_line still gets the real text.
TEST_F(InputTest, EchoOffShowsDotsAndKeepsTheCharacters) {
    kit::Kit& kit = online();
    EXPECT_EQ(typed_line(kit, "secret\r", 20, false), "secret");
    EXPECT_NE(line.sent().find("......"), std::string::npos);
    EXPECT_EQ(line.sent().find("secret"), std::string::npos);
}

TEST_F(InputTest, CtrlKWhileTypingShowsThePromptAndTheLineAgain) {
    struct Case {
        bool echo;
        const char* shown_again;
    };
    for (const Case& c : {Case{true, "Name? ab"}, Case{false, "Name? .."}}) {
        kit::Kit& kit = online();
        kit::out_text(kit, "Name? ");
        // The prompt was sent before this point, so finding it below means that the kit sent it a
        // second time.
        line.clear_sent();
        // Ctrl-K drops what was queued, so the rest is typed after it.
        line.type_after(1000, "c\r");
        EXPECT_EQ(typed_line(kit, "ab\x0B", 20, c.echo), "abc");
        const std::string& sent = line.sent();
        // Looking only behind the "^K" leaves out the first echo of the two letters.
        const std::size_t k = sent.find("^K");
        ASSERT_NE(k, std::string::npos) << c.echo;
        EXPECT_NE(sent.find(std::string("\r") + c.shown_again, k), std::string::npos) << sent;
        EXPECT_EQ(sent.find("ab", k) != std::string::npos, c.echo); // a hidden answer stays hidden
    }
}

// Byte 0x80 is dropped silently in the editor test above; with this setting it reaches the line.
TEST_F(InputTest, PassAllCharactersSwitchesTheFilterOff) {
    kit::Kit& kit = online();
    kit.board.pass_all_chars = true;
    EXPECT_EQ(typed_line(kit, "a\x80\r", 20), "a\x80");
}

// The "ab" already typed is thrown away and the line becomes the single character 227, by which a
// reader can tell a lost call from an answer. That is why the editor never accepts 227 as a key.
TEST_F(InputTest, LostCarrierEndsTheLineWith227) {
    kit::Kit& kit = online();
    line.type("ab");
    line.drop_carrier();
    std::string s;
    kit::read_line(kit, s, 20, true);
    EXPECT_EQ(s, "\xE3");
    EXPECT_TRUE(kit.caller.CallEnded);
    EXPECT_NE(line.sent().find("Carrier Lost ..."), std::string::npos);
    // Ended calls return at once.
    EXPECT_EQ(kit::get_key(kit), kit::KEY_CARRIER_LOST);
}

// After a logoff a dropped line is expected, so the message is left out, but the call still has to
// be marked as ended.
TEST_F(InputTest, CarrierLossIsSilentOnceLoggedOff) {
    kit::Kit& kit = online();
    kit.caller.call_marker = kit::CALL_MARKER_LOGGED_OFF;
    line.drop_carrier();
    EXPECT_EQ(kit::get_key(kit), kit::KEY_CARRIER_LOST);
    EXPECT_TRUE(kit.caller.CallEnded);
    EXPECT_EQ(line.sent().find("Carrier Lost"), std::string::npos);
}

TEST_F(InputTest, MoreAnswers) {
    struct Case {
        const char* answer;
        bool stop;
        kit::LineCount line_count;
        const char* pending;
    };
    // Enter and "y" start a new page, "ns" runs on without stopping, and "n" stops the listing
    // with the waiting commands kept. Any command in the answer replaces them: "7" leaves "7" and
    // "n 4" leaves "4". After "f" the prompt needs a further answer before the listing goes on.
    const Case cases[] = {
        {"\r", false, kit::PAGE_START, "1;2"},   {"y\r", false, kit::PAGE_START, "1;2"},
        {"n\r", true, kit::PAGE_STOPPED, "1;2"}, {"ns\r", false, kit::NON_STOP, "1;2"},
        {"7\r", true, kit::PAGE_STOPPED, "7"},   {"f\ry\r", false, kit::PAGE_START, "1;2"},
        {"n 4\r", true, kit::PAGE_STOPPED, "4"},
    };
    for (const Case& c : cases) {
        kit::Kit& kit = online();
        kit.term.command_line = "1;2"; // commands typed ahead survive the listing
        kit.term.line_count = kit::LineCount::counted(30);
        line.type(c.answer);
        EXPECT_EQ(kit::page_check(kit), c.stop) << c.answer;
        EXPECT_EQ(kit.term.line_count, c.line_count) << c.answer;
        EXPECT_EQ(kit.term.command_line, c.pending) << c.answer;
    }
}

// Exactly 23 lines still fit the page. NoPause and a page length of 5 both suppress the prompt,
// even with 40 lines counted. A listing that has already been stopped reports so again without
// asking, so nothing at all is sent.
TEST_F(InputTest, NoMorePromptWithinAPageOrWhenNonStop) {
    kit::Kit& kit = online();
    kit.term.line_count = kit::LineCount::counted(23);
    EXPECT_FALSE(kit::page_check(kit));
    kit.term.line_count = kit::LineCount::counted(40);
    kit.caller.NoPause = true;
    EXPECT_FALSE(kit::page_check(kit));
    kit.caller.NoPause = false;
    kit.user.bytes[kit::usr::PAGE_LENGTH] = 5;
    EXPECT_FALSE(kit::page_check(kit));
    kit.term.line_count = kit::PAGE_STOPPED;
    EXPECT_TRUE(kit::page_check(kit));
    EXPECT_TRUE(line.sent().empty());
}

TEST_F(InputTest, TranslationTableByLevel) {
    dir.write("PROXMORE", "; the caller's words\r\n"
                          "\r\n"
                          "10 Q X ; quit\r\n"
                          "20 H HELP ME\r\n");
    env.set("DUMMY", "");
    struct Case {
        std::int16_t security;
        const char* answer;
        bool stop;
        const char* pending;
    };
    // A table line gives the lowest level, the word and its replacement. Level 10 is just enough
    // for Q to become X; at level 9 the answer stays "Q", in capitals but not translated. A
    // replacement may have several words, as "HELP ME" shows.
    const Case cases[] = {
        {10, "q\r", true, "X"}, {9, "q\r", true, "Q"}, {30, "h\r", true, "HELP ME"}};
    for (const Case& c : cases) {
        kit::Kit& kit = online();
        // The table is looked up in the current directory, so the test can't go on if the change
        // fails.
        ASSERT_EQ(chdir(dir.path().c_str()), 0);
        kit.caller.Security = c.security;
        kit.term.line_count = kit::LineCount::counted(30);
        line.type(c.answer);
        EXPECT_EQ(kit::page_check(kit), c.stop);
        EXPECT_EQ(kit.term.command_line, c.pending) << c.security;
        EXPECT_EQ(kit.readbas.comment, ';');
    }
}

// The language is added to the table's name, and that file goes before the plain one. Only the
// first word is looked up; the "2" behind it is kept.
TEST_F(InputTest, TranslationUsesTheLanguageVariantWhenThere) {
    dir.write("PROXMORE", "0 A ENGLISH\r\n");
    dir.write("PROXMORE.FR", "0 A FRANCAIS\r\n");
    kit::Kit& kit = online();
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    kit.caller.Language = ".FR";
    kit.term.command_line = "A 2";
    kit::translate_command(kit, "PROXMORE");
    EXPECT_EQ(kit.term.command_line, "FRANCAIS 2");
}

TEST_F(InputTest, DisplayRequestsFromTheTable) {
    dir.write("PROXMORE", "0 B DISP-BULLETIN 5\r\n0 M DISP-MISSING 6\r\n");
    dir.write("BULLETIN", "Today's bulletin\r\n");
    dir.write("FSEC", ",OTHER,10,\r\n");
    kit::Kit& kit = online();
    kit::savestr(kit, kit.board.file_security_path, "C:\\FSEC");
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    // DISP- shows the named file and is used up by it, so only the "5" is left as a command. The
    // same request for a file that isn't there is answered with a message, and its "6" is left all
    // the same.
    kit.term.command_line = "B";
    kit::translate_command(kit, "PROXMORE");
    EXPECT_EQ(line.sent(), "Today's bulletin\r\n");
    EXPECT_EQ(kit.term.command_line, "5");

    line.clear_sent();
    kit.term.command_line = "M";
    kit::translate_command(kit, "PROXMORE");
    EXPECT_EQ(line.sent(), "Rejected DISP request: MISSING\r\n");
    EXPECT_EQ(kit.term.command_line, "6");
}

// The setting is in minutes, so 3 gives 180 seconds. The send hook notes the clock at each bell,
// and the division cuts the times to whole seconds. No key is queued, so the call can end only
// through the time-out.
TEST_F(InputTest, KeyboardTimeOutRingsThenEnds) {
    kit::Kit& kit = online();
    kit.board.keyboard_timeout = 3;
    std::vector<std::uint64_t> bells;
    line.on_send = [&](std::string_view bytes) {
        for (char c : bytes)
            if (c == '\a') bells.push_back(clock.monotonic_ms());
    };
    const std::uint64_t start = clock.monotonic_ms();
    EXPECT_EQ(kit::get_key(kit), kit::KEY_CARRIER_LOST);
    EXPECT_TRUE(kit.caller.CallEnded);
    std::vector<std::uint64_t> seconds;
    seconds.reserve(bells.size());
    for (std::uint64_t at : bells) seconds.push_back((at - start) / 1000);
    // The bell right before the end is the time-out message's line end, not a warning.
    EXPECT_EQ(seconds, (std::vector<std::uint64_t>{115, 118, 122, 150, 175, 178}));
    EXPECT_EQ((clock.monotonic_ms() - start) / 1000, 180u);
    EXPECT_NE(line.sent().find("Keyboard Time Expired!"), std::string::npos);
}

// The key comes after 400 seconds, far beyond the one-minute limit, and must still arrive as a
// key.
TEST_F(InputTest, NoTimeOutDuringTheSysopsChat) {
    kit::Kit& kit = online();
    kit.board.keyboard_timeout = 1;
    kit.sysop.chat_active = true;
    line.type_after(400'000, "k");
    EXPECT_EQ(kit::get_key(kit), 'k');
    EXPECT_FALSE(kit.caller.CallEnded);
}

TEST_F(InputTest, NodeKeyboardComesFirstAndExtendedKeysGoToTheSysop) {
    // Declared before the kit that uses it, so it is destroyed after it.
    testing::ScriptedConsole node;
    kit::Kit kit(kit::KitPlatform{files, clock, env, node});
    kit::connect_terminal(kit);
    kit::connect_caller(kit);
    kit.caller.LocalLogin = false;
    kit.port = &line;
    // A fresh caller record is mostly blanks, and two blanks read as a word are 8,224. Starting
    // from 0 makes the five minutes stand out.
    kit.pcboard_sys.set_word(kit::sys::CREDIT, 0);
    node.press_extended(72); // Up: the sysop gives five minutes
    node.press("x\xE3");
    line.type("r");
    // The arrow is carried out as the sysop's command and gives no key to the caller. The "r" is
    // queued on the line from the start, yet it comes last, since the node's keys are taken first;
    // key_from_remote tells the two sources apart.
    EXPECT_EQ(kit::get_key(kit), kit::KEY_NONE);
    EXPECT_EQ(kit.pcboard_sys.int16(kit::sys::CREDIT), 5);
    EXPECT_EQ(kit::get_key(kit), 'x');
    EXPECT_FALSE(kit.term.key_from_remote);
    EXPECT_EQ(kit::get_key(kit), kit::KEY_NONE); // 227 at the node is nothing
    EXPECT_EQ(kit::get_key(kit), 'r');
    EXPECT_TRUE(kit.term.key_from_remote);
}

// The order is typeahead, then the input file, then the line, so the four keys spell "tfic".
// Reaching the end of the file switches it off, and the fourth call goes on to the line without
// losing a key.
TEST_F(InputTest, TypeaheadAndInputFileComeBeforeTheKeyboard) {
    dir.write("KEYS.TXT", "fi");
    kit::Kit& kit = online();
    kit.term.typeahead = "t";
    kit.input_file.assign("C:\\KEYS.TXT");
    ASSERT_EQ(kit.input_file.reset(), 0);
    kit.term.input_file_on = true;
    line.type("c");
    std::string got;
    for (int i = 0; i < 4; ++i) got += static_cast<char>(kit::get_key(kit));
    EXPECT_EQ(got, "tfic");
    EXPECT_FALSE(kit.term.input_file_on);
}

// No key is queued here: the aborted state alone gives the answer, so get_key doesn't wait.
TEST_F(InputTest, AbortedOutputGivesCtrlK) {
    kit::Kit& kit = online();
    kit.term.line_count = kit::OUTPUT_ABORTED;
    EXPECT_EQ(kit::get_key(kit), kit::KEY_ABORT);
}

TEST_F(InputTest, WaitEnterDropsPendingCommands) {
    kit::Kit& kit = online();
    // The commands must not answer the prompt or run after it; the caller is expected to look at
    // the screen first.
    kit.term.command_line = "1;2";
    line.type("\r");
    kit::wait_enter(kit);
    EXPECT_TRUE(kit.term.command_line.empty());
    EXPECT_NE(line.sent().find("Press (Enter) to continue:"), std::string::npos);
}

TEST_F(InputTest, PauseOnlyForNoviceCallersWithLinesShown) {
    struct Case {
        char expert;
        kit::LineCount lines;
        bool paused;
    };
    // A pause needs a caller who is not an expert and a count of lines shown. PAGE_START and
    // PAGE_STOPPED are states without such a count, so neither leads to one.
    const Case cases[] = {{'N', kit::LineCount::counted(5), true},
                          {'Y', kit::LineCount::counted(5), false},
                          {'N', kit::PAGE_START, false},
                          {'N', kit::PAGE_STOPPED, false}};
    for (const Case& c : cases) {
        kit::Kit& kit = online();
        line.clear_sent();
        kit.user.bytes[kit::usr::EXPERT] = static_cast<std::uint8_t>(c.expert);
        kit.term.line_count = c.lines;
        line.type("\r");
        kit::pause_if_needed(kit);
        EXPECT_EQ(line.sent().find("Press (Enter)") != std::string::npos, c.paused)
            << c.lines.lines;
        // Without a pause the "\r" is still queued and would answer the prompt of a later case, so
        // it is taken off here.
        line.get_byte();
    }
}

// Waiting for a key blocks; over a few seconds the processor stays nearly idle.
TEST(GetKeyIdle, WaitsWithoutSpinning) {
    // Built by hand and not through the fixture, because real time has to pass while the kit
    // waits.
    testing::TempDir dir;
    platform::PosixFileSystem fs(platform::DriveMap::parse("C=" + dir.path()));
    platform::SystemClock clock;
    platform::TestEnvironment env;
    screen::HeadlessConsole console;
    testing::TimedConnection line(clock);
    kit::Kit kit(kit::KitPlatform{fs, clock, env, console});
    kit::connect_terminal(kit);
    kit::connect_caller(kit);
    kit.caller.LocalLogin = false;
    kit.port = &line;
    line.type_after(2000, "z");
    timespec cpu0{}, cpu1{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu0);
    const std::uint64_t wall0 = clock.monotonic_ms();
    EXPECT_EQ(kit::get_key(kit), 'z');
    const std::uint64_t wall = clock.monotonic_ms() - wall0;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu1);
    // The nanosecond difference may be negative and still adds up: from 1.9 s to 2.1 s is 1000 -
    // 800 = 200 ms.
    const double cpu_ms = static_cast<double>(cpu1.tv_sec - cpu0.tv_sec) * 1000.0 +
                          static_cast<double>(cpu1.tv_nsec - cpu0.tv_nsec) / 1e6;
    // The lower bound leaves 100 ms of play around the two-second delay. A wait of 2000 ms may use
    // less than 500 ms of processor time, which leaves room for a busy machine.
    EXPECT_GE(wall, 1900u);
    EXPECT_LT(cpu_ms, wall * 0.25); // a spinning loop would use all of it
}

} // namespace
} // namespace trevanti
