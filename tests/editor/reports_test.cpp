// The printed reports on a scripted screen, PRN going to a file (LPT1 names it), in a
// scratch product directory mapped as C:\TREV.
#include "editor/reports.h"
#include "platform/environment.h"
#include "platform/posix_file_system.h"
#include "platform/printer.h"
#include "tests/support/temp_dir.h"
#include "tests/toolkit/toolkit_fixture.h"
#include "toolkit/keys.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <unistd.h>
#include <vector>

namespace trevanti::editor {
namespace {

using testing::TempDir;
using toolkit::KEY_ENTER;
using toolkit::KEY_ESC;

// Ends every line with CR and LF, the last one included; an empty string gives an empty line.
std::string crlf(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& l : lines) text += l + "\r\n";
    return text;
}

// Command lines come as pairs of number and text, with numbers counted from 1 as the report prints
// them. Lines not named stay as a new record has them.
DoorRecord door(std::string_view name, std::string_view description, int security,
                std::string_view watchdog, std::string_view lock,
                const std::vector<std::pair<int, std::string>>& commands, std::string_view kind,
                std::string_view path, std::string_view deleted) {
    DoorRecord d;
    d.Name = name;
    d.Description = description;
    d.DoorSecurity = static_cast<std::int16_t>(security);
    d.UseWatchdog = watchdog;
    d.LockPort = lock;
    // Number 1 belongs at index 0, hence the subtraction.
    for (const auto& [j, line] : commands) d.CommandLines[static_cast<std::size_t>(j - 1)] = line;
    d.InfoFileKind = kind;
    d.InfoFilePath = path;
    d.Deleted = deleted;
    return d;
}

// Three doors: one with command lines 1 and 3 and the DORINFO file, one deleted with all
// eight lines and a lower-case "d", one with nothing but a name whose stored bytes go on
// past its length.
std::string door_file() {
    std::string bytes =
        RecordBytes(door("Legend of the Red Dragon", "Fight the red dragon", 10, "Y", "N",
                         {{1, "CD\\DOORS\\LORD"}, {3, "LORD.EXE $N$"}}, "D", "C:\\PCB\\", "N"));
    std::vector<std::pair<int, std::string>> eight;
    // All eight command lines are filled, so the last one is checked as well: TW1 up to TW8.
    for (int j = 1; j <= 8; ++j) eight.emplace_back(j, "TW" + std::to_string(j));
    bytes +=
        RecordBytes(door("Trade Wars", "Space trading", 0, "N", "Y", eight, "d", "C:\\X\\", "Y"));
    std::string third = RecordBytes(door("GAME", "", -5, "", "", {}, "", "", ""));
    // Byte 0 is the length, so the text starts at 1. GAME falls on the same four bytes and OVERXX
    // lies behind them, where a report that ignored the length would print it.
    third.replace(1, 10, "GAMEOVERXX"); // length 4 stays: the rest is not part of the name
    return bytes + third + std::string(100, 'z'); // and a partial record at the end
}

// The expected print of door_file(). Deleted records are listed like the others, and empty command
// lines are left out while the rest keep their numbers, so #3 follows #1. A small "d" gives no
// DORINFO line, and the partial record at the end gives nothing.
const std::string DOOR_REPORT = crlf({
    "",
    "Data File: C:\\TREV\\TR957.dat",
    "",
    "Door Name: Legend of the Red Dragon",
    "Description: Fight the red dragon",
    "Security Required: 10   Lock Port? N   Run WatchDog? Y",
    "DORINFOx.DAT File -> C:\\PCB\\",
    "Command Line #1: CD\\DOORS\\LORD",
    "Command Line #3: LORD.EXE $N$",
    "",
    "Door Name: Trade Wars",
    "Description: Space trading",
    "Security Required: 0   Lock Port? Y   Run WatchDog? N",
    "Command Line #1: TW1",
    "Command Line #2: TW2",
    "Command Line #3: TW3",
    "Command Line #4: TW4",
    "Command Line #5: TW5",
    "Command Line #6: TW6",
    "Command Line #7: TW7",
    "Command Line #8: TW8",
    "",
    "Door Name: GAME",
    "Description: ",
    "Security Required: -5   Lock Port?    Run WatchDog? ",
    "",
});

// Sets every field from its arguments, since the report prints records as stored and the tests
// vary them all.
CategoryRecord category(std::string_view name, std::string_view file, int level,
                        std::string_view show, std::string_view deleted) {
    CategoryRecord c;
    c.Name = name;
    c.DoorFile = file;
    c.AccessLevel = static_cast<std::int16_t>(level);
    c.ShowToLower = show;
    c.Deleted = deleted;
    return c;
}

// Holds the scratch directory, the printer setting and a scripted screen for both reports. A test
// writes data files, queues keys, calls one of the print methods and compares the text that
// reached the printer file.
class Reports : public ::testing::Test {
  protected:
    Reports() : fs(platform::DriveMap::parse("C=" + dir.path())) {
        // TREV comes into being with this file, so the write must precede the change of directory.
        // A .CNF file is not offered as door data, which leaves the list empty until a test adds
        // some.
        dir.write("TREV/TR1.CNF", "");
        EXPECT_EQ(::chdir((dir.path() + "/TREV").c_str()), 0);
        // Sends the printer's output to a plain file outside TREV, where printed() reads it.
        env.set("LPT1", dir.path() + "/prn.txt");
    }
    // The marker tells a printer never written to from one that received an empty text.
    std::string printed() const {
        return dir.exists("prn.txt") ? dir.read("prn.txt") : "<nothing>";
    }
    // Only trailing blanks are cut. Leading ones stay, so that comparing a row also checks its
    // column: four blanks mean the text starts in column 5.
    std::string row(int y) const {
        std::string text = f.terminal.shown().row_text(y);
        while (!text.empty() && text.back() == ' ') text.pop_back();
        return text;
    }
    // The printers last only for this call, so they are gone by the time a test reads the printed
    // text.
    void print_doors() {
        platform::SystemPrinters printers(env);
        ReportPlatform p{f.screen, fs, printers};
        PrintDoorData(p);
    }
    void print_categories() {
        platform::SystemPrinters printers(env);
        ReportPlatform p{f.screen, fs, printers};
        PrintCategoryData(p);
    }

