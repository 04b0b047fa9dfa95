/*
 * Checks how the kit ends on an error it can't recover from, and how the record routines lead
 * there. fatal_error fills in the message, shows it to the sysop and a remote caller, adds it to
 * $door.err and exits with 99; runtime errors reach the same report through exit_hook. Some tests
 * let a child process die and match its standard error, where console and caller output are mixed
 * in order. Others use exit_code_in_dir and inspect the console, clock and files afterwards. The
 * record tests build on the same fixture because a failed read or write ends in that report.
 */
#include "kit/caller/caller_steps.h"
#include "kit/caller/fatal.h"
#include "kit/caller/record_io.h"
#include "kit/terminal/output.h"
#include "kit/terminal/terminal_steps.h"
#include "platform/runtime_error.h"
#include "tests/kit/kit_fixture.h"
#include "tests/support/memory_connection.h"

#include <gmock/gmock.h>

#include <cstdlib>
#include <regex>
#include <unistd.h>

namespace trevanti {
namespace {

using testing::KitFixture;

// The caller's side, copied to standard error where a death test can read it.
class MirroredConnection : public testing::MemoryConnection {
  public:
    void send(std::string_view bytes) override {
        // The base class still records the bytes, so sent() works as usual for tests that run in
        // this process.
        testing::MemoryConnection::send(bytes);
        fprintf(stderr, "<caller:%.*s>", int(bytes.size()), bytes.data());
    }
};

// A console with a terminal behind it, on which nobody presses a key.
class AttendedConsole : public testing::RecordingConsole {
  public:
    // With somebody possibly at the console, the report has to wait before it leaves; the local
    // call test measures that wait.
    bool headless() const override { return false; }
};

class FatalTest : public KitFixture {
  protected:
    MirroredConnection caller_side;
    kit::Kit& kit_in_dir() {
        kit::Kit& kit = make_kit();
        kit.caller.ProgramName = "DoorKit";
        // The death tests match console text on standard error, which needs the mirror; tests that
        // read console.written() can do without it.
        console.mirror = true;
        return kit;
    }
    // Runs in the death-test child: the error log goes to the current directory.
    void enter_dir() {
        // An abort ends the child by a signal, so a failed change of directory can't pass for the
        // expected exit code of 99.
        if (chdir(dir.path().c_str()) != 0) std::abort();
    }
};

TEST_F(FatalTest, FatalErrorLogsShowsAndEndsWith99) {
    kit::Kit& kit = kit_in_dir();
    kit.caller.LocalLogin = false;
    kit::savestr(kit, kit.board.node_number, "1");
    kit.caller.FullName = "MARY JONES";
    kit.port = &caller_side;
    // The marker shows in the output when the port is closed: it must follow the last text for the
    // caller and come before the sysop's delay.
    kit.seams.close_port = [] { fprintf(stderr, "<port closed>"); };
    // The message takes its parts from these parameters: $3$ is replaced by text3, and $5W$ by
    // word5, printed with a comma as 9,999.
    kit.params.text3 = "C:\\PCB\\USERS";
    kit.params.word5 = 9999;
    // The pattern fixes the order of events: bells, the header, the error for the caller, the
    // goodbye, the closed port, the delay, and last the plain report on the restored terminal.
    EXPECT_EXIT(
        {
            enter_dir();
            kit::fatal_error(kit, "[$5W$] Can't open: $3$");
        },
        ::testing::ExitedWithCode(99),
        "^\a\a\r\n<caller:\r\n>12-22-26 09:05 \\(1\\) MARY JONES in DoorKit 3\\.4.*\r\n"
        ".*<caller:Error: \\[9,999\\] Can't open: C:\\\\PCB\\\\USERS>.*"
        "<caller:Fatal Error!  Returning to system\\.\\.\\.>.*<port closed>"
        "\\(15 second delay\\) Press \\(Enter\\): \a\a"
        // Once the terminal is given back, the sysop is told why the program stopped.
        "Fatal error: 12-22-26 09:05 \\(1\\) MARY JONES in DoorKit 3\\.4[^\n]*\n"
        " Error: \\[9,999\\] Can't open: C:\\\\PCB\\\\USERS\n$");
    // The log was written by the child process but is a real file, so it can be read here; changes
    // the child made to kit or clock are lost. The 0xE1 byte must be in the log unchanged, whereas
    // the screen pattern passes over it.
    EXPECT_EQ(dir.read("$door.err"),
              "12-22-26 09:05 (1) MARY JONES in DoorKit 3.4\xE1 of 01-13-91\r\n"
              " Error: [9,999] Can't open: C:\\PCB\\USERS\r\n");
}

TEST_F(FatalTest, LocalCallSkipsTheCallerLineButWaitsFifteenSeconds) {
    AttendedConsole attended;
    // This kit is built by hand because it needs the attended console, so the terminal and caller
    // parts have to be connected here as well.
    kit::Kit kit(kit::KitPlatform{files, clock, env, attended, nullptr, &test_exit});
    kit::connect_terminal(kit);
    kit::connect_caller(kit);
    kit.caller.ProgramName = "Trevanti";
    kit.caller.LocalLogin = true;
    kit.port = &caller_side;
    // The old log ends with Ctrl-Z. It has to go before the new entry is added, since text behind
    // it would lie past the end mark; the earlier entry itself must stay.
    dir.write("$door.err", "earlier entry\r\n\x1A");
    EXPECT_EQ(exit_code_in_dir([&] { kit::fatal_error(kit, "boom"); }), 99);
    EXPECT_THAT(attended.written(), ::testing::HasSubstr("Error: boom"));
    EXPECT_EQ(clock.slept_ms(), 15000u);
    EXPECT_EQ(caller_side.sent().find("Error: boom"), std::string::npos); // a local call
    const std::string log = dir.read("$door.err");
    EXPECT_EQ(log.rfind("earlier entry\r\n", 0), 0u);
    EXPECT_NE(log.find(" Error: boom\r\n"), std::string::npos);
    EXPECT_EQ(log.find('\x1A'), std::string::npos);
}

TEST_F(FatalTest, RuntimeErrorsReachTheReportThroughExitHook) {
    throwing_exit = true;
    kit::Kit& kit = kit_in_dir();
    kit::install_exit_hook(kit);
    // The lambda hands over no kit, so the report can be reached only through the hook installed
    // above.
    EXPECT_EQ(exit_code_in_dir([] { platform::runtime_error(201); }), 99);
    EXPECT_TRUE(std::regex_search(console.written(),
                                  std::regex("Runtime error: 201 PC=[0-9A-F]{4}:[0-9A-F]{4}")));
    EXPECT_TRUE(std::regex_search(
        dir.read("$door.err"), std::regex(" Runtime error: 201 PC=[0-9A-F]{4}:[0-9A-F]{4}\r\n")));
}

// The report's header starts a line of its own on both screens, whatever was shown before.
TEST_F(FatalTest, TheHeaderStartsALineOfItsOwnOnTheNodesScreen) {
    throwing_exit = true;
    kit::Kit& kit = kit_in_dir();
    console.mirror = false;
    kit.caller.LocalLogin = false;
    kit.port = &caller_side;
    // This leaves the cursor behind the prompt in the middle of a line on both screens, so the
    // report has to begin with a line break.
    kit::out_text(kit, "Door Command? ");
    EXPECT_EQ(exit_code_in_dir([&] { kit::exit_hook(kit, 201, 0x00010002u); }), 99);
    EXPECT_NE(console.written().find("Door Command? \r\n12-22-26 09:05 "), std::string::npos)
        << console.written();
    EXPECT_NE(caller_side.sent().find("Door Command? \r\n"), std::string::npos);
}

TEST_F(FatalTest, MissingErrorLogDirectoryDoesNotStopTheReport) {
    throwing_exit = true;
    kit::Kit& kit = kit_in_dir();
    // Opening the log fails, yet the console, the closing message and the exit code must be the
    // same as with a log.
    files.fail_open("$DOOR.ERR", platform::DOS_ACCESS_DENIED);
    EXPECT_EQ(exit_code_in_dir([&] { kit::fatal_error(kit, "still reported"); }), 99);
    EXPECT_THAT(console.written(), ::testing::HasSubstr("Error: still reported"));
    EXPECT_THAT(told, ::testing::HasSubstr(" Error: still reported\n"));
}

// The sample file is 12 bytes, three records of 4, and record numbers start at 0: record 1 is
// "bbbb" at offset 4.
class RecordIoTest : public FatalTest {
  protected:
    void three_records() { dir.write("R.DAT", "aaaabbbbcccc"); }
};

TEST_F(RecordIoTest, ReadsAndWritesWholeRecords) {
    kit::Kit& kit = make_kit();
    three_records();
    char buf[4];
    kit::read_record(kit, "C:\\R.DAT", 1, buf, 4);
    EXPECT_EQ(std::string(buf, 4), "bbbb");
    kit::write_record(kit, "C:\\R.DAT", 1, "BBBB", 4);
    kit::write_record(kit, "C:\\R.DAT", 3, "dddd", 4); // just past the end: appended
    EXPECT_EQ(dir.read("R.DAT"), "aaaaBBBBccccdddd");
}

TEST_F(RecordIoTest, RecordsOutsideTheFileAreFatal) {
    kit::Kit& kit = kit_in_dir();
    three_records();
    char buf[4];
    struct Case {
        std::uint16_t index;
        const char* message;
    };
    // Record 3 starts at offset 12, exactly the end of the file, so the read is tried and gets 0
    // of 4 bytes. Record 4 lies beyond the end and is refused with another message.
    const Case cases[] = {
        {3, "READ FAILURE, FN=C:\\\\R\\.DAT B=4 N=0 P=12"},
        {4, "ATTEMPTED READ BEYOND EOF, FN=C:\\\\R\\.DAT N=4 EOF=3"},
    };
    for (const Case& c : cases)
        EXPECT_EXIT(
            {
                enter_dir();
                kit::read_record(kit, "C:\\R.DAT", c.index, buf, 4);
            },
            ::testing::ExitedWithCode(99), c.message);
    EXPECT_EXIT(
        {
            enter_dir();
            kit::read_record(kit, "C:\\NONE.DAT", 0, buf, 4);
        },
        ::testing::ExitedWithCode(99), "\\[9,999\\] Can't open: C:\\\\NONE\\.DAT");
    EXPECT_EXIT(
        {
            enter_dir();
            kit::write_record(kit, "C:\\R.DAT", 5, "xxxx", 4);
        },
        ::testing::ExitedWithCode(99), "ATTEMPTED WRITE BEYOND EOF, FN=C:\\\\R\\.DAT N=5 EOF=3");
    EXPECT_EXIT(
        {
            enter_dir();
            kit::write_record(kit, "C:\\NONE.DAT", 0, "xxxx", 4);
        },
        ::testing::ExitedWithCode(99), "\\[9,998\\] Can't open");
    // The limit is set inside the child, so it does not reach the files object used by the loop
    // below. The message gives 2 bytes written of 4 wanted.
    EXPECT_EXIT(
        {
            enter_dir();
            files.limit_writes("C:\\R.DAT", 2);
            kit::write_record(kit, "C:\\R.DAT", 0, "xxxx", 4);
        },
        ::testing::ExitedWithCode(99), "WRITE FAILURE, FN=C:\\\\R\\.DAT AX=2 CX=4");
    // Every try failing part-way: the record in place, or the end of the file, as before.
    three_records();
    // Record 1 is overwritten in place and record 3 is appended. With 99 writes cut after 2 bytes
    // the retries run out, and the old bytes or the old length of 12 must be put back before the
    // exit.
    for (std::uint16_t index : {1, 3})
        EXPECT_EXIT(
            {
                enter_dir();
                files.cut_writes("C:\\R.DAT", 99, 2);
                kit::write_record(kit, "C:\\R.DAT", index, "xxxx", 4);
            },
            ::testing::ExitedWithCode(99), "WRITE FAILURE, FN=C:\\\\R\\.DAT AX=2 CX=4");
    EXPECT_EQ(dir.read("R.DAT"), "aaaabbbbcccc");
}

// A record write that stops part-way is tried again whole instead of leaving it torn.
TEST_F(RecordIoTest, AWriteThatFailsPartWayIsRetriedWhole) {
    kit::Kit& kit = make_kit();
    three_records();
    // Two writes stop after 1 byte, then one append stops after 3. Each retry must begin at the
    // start of the record: going on from the cut would shift the data and damage its neighbour.
    files.cut_writes("C:\\R.DAT", 2, 1);
    kit::write_record(kit, "C:\\R.DAT", 1, "BBBB", 4);
    files.cut_writes("C:\\R.DAT", 1, 3);
    kit::write_record(kit, "C:\\R.DAT", 3, "dddd", 4);
    EXPECT_EQ(dir.read("R.DAT"), "aaaaBBBBccccdddd");
}

} // namespace
} // namespace trevanti
