/*
 * Drives the menu from its category and door lists to the launch of a door, with keys typed ahead
 * on an in-memory line and files in a temporary directory. A test builds a kit and menu with
 * caller(), types keys, runs a menu function and reads what was sent, logged, written to disk or
 * left in the master environment. That environment holds the stacked commands in PCBDOOR and
 * outlives each kit a test builds. Functions that end the program run inside exit_code_of, which
 * hands back the exit code. VisitTest instead runs MenuMain from start to end on a full set of
 * host files.
 */
#include "kit/caller/caller_steps.h"
#include "kit/caller/fatal.h"
#include "kit/caller/start.h"
#include "kit/core/memory.h"
#include "kit/terminal/terminal_steps.h"
#include "menu/menu.h"
#include "platform/master_environment.h"
#include "shared/record_builders.h"
#include "tests/kit/host_fixture.h"
#include "tests/kit/kit_fixture.h"
#include "tests/kit/scripted_console.h"
#include "tests/support/memory_connection.h"

#include <gmock/gmock.h>

#include <filesystem>
#include <sys/wait.h>
#include <unistd.h>

namespace trevanti {
namespace {

using testing::KitFixture;
using namespace std::string_literals;

// Gives one category record as the bytes it has on disk, so a category file is made by joining
// several.
std::string category_bytes(std::string_view name, std::string_view door_file, int level,
                           bool show_to_lower = false) {
    return RecordBytes(MakeCategoryRecord(name, door_file, level, show_to_lower));
}

// With info_file the door asks for kind D, the dorinfo file; without it the kind is empty and no
// drop file is written for the door. The path is filled in either way.
std::string door_bytes(std::string_view name, std::string_view description, int level,
                       const std::vector<std::string>& commands, bool info_file = false) {
    return RecordBytes(
        MakeDoorRecord(name, description, level, commands, info_file ? "D" : "", "C:\\DOORS\\"));
}

// Sets up a node with categories, doors and a master environment. The constructor prepares only
// what lies outside the kit; a test must call caller() before it uses stack or menu.
class MenuTest : public KitFixture {
  protected:
    MenuTest() {
        throwing_exit = true;
        // The levels are picked for callers of 10 and 30: Games is open to both, Sysop Tools is
        // above both and hidden, and Visitors is above both but shown all the same.
        dir.write("TREV/CATEGORY.DAT", category_bytes("Games", "TR957", 10) +
                                           category_bytes("Sysop Tools", "TR1000", 100) +
                                           category_bytes("Visitors", "TR2", 100, true));
        // CHESS needs level 20 and has no drop file; TRIVIA is open to everyone and has one. The
        // tests rely on this order, as doors are chosen by number.
        dir.write(
            "TREV/TR957.dat",
            door_bytes("CHESS", "Play chess against the board", 20, {"CD\\DOORS", "CHESS $N$"}) +
                door_bytes("TRIVIA", "Questions and answers", 0, {"TRIVIA.SH $ND$"}, true));
        dir.file("PCB/x"); // the node's host directory
        dir.file("DOORS/x");
        // The menu's files are named without a directory, so the process has to stand in TREV. A
        // constructor cannot use ASSERT, which returns a value-less return, hence the abort.
        if (chdir(dir.file("TREV").c_str()) != 0) std::abort();
        // The master environment of the trshell that would run the node's batch.
        block = platform::MasterEnvironmentFile::create(
            platform::env_block_build({"PATH=/bin", "TREVNTI=N"}, 1024));
        if (!block) std::abort();
        // The program finds the master environment through this variable, which holds the block's
        // path. The block is a member so that it lasts as long as the test.
        env.set(platform::MASTER_ENVIRONMENT_VARIABLE, block->path());
    }
    // The block is looked up afresh on each call, so this reads the one that env names at the
    // moment. A variable that is not there reads as empty.
    std::string pcbdoor() {
        return platform::GetMasterVariable(platform::FindMasterEnvironment(env), "PCBDOOR");
    }
    // A failed ASSERT in here ends only this helper; the test that called it goes on.
    void set_pcbdoor(std::string_view value) {
        ASSERT_TRUE(
            platform::SetMasterVariable(platform::FindMasterEnvironment(env), "PCBDOOR", value));
    }
    // Makes a caller online at the given level, with a new kit, stack and menu, so a reference
    // from an earlier call is dead after the next one. The line, the files and the master
    // environment are not renewed: a loop that calls this again still has the output and the
    // PCBDOOR of its earlier rounds.
    menu::Menu& caller(std::int16_t security) {
        kit::Kit& k = make_kit();
        k.caller.LocalLogin = false;
        k.caller.AnsiGraphics = false;
        k.caller.Security = security;
        k.caller.SystemDir = "C:\\PCB";
        k.caller.caller_log_name = "C:\\PCB\\CALLER";
        k.caller.FullName = "MARY JONES";
        k.user.bytes[kit::usr::PAGE_LENGTH] = 50;
        k.user.set_text(kit::usr::NAME, "MARY JONES");
        k.user.set_text(kit::usr::CITY, "SPRINGFIELD");
        k.pcboard_sys.set_text(kit::sys::DTE_SPEED, "38400");
        k.pcboard_sys.bytes[kit::sys::PORT_BYTE] = '1';
        // Logged on at 540 minutes, 09:00, with 60 allowed. The logs below are stamped 09:05, so
        // 55 minutes are left, the figure the drop file must show.
        k.pcboard_sys.set_word(kit::sys::LOGON_MINUTE, 9 * 60);
        k.pcboard_sys.set_word(kit::sys::ALLOWED, 60);
        for (std::size_t at : {kit::sys::USED_EARLIER, kit::sys::ADD_TIME, kit::sys::CREDIT})
            k.pcboard_sys.set_word(at, 0);
        k.pcboard_sys.set_word(kit::sys::USER_NUMBER, 1);
        kit::savestr(k, k.board.users_path, "C:\\PCB\\USERS");
        // One zeroed record is enough, since the user number is 1.
        dir.write("PCB/USERS", std::string(kit::UserRecord::SIZE, '\0'));
        kit::savestr(k, k.board.board_name, "THE TEST BOARD");
        kit::savestr(k, k.board.sysop_name, "JOHN SYSOP");
        k.port = &line;
        stack = std::make_unique<menu::CommandStack>(k);
        // The menu keeps using the stack it is given, so the stack is made first and held beside
        // it.
        menu = std::make_unique<menu::Menu>(k, *stack);
        menu->config.BoardName = "THE TEST BOARD";
        menu->config.GoodbyeEnabled = "Y";
        menu->config.StackingEnabled = "Y";
        menu->config.NodeNumber = "1";
        menu->config.NodeDirectory = "C:\\PCB\\";
        return *menu;
    }
    // The log is made by the first entry, so a missing file counts as an empty log.
    std::string log() { return dir.exists("PCB/CALLER") ? dir.read("PCB/CALLER") : ""; }
    // A caller of level 30 who chose a door of the first category with the keys.
    menu::Menu& door_chosen(std::string_view keys) {
        // Level 30 is above the 20 that CHESS asks for, so both doors can be launched.
        menu::Menu& m = caller(30);
        m.category.DoorFile = "TR957";
        // The keys must be waiting before the menu runs, as DoorListMenu returns only after it has
        // read them.
        line.type(keys);
        menu::DoorListMenu(m);
        return m;
    }

