// TRConfig on a real pseudo-terminal, read through a terminal emulator: the sysop's keys go
// in, and the screens and the data files it leaves are checked.
#include "editor/editor.h"
#include "shared/records.h"
#include "tests/e2e/terminal_session.h"
#include "tests/support/temp_dir.h"
#include "toolkit/pop_up_menu.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>
#include <thread>

namespace trevanti {
namespace {

using testing::TempDir;
using testing::TerminalSession;

// These are the bytes an xterm sends for the keys, matching the TERM=xterm that Editor::start
// sets. ENTER is a carriage return, as the key sends, not a newline.
constexpr const char* END = "\033[F";
constexpr const char* HOME = "\033[H";
constexpr const char* TAB = "\t";
constexpr const char* F10 = "\033[21~";
constexpr const char* ENTER = "\r";

// A length-prefixed text field of n characters as stored: the length, the text, zeros.
std::string text(std::size_t n, std::string_view s) {
    // The field takes n + 1 bytes whatever the text: text(40, "Games") is the byte 5, five letters
    // and 35 zeros, 41 in all. The text must be no longer than n, or the string grows and each
    // later field of the record shifts.
    std::string bytes(n + 1, '\0');
    bytes[0] = static_cast<char>(s.size());
    bytes.replace(1, s.size(), s);
    return bytes;
}

// Low byte first: 20 gives 14 00 and 300 would give 2C 01 in hex. The braces build the string from
// two characters, so a zero byte is kept rather than ending it.
std::string int16(int v) {
    return {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)};
}

// One category record is 41 + 9 + 2 + 2 + 2 = 56 bytes, the stride the tests below cut files by.
// The door file's field starts at offset 41, right after the name.
std::string category(std::string_view name, std::string_view door_file, int level,
                     std::string_view show, std::string_view deleted = "N") {
    return text(40, name) + text(8, door_file) + int16(level) + text(1, show) + text(1, deleted);
}

// Builds a whole CATEGORY.DAT, numbering the door files TR1, TR2 and so on in the order of the
// names. The list of deletion marks may be shorter than the names; records past its end get "N".
std::string categories(std::initializer_list<std::string_view> names,
                       std::initializer_list<std::string_view> deleted = {}) {
    std::string bytes;
    auto mark = deleted.begin();
    int n = 0;
    for (std::string_view name : names) {
        bytes += category(name, "TR" + std::to_string(++n), 10, "N",
                          mark != deleted.end() ? *mark++ : "N");
    }
    return bytes;
}

// A PC colour number as the terminal's ANSI colour index (PC blue 1 is ANSI 4, red 4 is 1).
int ansi(int pc) {
    // The two numberings swap the red and blue bits, and the bright bit (8) is carried over
    // unchanged. So ansi(12) looks up 12 & 7 = 4, gets 1, and adds 8 for 9, bright red.
    constexpr int ANSI[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    return ANSI[pc & 7] + (pc & 8);
}

// One program run in its own directory. The session is declared after the directory so that it is
// destroyed first: a program still running is killed and reaped before the directory object goes.
// A failed ASSERT in a helper returns from that helper alone, and the test carries on with its
// next line.
struct Editor {
    TempDir dir;
    std::unique_ptr<TerminalSession> session;

    // Data files the program should find at startup are written to dir before this call. A
    // non-empty limit is a file-size limit in the shell's ulimit -f blocks.
    void start(std::map<std::string, std::string> env = {}, int rows = 25,
               const std::string& limit = {}) {
        // These three replace whatever the caller passed under the same names. Drive C: becomes
        // the test's directory, which is why paths such as C:\TR1.CNF on the screens mean files in
        // dir.
        env["DOSDRIVES"] = "C=" + dir.path();
        env["TERM"] = "xterm";
        env["LC_ALL"] = "C.UTF-8";
        TerminalSession::Options o;
        // The limit is set in a shell so that it binds the program and not the test. The shell
        // then execs the program, which keeps the process id, so wait_exit and the destructor
        // still act on the program itself.
        if (limit.empty())
            o.argv = {TRCONFIG_BIN};
        else
            o.argv = {"/bin/sh", "-c", "ulimit -f " + limit + "; exec " TRCONFIG_BIN};
        o.cwd = dir.path();
        o.env = env;
        o.rows = rows;
        session = std::make_unique<TerminalSession>(o);
        // Waiting for the main menu here lets a test type its first key straight after start.
        ASSERT_TRUE(session->wait_for("Edit Configuration Files")) << session->screen_text();
    }
    // Sends at once, without looking at the screen, so use it where an earlier wait has shown that
    // the program is ready; otherwise use at.
    void type(std::string_view keys) { session->type(keys); }
    // Types the keys once the text shows.
    void at(std::string_view text, std::string_view keys) {
        // Text already on the screen matches immediately, so choose words that the previous screen
        // does not show. Empty keys make this a plain wait.
        ASSERT_TRUE(session->wait_for(text)) << "waiting for " << text << "\n"
                                             << session->screen_text();
        session->type(keys);
    }
    // A lone Esc: the program must see it apart from any key after it.
    void esc() {
        // Escape sequences such as END begin with the same byte, so a key sent right behind it
        // could be read as part of one. The 150 ms pause keeps them apart while still reading the
        // program's output.
        session->type("\033");
        session->pump(150);
    }
    // Waits until the text has left the screen.
    bool gone(std::string_view text, int ms = 5000) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        // The emulated screen changes only when pump feeds it, hence the pump in the loop. Text
        // that has not appeared yet counts as gone, so wait for it with at first.
        while (session->screen_text().find(text) != std::string::npos) {
            if (std::chrono::steady_clock::now() >= end) return false;
            session->pump(50);
        }
        return true;
    }
    // Waits until the file holds exactly the bytes.
    bool file_becomes(std::string_view name, std::string_view bytes, int ms = 5000) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < end) {
            // A missing or half-written file is just not a match yet, and the loop tries again.
            // Pumping between tries also drains the terminal, so the program cannot block on a
            // full output buffer while it should be writing the file.
            if (dir.exists(name) && dir.read(name) == bytes) return true;
            session->pump(50);
        }
        return false;
    }
    // Leaves from the main menu with Esc.
    void quit() {
        // Esc has to arrive at the main menu, as in a form or a list it would merely go back a
        // step. wait_exit also reaps the process, so the destructor has nothing left to kill.
        ASSERT_TRUE(session->wait_for("Quit to DOS")) << session->screen_text();
        esc();
        EXPECT_EQ(session->wait_exit(), 0);
    }
};

