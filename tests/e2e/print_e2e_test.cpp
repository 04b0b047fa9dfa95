// Printing through a real CUPS queue: a scheduler of the test's own with a cups-pdf queue,
// reached as PLATFORM.md's printer layer reaches lp (LPT1='|lp -d QUEUE', CUPS_SERVER), and
// the printed lines read back from the PDF.
#include "editor/reports.h"
#include "platform/environment.h"
#include "platform/posix_file_system.h"
#include "platform/printer.h"
#include "tests/support/cups_server.h"
#include "tests/support/temp_dir.h"
#include "tests/toolkit/toolkit_fixture.h"
#include "toolkit/keys.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace trevanti {
namespace {

using testing::CupsServer;

// Runs of blanks as one: pdftotext guesses blanks from where the glyphs stand.
std::string one_blank(std::string_view line) {
    std::string out;
    for (char c : line)
        if (c != ' ' || out.empty() || out.back() != ' ') out += c;
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

// Lines as the PDF can give them back: blanks folded, no empty lines before the first text
// or after the last (a page's text starts at its first glyph).
std::vector<std::string> one_blank(const std::vector<std::string>& lines) {
    std::vector<std::string> out;
    for (const std::string& l : lines)
        if (!out.empty() || !one_blank(l).empty()) out.push_back(one_blank(l));
    while (!out.empty() && out.back().empty()) out.pop_back();
    return out;
}

// The PDF's text lines, without the pages' form feeds.
std::vector<std::string> text_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        std::erase(line, '\f');
        lines.push_back(line);
    }
    return one_blank(lines);
}

class CupsQueue : public ::testing::Test {
  protected:
    void SetUp() override {
        std::signal(SIGPIPE, SIG_IGN); // as the programs run
        if (!cups.running()) GTEST_SKIP() << "no CUPS scheduler: " << cups.why();
        ::setenv("CUPS_SERVER", cups.socket().c_str(), 1);
        env.set("PATH", std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin");
        env.set("LPT1", "|lp -d " + cups.queue());
    }
    CupsServer cups;
    platform::TestEnvironment env;
};

TEST_F(CupsQueue, LinesPrintedToLpt1ArriveInTheQueuesPdf) {
    const std::vector<std::string> lines = {"Trevanti printer check", "",
                                            "Security Required: 10   Lock Port? Y",
                                            "Last line of the job"};
    platform::SystemPrinters printers(env);
    platform::Printer* prn = printers.printer(1);
    ASSERT_NE(prn, nullptr);
    for (const std::string& line : lines)
        for (char c : line + "\r\n") ASSERT_TRUE(prn->print(c));
    ASSERT_TRUE(printers.close(1)) << "lp refused the job";
    const std::string text = cups.wait_for_pdf_text("Last line of the job");
    ASSERT_FALSE(text.empty()) << "no PDF arrived";
    EXPECT_EQ(text_lines(text), one_blank(lines)) << text;
}

// TRConfig's door report, as the sysop prints it: the file picked, any key, then the
// report through PRN to the queue.
TEST_F(CupsQueue, TheDoorReportComesOutOfTheQueue) {
    testing::TempDir dir;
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
    DoorRecord fortune;
    fortune.Name = "Fortune Cookie";
    fortune.Description = "A saying for the day";
    fortune.LockPort = "Y";
    fortune.UseWatchdog = "N";
    fortune.CommandLines[7] = "FORTUNE.SH";
    dir.write("TREV/TR957.DAT", RecordBytes(lord) + RecordBytes(fortune));
    ASSERT_EQ(::chdir((dir.path() + "/TREV").c_str()), 0);
    platform::PosixFileSystem fs(platform::DriveMap::parse("C=" + dir.path()));
    platform::SystemPrinters printers(env);
    testing::ToolkitFixture screen;
    screen.terminal.press({toolkit::KEY_ENTER, 'x'});
    editor::ReportPlatform p{screen.screen, fs, printers};
    editor::PrintDoorData(p);
    ASSERT_EQ(::chdir("/"), 0); // the scratch directory goes with the test

    const std::string text = cups.wait_for_pdf_text("Command Line #8: FORTUNE.SH");
    ASSERT_FALSE(text.empty()) << "no PDF arrived";
    EXPECT_EQ(text_lines(text),
              one_blank(std::vector<std::string>{
                  "", "Data File: C:\\TREV\\TR957.DAT", "", "Door Name: Legend of the Red Dragon",
                  "Description: Fight the red dragon",
                  "Security Required: 10   Lock Port? N   Run WatchDog? Y",
                  "DORINFOx.DAT File -> C:\\PCB\\", "Command Line #1: CD\\DOORS\\LORD",
                  "Command Line #3: LORD.EXE $N$", "", "Door Name: Fortune Cookie",
                  "Description: A saying for the day",
                  "Security Required: 0   Lock Port? Y   Run WatchDog? N",
                  "Command Line #8: FORTUNE.SH"}))
        << text;
}

TEST_F(CupsQueue, AnUnknownQueueIsAFailedClose) {
    env.set("LPT1", "|lp -d no-such-queue-" + cups.queue() + " 2>/dev/null");
    platform::SystemPrinters printers(env);
    platform::Printer* prn = printers.printer(1);
    ASSERT_NE(prn, nullptr);
    for (char c : std::string("lost\r\n")) prn->print(c);
    EXPECT_FALSE(printers.close(1));
}

} // namespace
} // namespace trevanti