    // Declared first because the file system's drive C is mapped onto its path.
    TempDir dir;
    platform::PosixFileSystem fs;
    platform::TestEnvironment env;
    testing::ToolkitFixture f;
};

TEST_F(Reports, TheDoorReportListsEveryRecordAsStored) {
    dir.write("TREV/TR957.dat", door_file());
    f.terminal.press({KEY_ENTER, 'x'}); // the file picked, then any key to print
    print_doors();
    // Both keys were used and no more were asked for.
    EXPECT_EQ(f.terminal.keys_left(), 0u);
    EXPECT_EQ(printed(), DOOR_REPORT);
    EXPECT_EQ(row(2), "    Door data file selected: C:\\TREV\\TR957.dat");
    EXPECT_EQ(f.attr(5, 2), toolkit::attribute(14, 0));
    EXPECT_EQ(row(4), "    Press any key to print, or <ESC> to abort:");
    EXPECT_EQ(f.attr(5, 4), toolkit::attribute(12, 0));
    EXPECT_EQ(row(6), "         Printing ...");
    // 0x84 is red with the blink bit 0x80 set, so the message blinks while printing goes on.
    EXPECT_EQ(f.attr(10, 6), 0x84);
    EXPECT_EQ(row(8), "") << "no key waited: no question";
}

TEST_F(Reports, AKeyBetweenRecordsAsksAndYStopsAtOnce) {
    dir.write("TREV/TR957.dat", door_file());
    // The third key is already waiting when the first record has been printed, which is what
    // brings up the question.
    f.terminal.press({KEY_ENTER, 'x', 'y'});
    print_doors();
    EXPECT_EQ(printed(),
              DOOR_REPORT.substr(0, DOOR_REPORT.find("Command Line #3: LORD.EXE $N$\r\n") + 31))
        << "the record's closing empty line is not written";
    EXPECT_EQ(row(8), "    Abort Printing? (Y/N)?");
    EXPECT_EQ(f.attr(5, 8), toolkit::attribute(2, 0));
    // The next run must start without the shortened report, or its remains could be taken for new
    // output.
    ASSERT_TRUE(std::remove((dir.path() + "/prn.txt").c_str()) == 0);

    // A fresh screen and script, so that the question seen below comes from this run and not from
    // the first.
    testing::ToolkitFixture g;
    g.terminal.press({KEY_ENTER, 'x', 'n'}); // any other key: printing goes on
    platform::SystemPrinters printers(env);
    ReportPlatform p{g.screen, fs, printers};
    PrintDoorData(p);
    EXPECT_EQ(printed(), DOOR_REPORT);
    EXPECT_EQ(g.terminal.shown().row_text(8).substr(4, 22), "Abort Printing? (Y/N)?");
}

TEST_F(Reports, NoDoorFileOrEscPrintsNothing) {
    print_doors(); // no TR*.DAT: an empty screen, no key read
    EXPECT_EQ(printed(), "<nothing>");
    for (int y = 1; y <= 25; ++y) EXPECT_EQ(row(y), "");

    dir.write("TREV/TR957.dat", door_file());
    // Esc is tried at both places that accept it: at the list of files, and at the prompt after a
    // file was picked.
    for (const std::vector<int>& keys :
         {std::vector<int>{KEY_ESC}, std::vector<int>{KEY_ENTER, KEY_ESC}}) {
        f.terminal.press(keys);
        print_doors();
        EXPECT_EQ(f.terminal.keys_left(), 0u);
        EXPECT_EQ(printed(), "<nothing>");
    }
}

TEST_F(Reports, TheCategoryReport) {
    // The second category is marked deleted and is still expected in the report.
    dir.write("TREV/CATEGORY.DAT", RecordBytes(category("Games", "TR957", 10, "Y", "N")) +
                                       RecordBytes(category("Old stuff", "TR1020", 255, "N", "Y")));
    // One key starts the printing. With none waiting after the first record, no question
    // interrupts it.
    f.terminal.press({'x'});
    print_categories();
    EXPECT_EQ(printed(),
              crlf({"", "Category File: CATEGORY.DAT", "", "Category Name: Games",
                    "Related Data File: TR957.DAT",
                    "Security Required: 10   Show to Users with Lower Security? Y", "",
                    "Category Name: Old stuff", "Related Data File: TR1020.DAT",
                    "Security Required: 255   Show to Users with Lower Security? N", ""}));
    EXPECT_EQ(row(2), "    Print Category Data (CATEGORY.DAT)");
    EXPECT_EQ(row(6), "    Printing ...");
    EXPECT_EQ(f.attr(5, 6), 0x84);
}

TEST_F(Reports, AnEmptyOrMissingCategoryFile) {
    // Answers the message about the missing file.
    f.terminal.press({' '});
    print_categories();
    EXPECT_EQ(row(7), "         Category file not found! Press any key for main menu:");
    EXPECT_EQ(f.attr(10, 7), toolkit::attribute(3, 0));
    EXPECT_EQ(f.terminal.keys_left(), 0u);
    EXPECT_EQ(printed(), "<nothing>");

    // Written in lower case on purpose: the editor asks for CATEGORY.DAT and has to find it
    // whatever the case on disk.
    dir.write("TREV/category.dat", "");
    f.terminal.press({KEY_ESC});
    print_categories();
    EXPECT_EQ(printed(), "<nothing>");
    // The question about aborting comes only after a record. In a file without any, x starts the
    // printing and y is left over, so one key remains and just the heading is printed.
    f.terminal.press({'x', 'y'}); // no record: the key is never asked for
    print_categories();
    EXPECT_EQ(printed(), "\r\nCategory File: CATEGORY.DAT\r\n\r\n");
    EXPECT_EQ(f.terminal.keys_left(), 1u);
}

// A print command's own reason goes into the run-time error line in brackets; a device, no
// printer, or a command that says nothing leave the line as DOS has it.
TEST_F(Reports, APrinterThatFailsStopsTheEditorWithItsRunTimeError) {
    // Some of these commands exit without reading. Writing to them would raise SIGPIPE and kill
    // the process by signal, and the run-time error with code 160 would never be reported.
    std::signal(SIGPIPE, SIG_IGN);
    dir.write("TREV/CATEGORY.DAT", RecordBytes(category("Games", "TR957", 10, "Y", "N")));
    // The cases fail in different ways: a device that refuses every write, a command that reads
    // everything and then returns an error, one that ends without reading, and no printer set at
    // all. The last two also explain themselves on standard error.
    const struct {
        const char* lpt1;
        const char* tail; // after "PRN: Device write fault"
    } cases[] = {
        {"/dev/full", "\n"},
        {"|cat > /dev/null; exit 1", "\n"},
        {"|false", "\n"},
        {"", "\n"},
        {"|sh -c \"echo no default destination >&2; exit 1\"", " \\(no default destination\\)\n"},
        // It went away before reading: the reason still comes from it, its lines in one.
        {"|echo lp: Error >&2; echo   the queue is off >&2; exit 1",
         " \\(lp: Error the queue is off\\)\n"},
    };
    for (const auto& c : cases) {
        // An empty value means that no printer is named. The default print command must then be
        // looked for, and the next line makes sure that none is found.
        env.set("LPT1", c.lpt1);
        env.set("PATH", dir.path()); // no lp there either
        f.terminal.press({'x'});
        // Stopping ends the process, so each case runs in a child, and the loop goes on to the
        // next one in the parent. The tail closes the expected line, so an unwanted reason in
        // brackets would fail the match.
        EXPECT_EXIT(
            print_categories(), ::testing::ExitedWithCode(160),
            std::string("Runtime error 160 at [0-9A-F]+:[0-9A-F]+: PRN: Device write fault") +
                c.tail)
            << c.lpt1;
    }
}

} // namespace
} // namespace trevanti::editor