TEST(TrconfigE2e, MainMenuAtItsPlaceInItsColoursAndTheFarewell) {
    // TRMONO=0 and an empty TRMONO say no, as an unset one does.
    for (const char* trmono : {"", "0", "1"}) {
        const bool mono = *trmono == '1';
        Editor e;
        std::map<std::string, std::string> env;
        env["TRMONO"] = trmono;
        e.start(env);
        // The expected position is computed from the menu's own description, so the checks below
        // follow the box if its entries change.
        const toolkit::MenuBox box = toolkit::menu_box(editor::MainMenuDescription());
        TerminalSession& s = *e.session;
        const int top = box.y1 - 1; // emulator rows and columns count from 0
        const int left = box.x1 - 1;
        EXPECT_EQ(s.glyph(top, left), 0x2554u) << "double-line corner";
        EXPECT_NE(s.row(top + 1).find("Trevanti Config Program, Version 2.0"), std::string::npos);
        EXPECT_NE(s.row(top + 2).find("(02-01-91)"), std::string::npos);
        // row() gives one byte per cell and '?' for anything beyond ASCII, so string offsets equal
        // screen columns and the pointer reads as '?'. The glyph check after it settles which
        // character it is.
        EXPECT_EQ(s.row(top + 4).substr(left + 2, 30), "?1    Edit Configuration Files")
            << "pointer before the chosen entry";
        EXPECT_EQ(s.glyph(top + 4, left + 2), 0x25BAu);
        EXPECT_NE(s.row(top + 5).find("2    Add Category Data"), std::string::npos);
        // In colour the border is PC 12 on 1, which is ANSI 9 on 4; in mono it is 15 on 0.
        // foreground() adds 8 for a bold colour below 8, so brightness sent as bold compares equal
        // too.
        const int border_fg = ansi(mono ? 15 : 12), border_bg = ansi(mono ? 0 : 1);
        EXPECT_EQ(s.foreground(top, left), border_fg);
        EXPECT_EQ(s.background(top, left), border_bg);
        EXPECT_EQ(s.foreground(top + 1, left + 4), 15) << "heading";
        EXPECT_EQ(s.foreground(top + 5, left + 3), 7) << "entry";
        EXPECT_EQ(s.background(top + 5, left + 3), border_bg);
        EXPECT_EQ(s.foreground(top + 4, left + 3), 15) << "highlighted entry";
        EXPECT_EQ(s.background(top + 4, left + 3), ansi(mono ? 0 : 4));
        EXPECT_EQ(s.background(top + 3, left - 1), 0) << "shadow on the left";
        e.quit();
        EXPECT_TRUE(s.wait_for("Thanx for using TrevMenu!"));
    }
}