    std::optional<platform::MasterEnvironmentFile> block;
    testing::MemoryConnection line;
    std::unique_ptr<menu::CommandStack> stack;
    std::unique_ptr<menu::Menu> menu;
};

// Replicate stops at 255 characters: 200 times two would be 400. The box leaves a blank on each
// side of its 50 characters, which makes 52 inside and 54 with the borders; on 80 columns that
// leaves a margin of (80 - 54) / 2 = 13.
TEST_F(MenuTest, ReplicateAndTheBox) {
    EXPECT_EQ(menu::Replicate("ab", 3), "ababab");
    EXPECT_EQ(menu::Replicate(" ", 0), "");
    EXPECT_EQ(menu::Replicate("xy", 200).size(), 255u);
    menu::Menu& m = caller(10);
    menu::BoxedLine(m, "Returning to: " + std::string(36, 'B')); // 50 characters
    const std::string& sent = line.sent();
    // The codes are CP437 line drawing: 0xDA and 0xBF are the upper corners, 0xC0 and 0xD9 the
    // lower ones, 0xC4 the horizontal line and 0xB3 the vertical.
    EXPECT_NE(sent.find(std::string(13, ' ') + "\xDA" + std::string(52, '\xC4') + "\xBF\r\n"),
              std::string::npos);
    EXPECT_NE(sent.find(std::string(13, ' ') + "\xB3 Returning to: "), std::string::npos);
    EXPECT_NE(sent.find(std::string(13, ' ') + "\xC0" + std::string(52, '\xC4') + "\xD9"),
              std::string::npos);
}

// The text stops before its last bracket, which is not part of what MenuChoices returns. No
// entries means no number at all, one entry gives 1 and twelve give 1-12. The door menu adds Q,
// and turning GoodBye off takes G away.
TEST_F(MenuTest, PromptChoices) {
    menu::Menu& m = caller(10);
    struct Case {
        std::uint8_t n;
        bool door_menu;
        bool goodbye;
        const char* choices;
    };
    const Case cases[] = {{0, false, true, "$RED$ [$CYAN$G,O,X"},
                          {1, false, true, "1$RED$],$RED$ [$CYAN$G,O,X"},
                          {1, true, true, "1$RED$]$RED$ [$CYAN$G,O,Q,X"},
                          {12, true, false, "1-12$RED$]$RED$ [$CYAN$O,Q,X"}};
    for (const Case& c : cases) {
        m.config.GoodbyeEnabled = c.goodbye ? "Y" : "N";
        EXPECT_EQ(menu::MenuChoices(m, c.n, c.door_menu), c.choices);
    }
}

// A level equal to the category's is enough, so 10 opens Games. Entries keep the number of their
// record: with the second one hidden, Visitors is still 3 and the prompt still says 1-3.
TEST_F(MenuTest, CategoryMenuListsWhatTheCallerMaySee) {
    menu::Menu& m = caller(10);
    // The first answer is the hidden category and must not be accepted; the second ends the menu.
    line.type("2\r1\r");
    ASSERT_TRUE(menu::CategoryMenu(m));
    EXPECT_EQ(m.category.Name, "Games");
    const std::string& sent = line.sent();
    EXPECT_NE(sent.find(" [1]  Games\r\n"), std::string::npos);
    EXPECT_EQ(sent.find("Sysop Tools"), std::string::npos);
    EXPECT_NE(sent.find(" [3]  Visitors\r\n"), std::string::npos);
    EXPECT_NE(
        sent.find(
            " [G]  GoodBye (Log Off)\r\n [O]  Operator Page\r\n [X]  Exit to THE TEST BOARD\r\n"),
        std::string::npos);
    EXPECT_NE(sent.find("Door Command [1-3] [G,O,X] [H]elp ? "), std::string::npos);
    // The hidden category's number only drew the menu again.
    int screens = 0;
    // Each drawing of the menu begins by clearing the screen, so the clear sequences count the
    // drawings: one at the start and one after the refused 2.
    for (std::size_t p = sent.find("\x1B[2J"); p != std::string::npos;
         p = sent.find("\x1B[2J", p + 1))
        ++screens;
    EXPECT_EQ(screens, 2);
}

// A letter counts only as the first character, and only if its command is enabled: with GoodBye
// off, G3 is read as 3. Otherwise the digits in the word make the number, so A1B is 1. A number
// past 255 wraps as a byte does: 257 - 256 = 1, which is Games.
TEST_F(MenuTest, CommandsByFirstCharacterAndDigitsFromAnywhere) {
    struct Case {
        const char* typed;
        bool goodbye;
        bool chosen;
        const char* category;
    };
    const Case cases[] = {{"A1B\r", true, true, "Games"},
                          {"257\r", true, true, "Games"},
                          {"G3\r", false, true, "Visitors"},
                          {"XYZ\r", true, false, ""}};
    for (const Case& c : cases) {
        menu::Menu& m = caller(10);
        m.config.GoodbyeEnabled = c.goodbye ? "Y" : "N";
        // The line is shared by all rows, so each row must use up exactly the keys it typed.
        line.type(c.typed);
        EXPECT_EQ(menu::CategoryMenu(m), c.chosen) << c.typed;
        // Visitors is level 100 and is chosen by a caller of level 10: a category that is shown
        // can also be opened.
        if (c.chosen)
            EXPECT_EQ(m.category.Name, c.category) << c.typed;
        else
            EXPECT_TRUE(m.exit_to_bbs);
    }
}

// One typed line feeds three prompts. The 1 picks the category, the 2 is taken by the door list
// without any new keys, and Q stays in PCBDOOR.
TEST_F(MenuTest, StackedCommandsAreTakenInTurnAndEchoed) {
    menu::Menu& m = caller(30);
    line.type("1;2:Q\r");
    ASSERT_TRUE(menu::CategoryMenu(m));
    menu::DoorListMenu(m);
    EXPECT_TRUE(m.door_chosen);
    EXPECT_EQ(m.door_number, 2);
    EXPECT_EQ(m.door.Name, "TRIVIA");
    EXPECT_NE(line.sent().find("[H]elp ? 2\r\n"), std::string::npos); // taken from the stack
    EXPECT_TRUE(m.stack.has_commands());
    EXPECT_EQ(pcbdoor(), "Q"); // goes on to the start after the door
}

// Semicolon, colon, comma and blank all separate words. Two separators in a row, or one at the
// start, give an empty word; one at the end gives nothing, so "3;2;" is two words. An empty word
// is still a word, and only an empty optional tells that the stack has run out.
TEST_F(MenuTest, StackedWordsComeOffPcbdoorInTurn) {
    menu::Menu& m = caller(30);
    struct Case {
        const char* typed;
        std::vector<std::string> words;
    };
    const Case cases[] = {
        {"1;5:X", {"1", "5", "X"}}, {"3;2;", {"3", "2"}}, {"1,,2", {"1", "", "2"}},
        {" 1", {"", "1"}},          {"7", {"7"}},
    };
    for (const Case& c : cases) {
        // Each row starts from an empty stack, because the row before it popped until nothing was
        // left.
        ASSERT_TRUE(m.stack.push(c.typed));
        EXPECT_TRUE(m.stack.has_commands());
        std::vector<std::string> words;
        while (std::optional<std::string> w = m.stack.pop()) words.push_back(*w);
        EXPECT_EQ(words, c.words) << c.typed;
        EXPECT_FALSE(m.stack.has_commands());
        // The last pop removes the variable.
        EXPECT_EQ(platform::read_master_block(block->path())->find("PCBDOOR"), std::string::npos);
    }
    EXPECT_EQ(line.sent().find("Bad Env"), std::string::npos);
}

// Dead owner, no block, no room: "Bad Env", and the first command of the typed line as the
// kit splits it is carried out.
TEST_F(MenuTest, WithoutAStoreTheFirstTypedCommandIsCarriedOut) {
    // A child that has exited and been waited for leaves a process number that belongs to nobody,
    // which makes a block with that owner stale.
    const pid_t child = fork();
    if (child == 0) _exit(0);
    waitpid(child, nullptr, 0);
    dir.write("stale.env",
              platform::encode_master_header({static_cast<std::uint32_t>(child), 160, 0}) +
                  platform::env_block_build({}, 160));
    // The spare room is 0 bytes, so the block is valid but PCBDOOR cannot be added to it.
    auto full = platform::MasterEnvironmentFile::create(platform::env_block_build({"A=1"}, 0));
    ASSERT_TRUE(full);
    const std::string places[] = {"", dir.file("stale.env"), full->path()};
    for (const std::string& place : places) {
        env.set(platform::MASTER_ENVIRONMENT_VARIABLE, place);
        menu::Menu& m = caller(30);
        // The same line serves all three places; without this the "Bad Env" of an earlier round
        // would satisfy the check.
        line.clear_sent();
        line.type("2;1\r");
        menu::ReadMenuCommand(m, "1-2", false);
        // Only the 2 is carried out. The 1 after it has nowhere to be kept and is dropped, so the
        // stack stays empty.
        EXPECT_EQ(m.kit.term.command_word, "2") << place;
        EXPECT_NE(line.sent().find("? 2;1\r\nBad Env\r\n"), std::string::npos) << line.sent();
        EXPECT_FALSE(m.stack.has_commands());
    }
    // The s suffix keeps both zero bytes, the end of the string and the end of the block; a plain
    // literal would be compared only up to the first.
    EXPECT_EQ(platform::read_master_block(full->path()), "A=1\0\0"s); // unchanged
}

// A caller who has already typed ahead is not held up: with words in PCBDOOR the greeting returns
// without showing its file or waiting for a key. Once PCBDOOR is empty the same call shows it, and
// the Enter typed before answers its wait.
TEST_F(MenuTest, StackedCommandsSkipTheGreeting) {
    menu::Menu& m = caller(30);
    dir.write("TREV/TRWELC", "Hello there\r\n");
    env.unset("TREVNTI");
    set_pcbdoor("1 2");
    menu::ShowGreeting(m, "TRWELC");
    EXPECT_EQ(line.sent().find("Hello there"), std::string::npos);
    set_pcbdoor("");
    line.type("\r");
    menu::ShowGreeting(m, "TRWELC");
    EXPECT_NE(line.sent().find("Hello there"), std::string::npos);
}

// Only a door launch hands stacked commands on to the next start; every other way out
// drops them, so they never reach the next caller.
TEST_F(MenuTest, EveryWayOutButALaunchClearsTheStack) {
    // The ways out are plain function pointers, which lambdas without captures convert to. The
    // field left is what PCBDOOR must hold afterwards.
    struct Case {
        const char* name;
        void (*leave)(menu::Menu&);
        int exit_code;
        const char* left;
    };
    const Case cases[] = {
        {"exit to the board", [](menu::Menu& m) { menu::ReturnToBoard(m); }, 0, ""},
        {"log-off", [](menu::Menu& m) { menu::LogOffCaller(m); }, 0, ""},
        {"fatal error", [](menu::Menu& m) { kit::fatal_error(m.kit, "broken"); }, 99, ""},
        {"memory refused",
         [](menu::Menu& m) {
             // Asking for 4096 bytes from a pool of 1024 cannot succeed, and the refusal ends the
             // program with 99 as a fatal error does.
             m.kit.dos.set_memory_pool(1024);
             m.kit.dos.dos_getmem(4096);
         },
         99, ""},
        {"door launch",
         [](menu::Menu& m) {
             // The door is filled in by hand, so no list has to be read and no keys typed.
             m.door.Name = "TRIVIA";
             m.door.CommandLines[0] = "TRIVIA.SH";
             menu::LaunchDoor(m);
         },
         0, "5 X"},
    };
    const platform::EnvironmentBlock master = platform::FindMasterEnvironment(env);
    for (const Case& c : cases) {
        menu::Menu& m = caller(30);
        // Set again for each row, as the row before it has normally cleared it.
        set_pcbdoor("5 X");
        // What the visit keeps beside them: its start and its terminal's character set.
        ASSERT_TRUE(platform::SetMasterVariable(master, "TRLOGON", "09:00"));
        ASSERT_TRUE(platform::SetMasterVariable(master, "TRCHARSET", "UTF8"));
        EXPECT_EQ(testing::exit_code_of([&] { c.leave(m); }), c.exit_code) << c.name;
        EXPECT_EQ(pcbdoor(), c.left) << c.name;
        // The two visit variables share the fate of the stack: a launch keeps all three for the
        // start after the door, and any other way out here removes them, so the next caller begins
        // without them.
        const bool kept = *c.left != '\0';
        EXPECT_EQ(platform::GetMasterVariable(master, "TRLOGON"), kept ? "09:00" : "") << c.name;
        EXPECT_EQ(platform::GetMasterVariable(master, "TRCHARSET"), kept ? "UTF8" : "") << c.name;
    }
}

// A stacked word is shown as typed: macros of the caller's never expand in the echo.
TEST_F(MenuTest, StackedWordsAreEchoedWithoutMacros) {
    // Z and the two macro words are no commands, so each only brings the prompt back and the next
    // word is taken from the stack. The X at the end is what lets the menu return.
    menu::Menu& m = caller(30);
    line.type("Z;$PLAY$;@MORE@;X\r");
    EXPECT_FALSE(menu::CategoryMenu(m));
    EXPECT_TRUE(m.exit_to_bbs);
    const std::string& sent = line.sent();
    EXPECT_NE(sent.find("[H]elp ? $PLAY$\r\n"), std::string::npos) << sent;
    EXPECT_NE(sent.find("[H]elp ? @MORE@\r\n"), std::string::npos) << sent;
    // An expanded @MORE@ would have put its own prompt on the line.
    EXPECT_EQ(sent.find("More:"), std::string::npos) << sent;
    EXPECT_EQ(sent.find(dir.path()), std::string::npos) << sent; // the start directory
}

// The name, the blanks and the level together fill 33 columns, so the descriptions line up: CHESS
// has 5 + 23 + 5 for "(20) ", TRIVIA has 6 + 27. A door of level 0 shows no level.
TEST_F(MenuTest, DoorLinesFillThirtyThreeColumns) {
    menu::Menu& m = caller(30);
    m.category.DoorFile = "TR957";
    line.type("Q\r");
    menu::DoorListMenu(m);
    EXPECT_TRUE(m.back_to_categories);
    const std::string& sent = line.sent();
    EXPECT_NE(
        sent.find(" [1]  CHESS" + std::string(23, ' ') + "(20) Play chess against the board\r\n"),
        std::string::npos);
    EXPECT_NE(sent.find(" [2]  TRIVIA" + std::string(27, ' ') + "Questions and answers\r\n"),
              std::string::npos);
    EXPECT_NE(sent.find("Door Command [1-2] [G,O,Q,X] [H]elp ? "), std::string::npos);
}

// No keys are typed because none may be needed: the list has to return before it draws or asks.
// All three flags stay false, which tells the caller of DoorListMenu that nothing was decided.
TEST_F(MenuTest, MissingDoorFileReturnsAtOnce) {
    menu::Menu& m = caller(30);
    m.category.DoorFile = "NOSUCH";
    menu::DoorListMenu(m);
    EXPECT_FALSE(m.door_chosen || m.back_to_categories || m.exit_to_bbs);
    EXPECT_TRUE(line.sent().empty());
}

// The list lets a caller of level 10 pick a door of level 20; it is LaunchDoor that checks the
// level. It then returns instead of ending the program, so the menu can go on. The second Enter is
// there for the pause after the message.
TEST_F(MenuTest, RefusedDoorWritesNothing) {
    menu::Menu& m = caller(10);
    m.category.DoorFile = "TR957";
    line.type("1\r\r");
    menu::DoorListMenu(m);
    ASSERT_TRUE(m.door_chosen);
    menu::LaunchDoor(m);
    EXPECT_NE(line.sent().find("\aYour Security Level Is Too Low To Open CHESS!"),
              std::string::npos);
    EXPECT_FALSE(dir.exists("PCB/RUNDOOR.BAT"));
    // A log entry has a fixed length: 6 blanks, 56 characters padded with blanks, and the line
    // end, 64 bytes in all. Here the text has 33 characters, so 23 blanks follow.
    EXPECT_EQ(log(), "      Invalid Security for Door (CHESS)" + std::string(23, ' ') + "\r\n");
}

// A launch ends the program with 0 and leaves the work to the batch. $ND$ in the command becomes
// the node's directory, and the drop file carries the caller's level 30 and the 55 minutes left.
TEST_F(MenuTest, LaunchWritesTheBatchTheInfoFileAndTheLog) {
    menu::Menu& m = door_chosen("2\r");
    ASSERT_TRUE(m.door_chosen);
    EXPECT_EQ(testing::exit_code_of([&] { menu::LaunchDoor(m); }), 0);
    EXPECT_EQ(dir.read("PCB/RUNDOOR.BAT"), "TRIVIA.SH C:\\PCB\\\r\n");
    EXPECT_EQ(dir.read("DOORS/dorinfo1.def"), "THE TEST BOARD\r\nJOHN\r\nSYSOP\r\nCOM1\r\n"
                                              "38400 BAUD,N,8,1\r\n0\r\nMARY\r\nJONES\r\n"
                                              "SPRINGFIELD             \r\n0\r\n30\r\n55\r\n");
    EXPECT_EQ(log(), "      Opened Door (TRIVIA) at 09:05" + std::string(27, ' ') + "\r\n");
    EXPECT_EQ(dir.read("PCB/PCBOARD.SYS").size(), 128u); // handed back to the host
}

// Host fields with line ends or other control characters stay on their own line.
TEST_F(MenuTest, ControlCharactersInHostFieldsBecomeBlanks) {
    // Doors read this file by line number, so a line end inside the city would move all that
    // follows and put 110 where another value belongs. Each control character becomes one blank,
    // which keeps the city at its 24 characters.
    menu::Menu& m = caller(30);
    m.kit.user.set_text(kit::usr::CITY, "X\r\n110\r\n\x1b[2J\x7f");
    m.kit.user.set_text(kit::usr::NAME, "MARY\nJONES");
    m.category.DoorFile = "TR957";
    line.type("2\r");
    menu::DoorListMenu(m);
    EXPECT_EQ(testing::exit_code_of([&] { menu::LaunchDoor(m); }), 0);
    const std::string info = dir.read("DOORS/dorinfo1.def");
    // The file has 12 lines whatever the fields contain.
    EXPECT_EQ(std::count(info.begin(), info.end(), '\n'), 12) << info;
    // The name is divided at a blank, and a line feed is not one: the first-name line takes the
    // whole name and the last-name line stays empty.
    EXPECT_NE(info.find("\r\nMARY JONES\r\n\r\nX  110   [2J " + std::string(11, ' ') + "\r\n"),
              std::string::npos)
        << info;
    EXPECT_NE(info.find("\r\n30\r\n"), std::string::npos); // the caller's own level
}

// The drop file goes down before RUNDOOR.BAT: a launch that fails on the batch leaves
// this caller's file (never the batch beside an older one).
TEST_F(MenuTest, TheDropFileIsPlacedBeforeTheBatch) {
    // The old file shows whether the new one was written, as the launch must have replaced it by
    // the time the batch fails.
    dir.write("DOORS/dorinfo1.def", "OLD CALLER\r\n");
    menu::Menu& m = door_chosen("2\r");
    files.fail_open("C:\\PCB\\RUNDOOR.BAT", platform::DOS_ACCESS_DENIED);
    // EXPECT_EXIT runs the launch in a child process. What the child wrote to disk can be checked
    // afterwards, but its changes to objects in memory are lost.
    EXPECT_EXIT(menu::LaunchDoor(m), ::testing::ExitedWithCode(101), "");
    EXPECT_FALSE(dir.exists("PCB/RUNDOOR.BAT"));
    // The board's name has 14 characters, 16 with its line end.
    EXPECT_EQ(dir.read("DOORS/dorinfo1.def").substr(0, 16), "THE TEST BOARD\r\n");
}

// The batch finds RUNDOOR.BAT only once the host's files went back: a closing that fails on
// a full disk leaves none, and the caller's door is not run for a call left half done.
TEST_F(MenuTest, AFailedClosingLeavesNoBatch) {
    // TRIVIA is chosen because it has a drop file, which shows how far the launch came.
    menu::Menu& m = door_chosen("2\r");
    set_pcbdoor("1 3");
    // With a limit of 0 bytes even the first write to PCBOARD.SYS fails.
    files.limit_writes("C:\\PCB\\PCBOARD.SYS", 0);
    if (chdir(dir.path().c_str()) != 0) std::abort(); // $door.err lands here
    EXPECT_EQ(testing::exit_code_of([&] { menu::LaunchDoor(m); }), 99);
    EXPECT_FALSE(dir.exists("PCB/RUNDOOR.BAT"));
    EXPECT_TRUE(dir.exists("DOORS/dorinfo1.def")); // written first; useless without the batch
    EXPECT_EQ(pcbdoor(), "");                      // nor the stacked commands to whoever calls next
    // The batch must not be left under a temporary name either.
    for (const auto& e : std::filesystem::directory_iterator(dir.file("PCB")))
        EXPECT_EQ(e.path().filename().string().find(".trtmp-"), std::string::npos) << e.path();
}

// A door without a drop file must not find the one a previous caller's door got.
TEST_F(MenuTest, APreviousCallersDropFileIsRemoved) {
    // CHESS has no drop file of its own, so nothing would overwrite the old one; it has to be
    // deleted. The number in the name is the node's, and this is node 1, so dorinfo2.def must
    // stay.
    dir.write("DOORS/dorinfo1.def", "OLD CALLER\r\n");
    dir.write("DOORS/dorinfo2.def", "NODE TWO\r\n");
    menu::Menu& m = door_chosen("1\r");
    ASSERT_EQ(m.door.Name, "CHESS");
    EXPECT_EQ(testing::exit_code_of([&] { menu::LaunchDoor(m); }), 0);
    EXPECT_TRUE(dir.exists("PCB/RUNDOOR.BAT"));
    EXPECT_FALSE(dir.exists("DOORS/dorinfo1.def"));
    EXPECT_TRUE(dir.exists("DOORS/dorinfo2.def")); // another node's
}

// A drop file that cannot be written leaves no older copy for the door either.
TEST_F(MenuTest, AFailedDropFileLeavesNoOldCopy) {
    dir.write("DOORS/dorinfo1.def", "OLD CALLER\r\n");
    menu::Menu& m = door_chosen("2\r");
    // Ten bytes let the write begin and then fail, so there could be a partial file as well as the
    // old one. Neither may remain, but the launch itself goes on and exits with 0.
    files.limit_writes("C:\\DOORS\\dorinfo1.def", 10);
    EXPECT_EQ(testing::exit_code_of([&] { menu::LaunchDoor(m); }), 0);
    EXPECT_TRUE(dir.exists("PCB/RUNDOOR.BAT"));
    EXPECT_FALSE(dir.exists("DOORS/dorinfo1.def"));
}

// A board that started the call with a drop file keeps it: a door asking for a file of that
// name in that directory does not get it written over, nor is it removed as stale.
TEST_F(MenuTest, TheBoardsOwnDropFileIsNeverReplacedOrRemoved) {
    // The board's path is a native one while the door record has a DOS path, so the two must be
    // recognised as the same file in spite of their different spelling.
    menu::Menu& m = caller(30);
    const std::string boards = "2\r\n5\r\n38400\r\nBoard\r\n1\r\nA\r\nA\r\n1\r\n9\r\n1\r\n1\r\n";
    dir.write("DOORS/door32.sys", boards);
    m.kit.caller.drop_kind = kit::DropFileKind::Door32;
    m.kit.caller.drop_file_path = dir.file("DOORS/door32.sys");
    m.category.DoorFile = "TR957";
    line.type("2\r");
    menu::DoorListMenu(m);
    // D and S write files of other names and must not sweep the board's file away as stale. Kind 3
    // asks for the very name the board uses, which is refused with the invalid-path message.
    for (const char* kind : {"D", "3", "S"}) {
        m.door.InfoFileKind = kind;
        menu::PlaceDropFiles(m);
        EXPECT_EQ(dir.read("DOORS/door32.sys"), boards) << kind;
    }
    EXPECT_TRUE(dir.exists("DOORS/DOOR.SYS"));
    // The message goes to the node's screen, and it says DORINFO for the other kinds as well.
    EXPECT_NE(console.written().find("INVALID PATH FOR DORINFO FILE!!"), std::string::npos);
}

// One door record serves every node: its information-file path names the node's directory
// with the same macros as its command lines.
TEST_F(MenuTest, TwoNodesShareOneDoorRecord) {
    // The same door record is used in both rounds; only the node's number and directory change.
    for (const char* node : {"1", "2"}) {
        menu::Menu& m = caller(30);
        m.config.NodeNumber = node;
        m.config.NodeDirectory = std::string("C:\\NODE") + node + "\\";
        dir.file(std::string("NODE") + node + "/x");
        m.door = MakeDoorRecord("GAME", "", 0, {"GAME.SH $ND$door32.sys"}, "3", "C:\\NODE$N$\\");
        EXPECT_EQ(testing::exit_code_of([&] { menu::LaunchDoor(m); }), 0);
    }
    for (const char* node : {"1", "2"}) {
        const std::string drop = dir.read(std::string("NODE") + node + "/door32.sys");
        // The node's number is the last line of door32.sys, so the end of the file tells whose it
        // is.
        EXPECT_TRUE(drop.ends_with(std::string("\r\n") + node + "\r\n")) << drop; // line 11
        EXPECT_EQ(dir.read(std::string("NODE") + node + "/RUNDOOR.BAT"),
                  std::string("GAME.SH C:\\NODE") + node + "\\door32.sys\r\n");
    }
    // A path used without expansion would have made or needed a directory with this literal name.
    EXPECT_FALSE(dir.exists("NODE$N$"));
}

// The path is expanded whole; one that the DOS file layer would cut to another name is
// refused as an invalid path, and the door runs without it.
TEST_F(MenuTest, AnInfoPathTooLongOnceExpandedIsInvalid) {
    // In the first row the full name has 7 + 21 + 12 = 40 characters and fits. In the second it
    // has 55 + 12 = 67, while RUNDOOR.BAT in the same node's directory needs only 34 + 11 = 45 and
    // is still written.
    const std::string doors(20, 'E');
    const std::string node(30, 'D');
    const struct {
        std::string node_dir;
        std::string dir;
        bool written;
    } cases[] = {
        {"C:\\PCB\\", "PCB", true},
        // 55 characters: "dorinfo1.def" takes the name past the 64 the file layer keeps.
        {"C:\\" + node + "\\", node, false},
    };
    for (const auto& c : cases) {
        dir.file(c.dir + "/" + doors + "/x");
        // The message is looked for in each round, so the screen text of the round before must be
        // gone.
        console.clear_written();
        menu::Menu& m = caller(30);
        m.config.NodeDirectory = c.node_dir;
        m.door = MakeDoorRecord("GAME", "", 0, {"GAME.SH"}, "D", "$ND$" + doors + "\\");
        EXPECT_EQ(testing::exit_code_of([&] { menu::LaunchDoor(m); }), 0);
        EXPECT_TRUE(dir.exists(c.dir + "/RUNDOOR.BAT"));
        EXPECT_EQ(dir.exists(c.dir + "/" + doors + "/dorinfo1.def"), c.written) << c.node_dir;
        // The message and the file exclude each other: it appears exactly when no drop file was
        // written.
        EXPECT_EQ(console.written().find("INVALID PATH FOR DORINFO FILE!!") == std::string::npos,
                  c.written);
    }
    // Cut to 64, the name would have been this file's.
    EXPECT_FALSE(dir.exists(node + "/" + doors + "/dorin"));
}

// Doors on Linux open door32.sys and DOOR.SYS by their exact names: a copy in another case
// (a previous caller's, another program's) never takes the name of the one written, and every
// stale copy goes, but the board's own stays.
TEST_F(MenuTest, TheDoorsDropFileHasItsExactName) {
    // Files of the other kinds are stale too, so S also removes door32.sys and dorinfo1.def. In
    // the last row the board's own file has the wanted name in another case; it stays, the other
    // copy goes and no new one is written.
    const struct {
        const char* kind;
        std::vector<std::string> before; // in DOORS
        std::vector<std::string> after;
    } cases[] = {
        {"3", {"DOOR32.SYS", "Door32.Sys"}, {"door32.sys"}},
        {"S", {"door.sys", "Door.Sys"}, {"DOOR.SYS"}},
        {"S", {"door32.sys", "DOOR32.SYS", "dorinfo1.def"}, {"DOOR.SYS"}},
        {"D", {"DOOR.SYS", "door.sys", "Door32.sys"}, {"dorinfo1.def"}},
        {"3", {"door32.sys", "DOOR32.SYS=board"}, {"DOOR32.SYS"}},
    };
    for (const auto& c : cases) {
        // The rows compare the whole directory, so each must start with an empty one.
        std::filesystem::remove_all(dir.file("DOORS"));
        std::filesystem::create_directories(dir.file("DOORS"));
        menu::Menu& m = caller(30);
        m.kit.caller.drop_kind = kit::DropFileKind::None;
        for (std::string name : c.before) {
            // The suffix "=board" marks the file that the board itself started the call with. It
            // has 6 characters and is cut off before the file is written.
            if (name.ends_with("=board")) {
                name.resize(name.size() - 6);
                m.kit.caller.drop_kind = kit::DropFileKind::Door32;
                m.kit.caller.drop_file_path = dir.file("DOORS/" + name);
            }
            dir.write("DOORS/" + name, "OLD\r\n");
        }
        m.category.DoorFile = "TR957";
        line.type("2\r");
        menu::DoorListMenu(m);
        m.door.InfoFileKind = c.kind;
        menu::PlaceDropFiles(m);
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(dir.file("DOORS")))
            names.push_back(e.path().filename().string());
        // A directory is listed in no particular order, so the names are sorted before they are
        // compared.
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, c.after) << c.kind << " " << c.before[0];
    }
}

