/*
 * Drives a call from its command-line arguments through start-up to closing, against host files
 * written into a test directory, and checks the settings, console text, exit codes and files that
 * result. A test writes the host files, lets prepare_kit take the arguments, then runs start_call,
 * or just the step it is about. The host files have to be there before start_call, which loads
 * them. The closing tests go on from a started call, run close_call and read the caller log,
 * PCBOARD.SYS and USERS back from disk.
 */
#include "kit/caller/closing.h"
#include "kit/caller/fatal.h"
#include "kit/caller/start.h"
#include "kit/core/call_log.h"
#include "kit/terminal/output.h"
#include "kit/terminal/serial_port.h"
#include "tests/kit/host_fixture.h"
#include "tests/kit/kit_fixture.h"

#include <gmock/gmock.h>

#include <unistd.h>

namespace trevanti {
namespace {

using namespace testing::host;
using testing::KitFixture;

// A node with its host directory C:\PCB and the product directory C:\TREV as the current one.
class CallTest : public KitFixture {
  protected:
    // Writes a complete set of host files and makes TREV the current directory, so a test that
    // wants one file different writes it again afterwards. Only the LOGON_MINUTE word follows
    // logon_minute; the LOGON_TIME text stays 09:00 whatever is passed.
    void write_host(const CallerFields& fields = {}, int logon_minute = 9 * 60) {
        kit::PcboardSys sys = caller_record(fields);
        sys.set_word(kit::sys::LOGON_MINUTE, static_cast<std::uint16_t>(logon_minute));
        sys.set_text(kit::sys::LOGON_TIME, "09:00");
        // With these accounts at zero, the caller's time rests on the 60 allowed minutes and the
        // logon minute alone.
        for (std::size_t at : {kit::sys::USED_EARLIER, kit::sys::ADD_TIME, kit::sys::CREDIT})
            sys.set_word(at, 0);
        sys.set_word(kit::sys::ALLOWED, 60);
        dir.write("PCB/PCBOARD.SYS", bytes_of(sys));
        std::vector<std::string> lines = board_lines(150);
        lines[112 - 1] = " 0"; // no event unless a test wants one
        dir.write("PCB/PCBOARD.DAT", joined(lines));
        std::string users;
        // Record n gets security 20 + n, so the level a test finds tells which record was loaded:
        // 21 is record 1, 22 is record 2.
        for (unsigned n = 1; n <= 3; ++n) users += bytes_of(user_record(n, 20 + n, "000000", 5));
        dir.write("PCB/MAIN/USERS", users);
        dir.write("TREV/TR1.CNF", "INTERRUPT\r\nTHE BOARD\r\n");
        // TR1.CNF is passed without a directory and is found through the current one. The test
        // stops here if the change fails, because relative names would then reach some other
        // directory.
        if (chdir(dir.file("TREV").c_str()) != 0) std::abort();
    }
    // Stops after prepare_kit, so that a test can look at or change the settings before start_call
    // or read_kit_config uses them.
    kit::Kit& prepared(const std::vector<std::string>& args) {
        kit::Kit& kit = make_kit();
        kit::prepare_kit(kit, args);
        return kit;
    }
    std::vector<std::string> online_args{"TR1.CNF", "C:\\PCB"};
};

TEST_F(CallTest, ArgumentsGiveTheCallsSettings) {
    struct Case {
        std::vector<std::string> args;
        const char* system_dir;
        char run_mode;
        bool no_pause;
    };
    // The run mode is the first character of the third argument, and '-' when that is absent or
    // empty. The root directory loses its backslash, so that a file name can be joined to it with
    // exactly one.
    const Case cases[] = {
        {{"TR1.CNF", "C:\\"}, "C:", '-', false},
        {{"TR1.CNF", "C:\\PCB2", "NG"}, "C:\\PCB2", 'N', true},
        {{"TR1.CNF", "C:\\PCB2", "G"}, "C:\\PCB2", 'G', false},
        {{"TR1.CNF", "C:\\PCB2", ""}, "C:\\PCB2", '-', false},
        {{}, "", '-', false},
    };
    for (const Case& c : cases) {
        kit::Kit& kit = prepared(c.args);
        EXPECT_EQ(kit.caller.SystemDir, c.system_dir);
        EXPECT_EQ(kit.caller.RunMode, c.run_mode);
        EXPECT_EQ(kit.caller.NoPause, c.no_pause);
    }
    // Set before the kit is prepared, since comspec is expected to be filled without start_call
    // having run.
    env.set("COMSPEC", "/bin/sh");
    kit::Kit& kit = prepared({"TR1.CNF", "c:\\"});
    EXPECT_EQ(kit.caller.pcboard_sys_name, "C:\\PCBOARD.SYS");
    EXPECT_EQ(kit.caller.door_bat_name, "C:\\$DOOR.BAT");
    EXPECT_EQ(kit.caller.comspec, "/bin/sh");
}

TEST_F(CallTest, TooFewArgumentsShowTheUsageAndEnd) {
    write_host();
    throwing_exit = true;
    kit::Kit& kit = prepared({"TR1.CNF"});
    EXPECT_EQ(exit_code_in_dir([&] { kit::start_call(kit, {"TR1.CNF"}); }), 99);
    // MatchesRegex has to match the whole output, so the usage must be the first thing written and
    // the error must follow it.
    EXPECT_THAT(console.written(),
                ::testing::MatchesRegex(
                    "\r\nUsage:   PROGRAM CONFIG_FILE SYSTEM_DIR \\[LOCAL\\]\r\nExample: doorkit "
                    "doorkit.cnf c:\\\\pcb2 LOCAL\r\n.*Error:  Invalid command parameters.*"));
}

TEST_F(CallTest, OnlineCallLoadsTheHostFiles) {
    write_host();
    kit::Kit& kit = prepared(online_args);
    kit::start_call(kit, online_args);
    // Every start_call that returns in these tests is followed by this call before the checks;
    // keep the pair together in new tests.
    kit::remove_exit_hook();
    EXPECT_FALSE(kit.caller.LocalMode);
    EXPECT_FALSE(kit.caller.LocalLogin);
    EXPECT_EQ(kit.caller.FullName, "MARY JONES");
    EXPECT_EQ(kit.caller.Security, 22); // record 2
    EXPECT_FALSE(kit.caller.use_bios);  // INTERRUPT
    EXPECT_EQ(kit.caller.ProgramName, "DoorKit");
    EXPECT_EQ(kit.caller.caller_log_name, "C:\\PCB\\MAIN\\CALLER2");
    EXPECT_EQ(kit.caller.scratch_name.size() > 0, true);
    EXPECT_FALSE(kit.caller.capture_on);
}

// Upper and lower case matter for LOCAL: "local" leaves the call online and merely gives its first
// letter, unchanged, as the run mode. The system directory, by contrast, is turned to upper case.
TEST_F(CallTest, LowerCaseLocalIsAnOrdinaryArgument) {
    write_host();
    std::vector<std::string> args{"TR1.CNF", "C:\\PCB", "local"};
    kit::Kit& kit = prepared(args);
    kit::start_call(kit, args);
    kit::remove_exit_hook();
    EXPECT_FALSE(kit.caller.LocalMode);
    EXPECT_EQ(kit.caller.RunMode, 'l');
}

TEST_F(CallTest, LocalCallLeavesPcboardSysAlone) {
    write_host();
    // Replaces the valid record with text that is none, so the 120 minutes and the 09:05 logon
    // expected below cannot have come from the file.
    dir.write("PCB/PCBOARD.SYS", "not a caller record");
    std::vector<std::string> args{"TR1.CNF", "C:\\PCB", "L", "LOCAL"};
    kit::Kit& kit = prepared(args);
    // The argument's L holds only until start_call, which puts K in its place for a local call.
    EXPECT_EQ(kit.caller.RunMode, 'L');
    kit::start_call(kit, args);
    kit::remove_exit_hook();
    EXPECT_TRUE(kit.caller.LocalMode);
    EXPECT_TRUE(kit.caller.LocalLogin);
    EXPECT_EQ(kit.caller.RunMode, 'K');
    EXPECT_EQ(kit.caller.FullName, "SYSOP");
    EXPECT_EQ(kit.caller.BaudText, "Local");
    EXPECT_EQ(kit.caller.Security, 21); // USERS record 1
    EXPECT_EQ(kit.pcboard_sys.int16(kit::sys::ALLOWED), 120);
    EXPECT_EQ(kit.pcboard_sys.int16(kit::sys::LOGON_MINUTE), 9 * 60 + 5);
    EXPECT_EQ(kit.pcboard_sys.text(kit::sys::LOGON_TIME), "09:05");
}

TEST_F(CallTest, KitConfigurationLineChoosesTheDriver) {
    struct Case {
        const char* first_line;
        bool local_login;
        bool use_bios;
        bool erase_echo;
    };
    // The last row has the same line as the first: a local login takes the BIOS driver even where
    // the file says INTERRUPT. PORT is the one row that also sets erase_echo.
    const Case cases[] = {{"INTERRUPT", false, false, false}, {"hst", false, false, false},
                          {"PORT", false, true, true},        {"", false, true, false},
                          {"BIOS", false, true, false},       {"INTERRUPT", true, true, false}};
    write_host();
    for (const Case& c : cases) {
        dir.write("TREV/TR1.CNF", std::string(c.first_line) + "\r\nrest\r\n");
        kit::Kit& kit = prepared(online_args);
        // Set by hand because start_call does not run here.
        kit.caller.LocalLogin = c.local_login;
        kit::read_kit_config(kit);
        EXPECT_EQ(kit.caller.use_bios, c.use_bios) << c.first_line;
        EXPECT_EQ(kit.caller.erase_echo, c.erase_echo) << c.first_line;
        EXPECT_EQ(kit.caller.StartDir, "C:\\TREV");
    }
    kit::Kit& kit = prepared({"NONE", "C:\\PCB"});
    kit.caller.LocalLogin = false;
    // Reset after preparing, so the count covers read_kit_config alone: the name NONE must select
    // the BIOS driver without any file being opened.
    files.reset_counts();
    kit::read_kit_config(kit);
    EXPECT_TRUE(kit.caller.use_bios);
    EXPECT_EQ(files.opens(), 0);
}

TEST_F(CallTest, MissingKitConfigurationIsFatal) {
    write_host();
    throwing_exit = true;
    kit::Kit& kit = prepared({"TR9.CNF", "C:\\PCB"});
    kit.caller.LocalLogin = false;
    EXPECT_EQ(exit_code_in_dir([&] { kit::read_kit_config(kit); }), 99);
    EXPECT_THAT(console.written(), ::testing::HasSubstr("[10,000] Can't open: TR9.CNF"));
}

// The port reports a line it cannot open; the start-up makes it the fatal error.
TEST_F(CallTest, APortThatCannotBeOpenedIsFatalAtStart) {
    write_host();
    throwing_exit = true;
    std::vector<std::string> lines = testing::host::board_lines(150);
    lines[52 - 1] = "COM1";
    lines[112 - 1] = " 0";
    dir.write("PCB/PCBOARD.DAT", testing::host::joined(lines));
    env.set("COM1", dir.file("no-such-line"));
    kit::Kit& kit = prepared(online_args);
    kit::SerialPort port(kit);
    // The port has to be installed before start_call, which is where it is opened.
    kit::install_serial_port(kit, port);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(testing::exit_code_of([&] { kit::start_call(kit, online_args); }), 99);
    ::testing::internal::GetCapturedStderr();
    kit::remove_exit_hook();
    const std::string failure = "Error: Can't open COM1: " + dir.file("no-such-line");
    EXPECT_THAT(console.written(), ::testing::HasSubstr(failure));
    EXPECT_THAT(dir.read("TREV/$door.err"), ::testing::HasSubstr(" " + failure));
}

TEST_F(CallTest, CaptureFileGetsItsHeaderLine) {
    write_host();
    // The capture is switched on through the environment, so this comes before the kit is prepared
    // and started.
    env.set("PRODEBUG", "on");
    kit::Kit& kit = prepared(online_args);
    kit::start_call(kit, online_args);
    kit::remove_exit_hook();
    ASSERT_TRUE(kit.caller.capture_on);
    EXPECT_EQ(kit.caller.CaptureFile, "DEBUG2.OUT"); // the node number on a network
    // Closed before the file is read, so that no part of the header is still waiting in a buffer.
    kit.close_capture();
    EXPECT_EQ(dir.read("TREV/DEBUG2.OUT"), "12-22-26 09:05 (9600) MARY JONES\r\n");
}

class ClosingTest : public CallTest {
  protected:
    // close_call ends the program; with a throwing exit the test gets the exit code back and can
    // go on to check the files.
    ClosingTest() { throwing_exit = true; }
    kit::Kit& started(int logon_minute = 9 * 60) {
        write_host({}, logon_minute);
        kit::Kit& kit = prepared(online_args);
        kit::start_call(kit, online_args);
        kit::remove_exit_hook();
        return kit;
    }
    // Cuts the caller log into its 64-byte entries, 62 characters and a line end, and strips the
    // padding. A log that does not exist gives an empty list. The loop passes over an incomplete
    // last entry, which the size check after it reports. The checks are EXPECT because ASSERT
    // cannot be used in a function that returns a value.
    std::vector<std::string> log_entries() {
        std::vector<std::string> entries;
        const std::string log = dir.exists("PCB/MAIN/CALLER2") ? dir.read("PCB/MAIN/CALLER2") : "";
        for (std::size_t at = 0; at + 64 <= log.size(); at += 64) {
            EXPECT_EQ(log.substr(at + 62, 2), "\r\n");
            std::string e = log.substr(at, 62);
            e.erase(e.find_last_not_of(' ') + 1);
            entries.push_back(e);
        }
        EXPECT_EQ(log.size() % 64, 0u);
        return entries;
    }
};

TEST_F(ClosingTest, LogOffWritesTheEntriesInOrderAndSavesTheCaller) {
    kit::Kit& kit = started();
    dir.write("PCB/GEN/LOGOFF", "Thanks for calling\r\n");
    // Run mode G together with CallEnded makes close_call log the caller off;
    // DoorLaunchSavesWithoutLoggingOff shows the closing without them.
    kit.caller.RunMode = 'G';
    kit.caller.CallEnded = true;
    kit::show_and_log(kit, "User logged off through Trevanti 2.02", false);
    // The menu shows the log-off screen before it ends the call; an ended call gets no
    // second copy.
    EXPECT_EQ(testing::exit_code_of([&] { kit::close_call(kit); }), 0);
    EXPECT_THAT(console.written(),
                ::testing::AllOf(::testing::HasSubstr("Minutes Used: 6"),
                                 ::testing::Not(::testing::HasSubstr("Thanks for calling"))));
    // Minutes used count the running minute too: from 09:00 to 09:05 is 5, plus 1 gives 6.
    EXPECT_EQ(log_entries(), (std::vector<std::string>{
                                 "      User logged off through Trevanti 2.02",
                                 "      Minutes Used: 6",
                                 "12-22-26 (09:05) (2) MARY JONES Off Automatically",
                                 std::string(62, '*'),
                             }));
    const std::string sys = dir.read("PCB/PCBOARD.SYS");
    ASSERT_EQ(sys.size(), 128u);
    EXPECT_EQ(sys.substr(9), std::string(119, ' ')); // blanked for the host
    const std::string users = dir.read("PCB/MAIN/USERS");
    // USERS records are 400 bytes long, so offset 400 is the start of record 2, this caller's. The
    // time saved there is the logon time 09:00, not the 09:05 of the log-off.
    EXPECT_EQ(users.substr(400 + kit::usr::LAST_DATE, 6), "261222");
    EXPECT_EQ(users.substr(400 + kit::usr::LAST_TIME, 5), "09:00");
}

TEST_F(ClosingTest, WithoutANetworkTheLogOffEntryHasNoNodePart) {
    kit::Kit& kit = started();
    // Changed only after the start, when the log name already ends in the node number; log_entries
    // reads CALLER2.
    kit.board.network = false;
    kit.caller.RunMode = 'G';
    kit.caller.CallEnded = true;
    EXPECT_EQ(testing::exit_code_of([&] { kit::close_call(kit); }), 0);
    const std::vector<std::string> entries = log_entries();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[1], "12-22-26 (09:05)  MARY JONES Off Automatically");
}

TEST_F(ClosingTest, DoorLaunchSavesWithoutLoggingOff) {
    kit::Kit& kit = started();
    const std::string before = dir.read("PCB/PCBOARD.SYS");
    EXPECT_EQ(testing::exit_code_of([&] { kit::close_call(kit); }), 0);
    EXPECT_TRUE(log_entries().empty());
    const std::string after = dir.read("PCB/PCBOARD.SYS");
    // The two bytes of MINUTES_LEFT may change and are left out. The rest must stay as it was, so
    // the record is not blanked as it is at a log-off.
    EXPECT_EQ(after.substr(0, kit::sys::MINUTES_LEFT), before.substr(0, kit::sys::MINUTES_LEFT));
    EXPECT_EQ(after.substr(kit::sys::MINUTES_LEFT + 2), before.substr(kit::sys::MINUTES_LEFT + 2));
}

TEST_F(ClosingTest, LogOffAfterMidnightCountsTheNewDay) {
    // The clock goes past midnight before the call starts. From 23:50 to 00:10 is 10 + 1440 - 1430
    // = 20 minutes, and the running minute makes 21.
    clock.set(platform::LocalTime{2026, 12, 23, 0, 10, 0, 0, 3});
    kit::Kit& kit = started(23 * 60 + 50);
    kit.caller.RunMode = 'G';
    kit.caller.CallEnded = true;
    EXPECT_EQ(testing::exit_code_of([&] { kit::close_call(kit); }), 0);
    const std::vector<std::string> entries = log_entries();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0], "      Minutes Used: 21");
    const std::string users = dir.read("PCB/MAIN/USERS");
    // The word is stored low byte first. The casts keep a byte above 127 from being extended as a
    // negative char.
    const auto today = static_cast<std::uint8_t>(users[400 + kit::usr::MINUTES_TODAY]) |
                       static_cast<std::uint8_t>(users[400 + kit::usr::MINUTES_TODAY + 1]) << 8;
    EXPECT_EQ(today, 11); // 10 - 0 + 1: only the minutes since midnight count for the new day
}