TEST(TrconfigE2e, TwoCategoriesAndADoorThroughTheFormsGiveTheseBytes) {
    Editor e;
    e.start();
    e.type("2");
    e.at("Add/Edit Category Data", std::string("Games") + TAB + "20" + TAB + "y" + F10);
    e.at("Would you like to add another category?", "y");
    // The last field is left untouched here, and the "N" expected for Utilities below is its
    // default.
    e.at("Enter data and press F10", std::string("Utilities") + TAB + "5" + F10);
    e.at("Would you like to add another category?", "n");
    e.at("Quit to DOS", "5");
    e.at("Select category for new door:", ENTER);
    // After the "y" two fields are skipped with Tab. The seven Tabs after TRIVIA.EXE leave the
    // second command line and pass the six empty ones, landing on the field that takes "d".
    e.at("Add/Edit Door Data", std::string("Trivia") + TAB + "A quiz" + TAB + "y" + TAB + TAB +
                                   TAB + "CD\\DOORS" + TAB + "TRIVIA.EXE" + TAB + TAB + TAB + TAB +
                                   TAB + TAB + TAB + "d" + TAB + "c:\\doors\\trivia" + F10);
    e.at("Would you like to add another door to Games?", "n");
    e.quit();

    const std::string categories = e.dir.read("CATEGORY.DAT");
    ASSERT_EQ(categories.size(), 112u);
    // The program picks the door file names itself, so the test reads them from the records,
    // checks their form (TR and at least three digits, eight characters at most) and then uses
    // them in the expected bytes.
    std::string door_files[2];
    for (int i = 0; i < 2; ++i) {
        const std::string field = categories.substr(56 * i + 41, 9);
        const std::size_t length = static_cast<unsigned char>(field[0]);
        ASSERT_GE(length, 5u);
        ASSERT_LE(length, 8u);
        door_files[i] = field.substr(1, length);
        EXPECT_EQ(door_files[i].substr(0, 2), "TR");
        EXPECT_EQ(door_files[i].find_first_not_of("0123456789", 2), std::string::npos);
    }
    EXPECT_NE(door_files[0], door_files[1]) << "two categories never share a door file";
    EXPECT_EQ(categories, category("Games", door_files[0], 20, "Y") +
                              category("Utilities", door_files[1], 5, "N"));

    // The security level 20 was not typed in the door form; it equals the level given to Games.
    // The letters come back in upper case, and the directory gains its closing backslash.
    std::string door = text(25, "Trivia") + text(40, "A quiz") + int16(20) + text(1, "N") +
                       text(1, "Y") + text(80, "CD\\DOORS") + text(80, "TRIVIA.EXE");
    for (int i = 2; i < 8; ++i) door += text(80, "");
    door += text(1, "D") + text(40, "c:\\doors\\trivia\\") + text(1, "N");
    ASSERT_TRUE(e.dir.exists(door_files[0] + ".DAT"));
    EXPECT_EQ(e.dir.read(door_files[0] + ".DAT"), door);
    EXPECT_EQ(e.dir.read(door_files[0] + ".bak"), door) << "the copy made before the pack";
    EXPECT_FALSE(e.dir.exists(door_files[1] + ".DAT")) << "made when its first door is added";
}