// A DOOR32.SYS board's real name and alias go on to the doors as the board gave them, also
// when the menu calls the caller by the alias (UseAlias).
TEST_F(MenuTest, TheBoardsNamesGoOnToTheDoors) {
    // The first two rows differ only in what the menu calls the caller and must give the same
    // lines: user number, real name, alias. DOOR.SYS is checked for the alias after the sysop's
    // name.
    const struct {
        const char* full_name; // as the menu calls the caller: the alias with UseAlias
        const char* kind;
        const char* file;
        const char* names; // the lines that name the caller
    } cases[] = {
        {"Ann Smith", "3", "door32.sys", "\r\n7\r\nAnn Smith\r\nLighthouse\r\n"},
        {"Lighthouse", "3", "door32.sys", "\r\n7\r\nAnn Smith\r\nLighthouse\r\n"},
        {"Ann Smith", "S", "DOOR.SYS", "\r\nJOHN SYSOP\r\nLighthouse\r\n"},
    };
    for (const auto& c : cases) {
        menu::Menu& m = caller(30);
        m.kit.caller.FullName = c.full_name;
        m.kit.caller.drop_real_name = "Ann Smith";
        m.kit.caller.drop_alias = "Lighthouse";
        m.kit.pcboard_sys.set_word(kit::sys::USER_NUMBER, 7);
        m.category.DoorFile = "TR957";
        line.type("2\r");
        menu::DoorListMenu(m);
        m.door.InfoFileKind = c.kind;
        menu::PlaceDropFiles(m);
        const std::string text = dir.read(std::string("DOORS/") + c.file);
        EXPECT_NE(text.find(c.names), std::string::npos) << c.full_name << "\n" << text;
    }
}

