/*
 * Exercises SystemPrinters, which turns a printer number into a sink for bytes according to
 * environment settings: a path is appended to, a value starting with a bar is run as a shell
 * command fed on its input, and an lp found on PATH fills in where nothing is set. The tests fill
 * a TestEnvironment, ask for a printer by number, push text through it byte by byte and read the
 * outcome back from a temporary directory. A command's file may be read only after close or after
 * the printers are destroyed, because both wait for the command to end.
 */
#include "platform/environment.h"
#include "platform/printer.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace trevanti::platform {
namespace {

using testing::TempDir;

// Stops at the first refused byte, so false means that the rest of the text was never offered.
bool print_all(Printer& printer, std::string_view text) {
    for (char c : text)
        if (!printer.print(c)) return false;
    return true;
}

TEST(SystemPrinters, AFileIsAppendedTo) {
    TempDir dir;
    dir.write("lpt1.txt", "earlier\n");
    TestEnvironment env;
    env.set("LPT1", dir.file("lpt1.txt"));
    {
        SystemPrinters printers(env);
        Printer* p = printers.printer(1);
        ASSERT_NE(p, nullptr);
        EXPECT_TRUE(print_all(*p, "line one\r\n"));
        EXPECT_EQ(printers.printer(1), p); // opened once
        // Read while the printer is still open: printed bytes must reach the file without waiting
        // for a close.
        EXPECT_EQ(dir.read("lpt1.txt"), "earlier\nline one\r\n");
    }
    // The new name does not exist yet, so opening a printer has to create its file as well as
    // append to one.
    env.set("LPT1", dir.file("new.txt"));
    SystemPrinters printers(env);
    ASSERT_NE(printers.printer(1), nullptr);
    EXPECT_TRUE(print_all(*printers.printer(1), "x"));
    EXPECT_EQ(dir.read("new.txt"), "x");
}

TEST(SystemPrinters, ACommandGetsThePrintOnItsInput) {
    TempDir dir;
    TestEnvironment env;
    // The single quotes keep the shell from splitting a path that contains spaces.
    env.set("LPT2", "|cat > '" + dir.file("out.txt") + "'");
    {
        SystemPrinters printers(env);
        // Neither LPT1 nor PATH is set here, so there is no lp to fall back on.
        EXPECT_EQ(printers.printer(1), nullptr);
        Printer* p = printers.printer(2);
        ASSERT_NE(p, nullptr);
        EXPECT_TRUE(print_all(*p, "printed\r\n\x0C"));
    } // the command has finished once the printers are gone
    EXPECT_EQ(dir.read("out.txt"), "printed\r\n\x0C");
}

// The program's standard output is the editor's screen or a caller's connection: what a
// print command says there (lp's "request id is ...") must not land on it.
TEST(SystemPrinters, ACommandsOwnOutputGoesNowhere) {
    TempDir dir;
    TestEnvironment env;
    env.set("LPT1", "|echo request id is office-42; cat > '" + dir.file("out.txt") + "'");
    // Keeps the real standard output, which has to be back in place before the test framework
    // reports anything.
    const int saved = ::dup(STDOUT_FILENO);
    ASSERT_GE(saved, 0);
    // The file must exist beforehand, as the open below does not ask for it to be created.
    dir.write("stdout.txt", "");
    const int captured = ::open(dir.file("stdout.txt").c_str(), O_WRONLY | O_APPEND);
    ASSERT_GE(captured, 0);
    ::fflush(stdout);
    ::dup2(captured, STDOUT_FILENO);
    // Results are only noted while standard output is diverted; a failed expectation in there
    // would print its message into the captured file.
    bool printed = false;
    bool finished = false;
    {
        SystemPrinters printers(env);
        Printer* p = printers.printer(1);
        printed = p != nullptr && print_all(*p, "report\r\n");
        // Waits for the command to end, so anything it says has been said before standard output
        // is put back.
        finished = printers.close(1);
    }
    ::dup2(saved, STDOUT_FILENO);
    ::close(saved);
    ::close(captured);
    EXPECT_TRUE(printed);
    EXPECT_TRUE(finished);
    EXPECT_EQ(dir.read("out.txt"), "report\r\n");
    EXPECT_EQ(dir.read("stdout.txt"), "");
}

TEST(SystemPrinters, AFailedWriteRefusesTheByte) {
    TestEnvironment env;
    // This device opens normally but fails each write as if the disk were full. Refusing the very
    // first byte shows that print reports the write itself and does not just fill a buffer.
    env.set("LPT1", "/dev/full");
    SystemPrinters printers(env);
    ASSERT_NE(printers.printer(1), nullptr);
    EXPECT_FALSE(printers.printer(1)->print('x'));
}

// Closing the printer hands the job on (lp submits it only then) and tells how the command
// ended; the next use starts a new job.
TEST(SystemPrinters, ClosingEndsTheJobAndReportsTheCommandsEnd) {
    TempDir dir;
    TestEnvironment env;
    // cat runs until its input ends, so "end" is written only once close has ended the job. Both
    // redirections append, which lets the second job show up behind the first.
    env.set("LPT1",
            "|cat >> '" + dir.file("jobs.txt") + "'; echo end >> '" + dir.file("jobs.txt") + "'");
    env.set("LPT2", "|cat > /dev/null; exit 3");
    SystemPrinters printers(env);
    EXPECT_TRUE(printers.close(1)); // never opened
    ASSERT_TRUE(print_all(*printers.printer(1), "first\r\n"));
    EXPECT_TRUE(printers.close(1));
    EXPECT_EQ(dir.read("jobs.txt"), "first\r\nend\n");
    // The printer is asked for again instead of reusing a pointer from before the close; that
    // request is what starts the second command.
    ASSERT_TRUE(print_all(*printers.printer(1), "second\r\n"));
    EXPECT_TRUE(printers.close(1));
    EXPECT_EQ(dir.read("jobs.txt"), "first\r\nend\nsecond\r\nend\n");

    ASSERT_TRUE(print_all(*printers.printer(2), "lost\r\n"));
    EXPECT_FALSE(printers.close(2));

    // Set after the printers were constructed and still honoured: a setting is looked up when its
    // printer is needed.
    env.set("LPT3", dir.file("lpt3.txt"));
    ASSERT_TRUE(print_all(*printers.printer(3), "a file"));
    EXPECT_TRUE(printers.close(3));
    EXPECT_EQ(dir.read("lpt3.txt"), "a file");
}

TEST(SystemPrinters, ACommandThatHasEndedRefusesTheByte) {
    // By default, writing to a pipe without a reader would kill the test process; with the signal
    // ignored the write fails and print can return false.
    auto old = std::signal(SIGPIPE, SIG_IGN); // as the programs run
    TestEnvironment env;
    env.set("LPT1", "|true");
    SystemPrinters printers(env);
    Printer* p = printers.printer(1);
    ASSERT_NE(p, nullptr);
    bool refused = false;
    // The command ends in its own time, and bytes written before that may still be accepted.
    // Retrying with a 1 ms pause allows it about two seconds.
    for (int i = 0; i < 2000 && !refused; ++i) {
        refused = !p->print('x');
        if (!refused) ::usleep(1000);
    }
    EXPECT_TRUE(refused);
    std::signal(SIGPIPE, old);
}

TEST(SystemPrinters, WithoutASettingLpIsUsedWhenItIsOnThePath) {
    TempDir bin;
    TempDir other;
    bin.write("lp", "#!/bin/sh\ncat >/dev/null\n");
    ASSERT_EQ(::chmod(bin.file("lp").c_str(), 0755), 0);
    other.write("lp", "not a program"); // not executable: not a printer

    // In the first case the search passes over the lp that cannot be executed and goes on to the
    // next directory, giving "|lp".
    const struct {
        std::string path;
        std::string target;
    } cases[] = {
        {other.path() + ":" + bin.path(), "|lp"},
        {other.path(), ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        TestEnvironment env;
        // An empty path stands for PATH not being set at all, not for an empty value.
        if (!c.path.empty()) env.set("PATH", c.path);
        SystemPrinters printers(env);
        EXPECT_EQ(printers.target(1), c.target) << c.path;
        EXPECT_EQ(printers.target(3), c.target) << c.path;
        // Asked only where there is no target; elsewhere the call would start a command.
        if (c.target.empty()) {
            EXPECT_EQ(printers.printer(1), nullptr);
        }
    }
    // A printer's own setting wins over lp, the fallback serves number 2, and numbers below 1 get
    // nothing even with lp on the path.
    TestEnvironment env;
    env.set("PATH", bin.path());
    env.set("LPT1", "/dev/null");
    SystemPrinters printers(env);
    EXPECT_EQ(printers.target(1), "/dev/null");
    EXPECT_EQ(printers.target(2), "|lp");
    EXPECT_EQ(printers.target(0), "");
    EXPECT_EQ(printers.printer(0), nullptr);
    EXPECT_EQ(printers.printer(-1), nullptr);
}

TEST(SystemPrinters, APathThatCannotBeOpenedIsNoPrinter) {
    TempDir dir;
    TestEnvironment env;
    env.set("LPT1", dir.path()); // a directory
    env.set("LPT2", dir.path() + "/missing/dir/file");
    SystemPrinters printers(env);
    EXPECT_EQ(printers.printer(1), nullptr);
    EXPECT_EQ(printers.printer(2), nullptr);
}

} // namespace
} // namespace trevanti::platform