TEST(TrconfigE2e, MovingOneToFiveAndFiveToOneInAFileOfFive) {
    Editor e;
    const std::string five = categories({"A", "B", "C", "D", "E"});
    e.dir.write("CATEGORY.DAT", five);
    e.start();
    e.type("4");
    e.at("Total Categories: 5", std::string("m") + ENTER);
    e.at("Select category to move:", ENTER);
    e.at("Move A to which position?", std::string(END) + ENTER);
    // Moving A from first to last gives B C D E A: everything from byte 56 on, then the first 56
    // bytes.
    const std::string moved = five.substr(56) + five.substr(0, 56);
    EXPECT_TRUE(e.file_becomes("CATEGORY.DAT", moved));
    // Read once without waiting, so the backup must already be in place when the data file shows
    // its new content.
    EXPECT_EQ(e.dir.read("CATEGORY.BAK"), five);
    e.at("Total Categories: 5", std::string("M") + ENTER);
    // A is now the last entry, so End selects it and Home then picks position one, which restores
    // the original order.
    e.at("Select category to move:", std::string(END) + ENTER);
    e.at("Move A to which position?", std::string(HOME) + ENTER);
    EXPECT_TRUE(e.file_becomes("CATEGORY.DAT", five));
    EXPECT_EQ(e.dir.read("CATEGORY.BAK"), moved);
    e.at("Total Categories: 5", std::string("q") + ENTER);
    e.quit();
}

TEST(TrconfigE2e, APackAfterEditingDropsExactlyTheRecordsMarkedY) {
    Editor e;
    // "Three" carries a lower-case y, which does not count as deleted. Records one and three
    // survive, at bytes 0 to 55 and 112 to 167.
    const std::string file = categories({"One", "Two", "Three", "Four"}, {"N", "Y", "y", "Y"});
    e.dir.write("CATEGORY.DAT", file);
    e.start();
    e.type("3");
    e.at("Select category to edit:", ENTER);
    e.at("Add/Edit Category Data", F10);
    e.at("Would you like to edit another category?", "n");
    EXPECT_TRUE(e.file_becomes("CATEGORY.DAT", file.substr(0, 56) + file.substr(112, 56)));
    EXPECT_EQ(e.dir.read("CATEGORY.BAK"), file);
    e.quit();
}

TEST(TrconfigE2e, SortByByteOrder) {
    Editor e;
    e.dir.write("CATEGORY.DAT", categories({"beta", "Alpha", "alpha", "Beta", "B"}));
    e.start();
    e.type("4");
    e.at("Total Categories: 5", std::string("s") + ENTER);
    e.at("Sort Complete. Press any key to continue.", " ");
    const std::string all = categories({"beta", "Alpha", "alpha", "Beta", "B"});
    auto record = [&all](std::size_t n) { return all.substr(56 * (n - 1), 56); };
    // Capitals sort before small letters and a shorter name before a longer one that starts with
    // it: Alpha, B, Beta, alpha, beta. Each record moves whole, so its door file name (TR2, TR5,
    // ...) goes with it.
    EXPECT_TRUE(
        e.file_becomes("CATEGORY.DAT", record(2) + record(5) + record(4) + record(3) + record(1)));
    e.at("Total Categories: 5", std::string("q") + ENTER);
    e.quit();
}

TEST(TrconfigE2e, TheConfigurationFormSavesTheNodeDirectoryWithItsBackslash) {
    Editor e;
    // Form F10 is pressed with nothing edited, so every difference in the file comes from saving:
    // HAYES becomes INTERRUPT, the command lines and the y and n turn to capitals, and the
    // directory gets its backslash. The text lines and "1a" stay as they were.
    e.dir.write("TR1.CNF",
                "HAYES\r\nThe Lighthouse\r\nthird line\r\n7\r\ncd\\pcb\r\nwatchdg1 on\r\n"
                "watchdg1 off\r\ncd\\pcb\r\nporter hst /u\r\nporter hst /l\r\n1a\r\ny\r\nn\r\n"
                "C:\\PCB\r\n");
    e.start();
    e.type("1");
    e.at("Select the CONFIG file to edit", ENTER);
    e.at("Edit Config File - C:\\TR1.CNF", F10);
    EXPECT_TRUE(e.file_becomes(
        "TR1.CNF", "INTERRUPT\r\nThe Lighthouse\r\nthird line\r\n7\r\nCD\\PCB\r\nWATCHDG1 ON\r\n"
                   "WATCHDG1 OFF\r\nCD\\PCB\r\nPORTER HST /U\r\nPORTER HST /L\r\n1a\r\nY\r\nN\r\n"
                   "C:\\PCB\\\r\n"));
    e.at("Select the CONFIG file to edit", "");
    e.esc();
    e.quit();
}