// The directory is checked before anything is written or sent. The sysop's screen gets the
// message, the caller's line gets nothing, and LaunchDoor returns so that the menu can go on.
TEST_F(MenuTest, MissingNodeDirectoryRefusesTheLaunch) {
    menu::Menu& m = caller(30);
    m.config.NodeDirectory = "C:\\NOPE\\";
    m.door.Name = "TRIVIA";
    menu::LaunchDoor(m);
    EXPECT_NE(console.written().find("\aINVALID NODE DIRECTORY - CHECK CONFIG FILE!"),
              std::string::npos);
    EXPECT_TRUE(line.sent().empty());
    // The pause is taken on the test's clock. The upper bound leaves 100 ms for short waits beside
    // the 2500 and would still catch a second pause.
    EXPECT_GE(clock.slept_ms(), 2500u);
    EXPECT_LT(clock.slept_ms(), 2600u);
}

TEST_F(MenuTest, HelpScreens) {
    menu::Menu& m = caller(30);
    // The help waits for Enter at its end, so the key is typed before the call.
    line.type("\r");
    menu::ShowMainHelp(m);
    const std::string& sent = line.sent();
    EXPECT_NE(sent.find("Trevanti Main Menu Help\r\n" + std::string(24, '\xCD') + "\r\n"),
              std::string::npos);
    EXPECT_NE(sent.find("   (G) Log Off of THE TEST BOARD\r\n"), std::string::npos);
    EXPECT_NE(sent.find("a comma, a semicolon, or a colon. Example: 1;5;2;4;X"), std::string::npos);
    EXPECT_NE(sent.find("Press (Enter) to continue:"), std::string::npos);
}

