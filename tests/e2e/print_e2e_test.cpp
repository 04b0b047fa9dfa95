// Printing through a real CUPS queue: a scheduler of the test's own with a cups-pdf queue,
// reached as PLATFORM.md's printer layer reaches lp (LPT1='|lp -d QUEUE', CUPS_SERVER), and
// the printed lines read back from the PDF.
#include "platform/environment.h"
#include "platform/printer.h"
#include "tests/support/cups_server.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <sstream>
#include <string>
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

// The PDF's text lines, without the pages' form feeds and the blank lines after the last.
std::vector<std::string> text_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        std::erase(line, '\f');
        lines.push_back(one_blank(line));
    }
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    return lines;
}

std::vector<std::string> one_blank(const std::vector<std::string>& lines) {
    std::vector<std::string> out;
    out.reserve(lines.size());
    for (const std::string& l : lines) out.push_back(one_blank(l));
    return out;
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