TEST(TrconfigE2e, ANumberFieldRefusesAbcAnd300AndEscLeavesTheFilesAlone) {
    Editor e;
    const std::string two = categories({"Games", "Utilities"});
    const std::string cnf =
        "INTERRUPT\r\nBBS\r\n\r\n0\r\n\r\n\r\n\r\n\r\n\r\n\r\n1\r\nY\r\nY\r\nC:\\PCB\\\r\n";
    e.dir.write("CATEGORY.DAT", two);
    e.dir.write("TR1.CNF", cnf);
    e.start();
    e.type("2");
    // The Tab after "abc" matters: leaving the field is what brings up the refusal.
    e.at("Add/Edit Category Data", std::string("New") + TAB + "abc" + TAB);
    e.at("Invalid number - press any key ... and make correction!", "x");
    ASSERT_TRUE(e.session->wait_for("Enter data and press F10"));
    e.type(std::string("300") + TAB);
    e.at("Error value must be in the range 0 to 255 - press any key & correct", "x");
    EXPECT_TRUE(e.gone("Error value")) << "the message row is put back";
    e.esc();
    e.at("Quit to DOS", "1");
    e.at("Select the CONFIG file to edit", ENTER);
    e.at("Edit Config File", "changed");
    e.esc();
    e.at("Select the CONFIG file to edit", "");
    e.esc();
    e.quit();
    // Compared after the program has ended, so a write made on the way out would be caught as
    // well.
    EXPECT_EQ(e.dir.read("CATEGORY.DAT"), two);
    EXPECT_EQ(e.dir.read("TR1.CNF"), cnf);
}

TEST(TrconfigE2e, AFullDiskLeavesTheOldFileAndStopsWithTheReportNamingIt) {
    Editor e;
    std::string many;
    // Thirty records make 1680 bytes, more than the one block allowed below, and they are in
    // descending order, so the sort has to rewrite them. The test writes this file itself, outside
    // the limit.
    for (int i = 30; i > 0; --i) many += category("Category " + std::to_string(i), "TR1", 10, "N");
    e.dir.write("CATEGORY.DAT", many);
    e.start({}, 25, "1");
    e.type("4");
    e.at("Total Categories: 30", std::string("s") + ENTER);
    // A program killed by the file-size signal would give 128 plus the signal number, so 101 shows
    // that it handled the failed write and ended by itself.
    EXPECT_EQ(e.session->wait_exit(), 101);
    EXPECT_TRUE(e.session->wait_for("CATEGORY.DAT: Disk write error")) << e.session->screen_text();
    EXPECT_NE(e.session->screen_text().find("Runtime error 101 at "), std::string::npos);
    EXPECT_EQ(e.dir.read("CATEGORY.DAT"), many);
    int entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(e.dir.path()))
        ++entries;
    EXPECT_EQ(entries, 1) << "no temporary left behind";
}

TEST(TrconfigE2e, ThePrintEntriesLeadToTheReports) {
    Editor e;
    e.start();
    e.type("8");
    e.at("Category file not found! Press any key for main menu:", " ");
    e.at("Quit to DOS", "7");
    // The old menu may still be on the screen, and quit would match it at once. The pause gives
    // entry 7 time to act before Esc is sent.
    e.session->pump(300);
    e.quit(); // no door file: back to the menu at once
}