// With the page bell off the caller is turned away without a question, so no keys are needed.
TEST_F(MenuTest, PagingWhenTheSysopIsAway) {
    menu::Menu& m = caller(30);
    m.kit.pcboard_sys.set_text(kit::sys::PAGE_BELL, " 0");
    menu::PageSysop(m);
    EXPECT_NE(line.sent().find("The SysOp is currently unavailable for chat."), std::string::npos);
}

TEST_F(MenuTest, PagingRunsTheOperatorPage) {
    menu::Menu& m = caller(30);
    m.kit.pcboard_sys.set_flag(kit::sys::PAGE_BELL, true);
    // The first line accepts the page and the second is the text the caller adds to it.
    line.type("Y\rmy door hangs\r");
    menu::PageSysop(m);
    // One dot is sent for each of the 30 seconds, and no key cuts the page short.
    EXPECT_THAT(line.sent(), ::testing::HasSubstr("Page ends in 30 seconds.  (Ctrl-K) Aborts." +
                                                  std::string(30, '.') + "\r\n\r\n"));
    // This is the same 56-character entry as for a door: 23 characters of text and 33 blanks.
    EXPECT_EQ(log(), "      Operator Paged at 09:05" + std::string(33, ' ') + "\r\n");
}

// The whole visit on a node with its host files, a caller online at 9600 and the sysop at
// the node's keyboard.
class VisitTest : public MenuTest {
  protected:
    // Runs after MenuTest's constructor, so the directories, the category file and the master
    // environment are there already. Here the caller comes from the host's files, which the
    // program reads itself, and not from caller().
    VisitTest() {
        namespace host = testing::host;
        kit::PcboardSys sys = host::caller_record();
        sys.set_word(kit::sys::LOGON_MINUTE, 9 * 60);
        sys.set_text(kit::sys::LOGON_TIME, "09:00");
        for (std::size_t at : {kit::sys::USED_EARLIER, kit::sys::ADD_TIME, kit::sys::CREDIT})
            sys.set_word(at, 0);
        sys.set_word(kit::sys::ALLOWED, 60);
        dir.write("PCB/PCBOARD.SYS", host::bytes_of(sys));
        std::vector<std::string> lines = host::board_lines(150);
        // The indexes are written as line number minus one, so they can be compared with the
        // numbered lines of PCBOARD.DAT.
        lines[29 - 1] = "C:\\PCB\\USERS";
        lines[30 - 1] = "C:\\PCB\\CALLER";
        lines[90 - 1] = " 0";
        lines[112 - 1] = " 0";
        dir.write("PCB/PCBOARD.DAT", host::joined(lines));
        std::string users;
        // All three records have level 20, so a change to the caller's level stands out.
        for (unsigned n = 1; n <= 3; ++n)
            users += host::bytes_of(host::user_record(n, 20, "000000", 5));
        dir.write("PCB/USERS", users);
        NodeConfig cfg;
        cfg.BoardName = "THE TEST BOARD";
        cfg.NodeNumber = "1";
        cfg.NodeDirectory = "C:\\PCB\\";
        dir.write("TREV/TR1.CNF", NodeConfigLines(cfg));
    }
    // Runs the program to its end, which must be exit code 0.
    void visit(kit::Connection* port) {
        // This kit takes the scripted keyboard as its console, so the sysop's keys reach it. The
        // stack and the menu refer to the kit and are declared after it, which means they are
        // destroyed first.
        kit::Kit k(kit::KitPlatform{files, clock, env, keyboard, nullptr, &test_exit});
        kit::connect_terminal(k);
        kit::connect_caller(k);
        k.port = port;
        kit::prepare_kit(k, args);
        menu::CommandStack master_stack(k);
        menu::Menu m(k, master_stack);
        EXPECT_EQ(testing::exit_code_of([&] { menu::MenuMain(m, args); }), 0);
        // The hook is taken down while the kit still exists, so that a later exit of the test
        // process does not act on a finished visit.
        kit::remove_exit_hook();
    }
    std::uint8_t users_level() {
        // User records are 400 bytes long, so this is byte 107 of the second one. The cast keeps
        // levels above 127 from turning negative where char is signed.
        return static_cast<std::uint8_t>(dir.read("PCB/USERS")[400 + 107]);
    }