TEST_F(ClosingTest, LogOffShowsTheHostsScreenUnlessQuick) {
    const struct {
        const char* pending;
        bool shown;
    } cases[] = {{"", true}, {"5", true}, {"Q", false}, {"QUIT", false}};
    // A pending command that begins with Q leaves the screen out; an empty line or another command
    // does not.
    for (const auto& c : cases) {
        kit::Kit& kit = started();
        dir.write("PCB/GEN/LOGOFF", "Thanks for calling, $FIRST$!\r\n");
        // Drops what the start-up and earlier rounds wrote, so that only this log_off can supply
        // the text searched for.
        console.clear_written();
        kit.term.command_line = c.pending;
        kit::log_off(kit);
        EXPECT_EQ(console.written().find("Thanks for calling, MARY!\r\n") != std::string::npos,
                  c.shown)
            << c.pending;
    }
}

TEST_F(ClosingTest, QuickLogOffSkipsTheScreenAndTheEventRuns) {
    kit::Kit& kit = started();
    // write_host leaves the event off, so it is set up after the start. Its time of 09:00 with no
    // buffer has already passed at 09:05, and the closing therefore runs it.
    kit.board.event_active = true;
    kit.board.event_time = "09:00";
    kit.board.event_buffer = 0;
    dir.write("PCB/EVENT.SYS", "event batch");
    kit.term.command_line = "Q";
    kit.caller.RunMode = 'G';
    kit.caller.CallEnded = true;
    EXPECT_EQ(testing::exit_code_of([&] { kit::close_call(kit); }), 0);
    EXPECT_EQ(dir.read("PCB/EVENT.BAT"), "event batch");
    EXPECT_FALSE(dir.exists("PCB/EVENT.SYS"));
    EXPECT_TRUE(dir.exists("PCB/ENDPCB")); // the sysop flag of the record is X
    const std::vector<std::string> entries = log_entries();
    // The three entries of a plain log-off come first, which puts the event's entry at index 3.
    ASSERT_EQ(entries.size(), 5u);
    EXPECT_EQ(entries[3], "      Scheduled Event ran at 09:05");
}

TEST_F(ClosingTest, LocalCallWritesOnlyTheUsersRecord) {
    write_host();
    dir.write("PCB/PCBOARD.SYS", "untouched");
    std::vector<std::string> args{"TR1.CNF", "C:\\PCB", "LOCAL"};
    kit::Kit& kit = prepared(args);
    kit::start_call(kit, args);
    kit::remove_exit_hook();
    kit.caller.RunMode = 'G';
    kit.caller.CallEnded = true;
    // This entry reaches the log even in a local call. It must stay the only one, as close_call
    // adds neither minutes used nor a log-off line here.
    kit::show_and_log(kit, "User logged off through Trevanti 2.02", false);
    EXPECT_EQ(testing::exit_code_of([&] { kit::close_call(kit); }), 0);
    EXPECT_EQ(dir.read("PCB/PCBOARD.SYS"), "untouched");
    EXPECT_EQ(log_entries(),
              std::vector<std::string>{"      User logged off through Trevanti 2.02"});
}

} // namespace
} // namespace trevanti