// Entries 7 and 8 with PRN going to a file: the door report of a door file picked on the
// screen, then the category report, each line as stored.
TEST(TrconfigE2e, TheReportsPrintToTheFileThatLpt1Names) {
    Editor e;
    DoorRecord lord;
    lord.Name = "Legend of the Red Dragon";
    lord.Description = "Fight the red dragon";
    lord.DoorSecurity = 10;
    lord.UseWatchdog = "Y";
    lord.LockPort = "N";
    lord.CommandLines[0] = "CD\\DOORS\\LORD";
    lord.CommandLines[2] = "LORD.EXE $N$";
    lord.InfoFileKind = "D";
    lord.InfoFilePath = "C:\\PCB\\";
    DoorRecord tw;
    tw.Name = "Trade Wars";
    tw.InfoFileKind = "S"; // any other kind: no DORINFO line
    tw.InfoFilePath = "C:\\X\\";
    tw.CommandLines[7] = "TW.EXE";
    e.dir.write("TR957.DAT", RecordBytes(lord) + RecordBytes(tw));
    e.dir.write("CATEGORY.DAT", category("Games", "TR957", 20, "Y"));
    e.start({{"LPT1", e.dir.path() + "/prn.txt"}});
    e.type("7");
    e.at("Select the door data file to print, <ESC> to abort", ENTER);
    e.at("Press any key to print, or <ESC> to abort:", "x");
    // Empty command lines are left out and the numbers count from one, so CommandLines[2] prints
    // as #3. Trade Wars keeps its unset fields: level 0, and blanks after Lock Port and WatchDog.
    const std::string door_report =
        "\r\nData File: C:\\TR957.DAT\r\n\r\n"
        "Door Name: Legend of the Red Dragon\r\nDescription: Fight the red dragon\r\n"
        "Security Required: 10   Lock Port? N   Run WatchDog? Y\r\n"
        "DORINFOx.DAT File -> C:\\PCB\\\r\nCommand Line #1: CD\\DOORS\\LORD\r\n"
        "Command Line #3: LORD.EXE $N$\r\n\r\n"
        "Door Name: Trade Wars\r\nDescription: \r\n"
        "Security Required: 0   Lock Port?    Run WatchDog? \r\n"
        "Command Line #8: TW.EXE\r\n\r\n";
    EXPECT_TRUE(e.file_becomes("prn.txt", door_report)) << e.dir.read("prn.txt");
    e.at("Quit to DOS", "8");
    e.at("Print Category Data (CATEGORY.DAT)", " ");
    // The second report is added after the first in the same file, so the expected text is both
    // together.
    EXPECT_TRUE(e.file_becomes(
        "prn.txt", door_report + "\r\nCategory File: CATEGORY.DAT\r\n\r\n"
                                 "Category Name: Games\r\nRelated Data File: TR957.DAT\r\n"
                                 "Security Required: 20   Show to Users with Lower "
                                 "Security? Y\r\n\r\n"))
        << e.dir.read("prn.txt");
    e.quit();
}

// Editor::start insists on the main menu, which must not appear here, so the session is built
// directly. The menu's absence is checked after the message has shown, as a blank screen would
// pass too. The destructor ends the program if it is still waiting.
TEST(TrconfigE2e, ASmallTerminalAsksForEightyByTwentyFive) {
    TempDir dir;
    TerminalSession::Options o;
    o.argv = {TRCONFIG_BIN};
    o.cwd = dir.path();
    o.env = {{"TERM", "xterm"}, {"LC_ALL", "C.UTF-8"}, {"DOSDRIVES", "C=" + dir.path()}};
    o.rows = 20;
    TerminalSession s(o);
    EXPECT_TRUE(s.wait_for("25 rows high.")) << s.screen_text();
    EXPECT_EQ(s.screen_text().find("Edit Configuration Files"), std::string::npos);
}

TEST(TrconfigE2e, ATerminalTypeItCannotUseIsNamed) {
    TempDir dir;
    TerminalSession::Options o;
    o.argv = {TRCONFIG_BIN};
    o.cwd = dir.path();
    o.env = {{"TERM", "no-such-terminal"}, {"DOSDRIVES", "C=" + dir.path()}};
    TerminalSession s(o);
    // wait_exit reads the remaining output into the emulator, so the message can still be found
    // after the program has gone.
    EXPECT_EQ(s.wait_exit(), 1);
    EXPECT_TRUE(s.wait_for("TRConfig cannot use the terminal type \"no-such-terminal\""))
        << s.screen_text();
    // Nothing of the screen that could not start stays behind (the sanitizer build's check).
    EXPECT_EQ(s.screen_text().find("LeakSanitizer"), std::string::npos) << s.screen_text();
}

} // namespace
} // namespace trevanti