    // Keys pressed here before visit() are waiting when the program first looks at the keyboard.
    testing::ScriptedConsole keyboard;
    const std::vector<std::string> args{"TR1.CNF", "C:\\PCB"};
};

// A lock-out differs from a disconnect by the level in the USERS file, which drops from 20 to 0.
// Both then close the call, which the "Off Automatically" entry shows.
TEST_F(VisitTest, TheSysopsLockOutClosesTheCall) {
    const std::string before = dir.read("PCB/PCBOARD.SYS");
    keyboard.press_extended(60); // F2
    visit(&line);
    EXPECT_EQ(users_level(), 0);
    EXPECT_THAT(log(), ::testing::HasSubstr("      Automatic Lock-Out completed!"));
    EXPECT_THAT(log(), ::testing::HasSubstr("Off Automatically"));
    const std::string after = dir.read("PCB/PCBOARD.SYS");
    // The first 9 bytes remain and the other 128 - 9 = 119 are blank.
    EXPECT_EQ(after.substr(9), std::string(119, ' ')); // the caller is logged off
    EXPECT_NE(after, before);
}

TEST_F(VisitTest, TheSysopsDisconnectClosesTheCall) {
    keyboard.press_extended(66); // F8
    visit(&line);
    // A disconnect ends only this call: the level is still 20, and the caller can log on again.
    EXPECT_EQ(users_level(), 20);
    EXPECT_THAT(log(), ::testing::HasSubstr("      Automatic Disconnect Completed!"));
    EXPECT_THAT(log(), ::testing::HasSubstr("Off Automatically"));
    EXPECT_EQ(dir.read("PCB/PCBOARD.SYS").substr(9), std::string(119, ' '));
}

// With the line gone the program still exits with 0 but leaves PCBOARD.SYS and USERS byte for byte
// as they were, without logging the caller off. Only the log entry is added and the stacked
// commands are removed.
TEST_F(VisitTest, ALostCarrierEndsWithoutClosing) {
    set_pcbdoor("1 2");
    const std::string sys = dir.read("PCB/PCBOARD.SYS");
    const std::string users = dir.read("PCB/USERS");
    // The carrier is dropped first because visit() returns only when the program has ended.
    line.drop_carrier();
    visit(&line);
    EXPECT_THAT(log(), ::testing::HasSubstr("      Carrier Lost ..."));
    EXPECT_THAT(log(), ::testing::Not(::testing::HasSubstr("Off Automatically")));
    EXPECT_EQ(dir.read("PCB/PCBOARD.SYS"), sys);
    EXPECT_EQ(dir.read("PCB/USERS"), users);
    EXPECT_EQ(pcbdoor(), ""); // not for the next caller
}

} // namespace
} // namespace trevanti
