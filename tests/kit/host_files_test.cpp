/*
 * Checks how the host's files are loaded and written back: the caller record PCBOARD.SYS, the
 * configuration PCBOARD.DAT and the USERS file. The tests build images in a scratch directory that
 * the kit sees as drive C, run the loaders and compare fields, console text or file bytes. The
 * loaders build on one another: load_pcboard_sys gives the user number, load_pcboard_dat gives the
 * path of USERS, and load_user needs both. Fatal errors are caught in process through
 * throwing_exit and exit_code_in_dir, or in a child process by EXPECT_EXIT; the expected status is
 * 99 either way.
 */
#include "kit/caller/host_files.h"
#include "tests/kit/host_fixture.h"
#include "tests/kit/kit_fixture.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <filesystem>
#include <unistd.h>
#include <vector>

namespace trevanti {
namespace {

using namespace testing::host;

using ::testing::AllOf;
using ::testing::HasSubstr;
using testing::KitFixture;
using ::testing::Not;

// The helpers only write and list files. Nothing is loaded until a test calls a loader itself, so
// a test can change a line, swap a record or leave a file out first.
class HostFilesTest : public KitFixture {
  protected:
    // SystemDir has to name the same place as the PCB directory the write helpers use, since the
    // loaders look there for PCBOARD.SYS and PCBOARD.DAT.
    kit::Kit& host_kit() {
        kit::Kit& kit = make_kit();
        kit.caller.SystemDir = "C:\\PCB";
        kit.caller.ProgramName = "DoorKit";
        console.mirror = true;
        return kit;
    }
    void write_sys(const kit::PcboardSys& s) { dir.write("PCB/PCBOARD.SYS", bytes_of(s)); }
    void write_dat(const std::vector<std::string>& lines) {
        dir.write("PCB/PCBOARD.DAT", joined(lines));
    }
    // Three callers; the second is the one the default caller record names.
    std::string write_users() {
        // Records are 400 bytes and stand in order of user number, so user n begins at (n - 1) *
        // 400 and user 2 at byte 400. The three levels differ, so reading the wrong record shows
        // at once. Only user 2 has a real expiry date, 1 January 1991, with level 20 before it and
        // 5 after.
        std::string users = bytes_of(user_record(1, 110, "000000", 10)) +
                            bytes_of(user_record(2, 20, "910101", 5)) +
                            bytes_of(user_record(3, 30, "000000", 10));
        dir.write("PCB/MAIN/USERS", users);
        return users;
    }
    // Death-test children keep their error log in the scratch directory.
    void enter_dir() {
        // An abort ends the child by a signal, so a failed chdir can't pass for the exit with code
        // 99 that the death tests wait for.
        if (chdir(dir.path().c_str()) != 0) std::abort();
    }
    std::vector<std::string> entries(const std::string& relative) {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(dir.path() + "/" + relative))
            names.push_back(e.path().filename().string());
        // A directory iterator gives names in no fixed order; sorting makes the result comparable
        // with a literal list.
        std::sort(names.begin(), names.end());
        return names;
    }
};

// The image is compared as a whole, blanks included, because save_pcboard_sys writes it out as it
// stands. The "Local" at offset 18 is the connect text that makes a call count as local.
TEST_F(HostFilesTest, FreshImagesHoldTheLocalCallDefaults) {
    kit::Kit& kit = make_kit();
    std::string expected(128, ' ');
    expected.replace(0, 2, "-1");
    expected.replace(13, 5, "19200");
    expected.replace(18, 5, "Local");
    EXPECT_EQ(bytes_of(kit.pcboard_sys), expected);
    EXPECT_EQ(bytes_of(kit.user), std::string(400, '\0'));
    EXPECT_TRUE(kit.board.users_path.empty());
    EXPECT_TRUE(kit.caller.caller_log_name.empty());
}

// The connect text is stored as "9600 " and must lose its trailing blank in BaudText. The last
// check holds the loader to leaving the raw record alone: the values are copied out of it, and the
// record itself can later be saved unchanged.
TEST_F(HostFilesTest, CallerRecordGivesTheCallersValues) {
    kit::Kit& kit = host_kit();
    write_sys(caller_record());
    kit::load_pcboard_sys(kit);
    EXPECT_FALSE(kit.caller.LocalLogin);
    EXPECT_EQ(kit.caller.BaudText, "9600");
    EXPECT_EQ(kit.caller.FirstName, "MARY");
    EXPECT_EQ(kit.caller.FullName, "MARY JONES");
    EXPECT_EQ(kit.caller.Language, ".SPA");
    EXPECT_TRUE(kit.caller.AnsiGraphics);
    EXPECT_FALSE(kit.caller.SevenBit);
    EXPECT_EQ(bytes_of(kit.pcboard_sys), bytes_of(caller_record()));
}

TEST_F(HostFilesTest, DerivedValuesFollowTheRecord) {
    struct Case {
        std::string connect;
        char graphics;
        std::string first, full;
        bool local, ansi, seven;
        std::string baud, first_name, full_name;
    };
    // "Local" and the bare "L" both make a local call. Only a capital 'Y' turns ANSI on and only
    // '7' means seven bits; the lower-case 'y' gives neither. Names lose trailing control
    // characters, so "ANN", NUL, 1 becomes "ANN" and the tab after "ANN LEE" goes, while the blank
    // in front of " 2400" stays in BaudText.
    const Case cases[] = {
        {"Local", 'N', "SYSOP", "SYSOP", true, false, false, "Local", "SYSOP", "SYSOP"},
        {"L", '7', "A", "B", true, false, true, "L", "A", "B"},
        {"14400", 'Y', std::string("ANN\0\x01", 5), "ANN LEE\t", false, true, false, "14400", "ANN",
         "ANN LEE"},
        {" 2400", 'y', "X", "Y", false, false, false, " 2400", "X", "Y"},
    };
    kit::Kit& kit = make_kit();
    for (const Case& c : cases) {
        // The fields go in by position: connect text, graphics, user number, first name, full
        // name, language. The derivation works on the record in memory, so no file is needed here.
        kit.pcboard_sys = caller_record({c.connect, c.graphics, 1, c.first, c.full, ""});
        kit::derive_from_pcboard_sys(kit);
        EXPECT_EQ(kit.caller.LocalLogin, c.local) << c.connect;
        EXPECT_EQ(kit.caller.AnsiGraphics, c.ansi) << c.graphics;
        EXPECT_EQ(kit.caller.SevenBit, c.seven) << c.graphics;
        EXPECT_EQ(kit.caller.BaudText, c.baud);
        EXPECT_EQ(kit.caller.FirstName, c.first_name);
        EXPECT_EQ(kit.caller.FullName, c.full_name);
        EXPECT_EQ(kit.caller.Language, "");
    }
}

// With throwing_exit set, the fatal exit comes back as a status, so the same process can go on to
// look at the console and the directory and then try the next case.
TEST_F(HostFilesTest, NobodyLoggedInIsFatalAndRemovesTheDoorBatchForHostRunModes) {
    throwing_exit = true;
    struct Case {
        std::string full;
        std::uint16_t user_number;
        char run_mode;
        std::string shown;
        bool batch_removed;
    };
    // The first three names fail on their first character: a blank, nothing at all, or a control
    // character. The last two have a good name but a user number made of text: two blanks read as
    // a word are 0x2020, or 8,224, and "-1" is 0x312D, or 12,589, because the low byte comes
    // first. Run modes '-', 'N' and 'R' remove the batch file; 'G' and 'K' leave it.
    const Case cases[] = {
        {" MARY", 2, '-', "U=2", true},           {"", 2, 'N', "U=2", true},
        {"\x01MARY", 2, 'R', "U=2", true},        {"MARY", 0x2020, 'G', "U=8,224", false},
        {"MARY", 0x312D, 'K', "U=12,589", false}, // "-1" as two characters
    };
    for (const Case& c : cases) {
        kit::Kit& kit = host_kit();
        kit.caller.RunMode = c.run_mode;
        CallerFields fields;
        fields.full = c.full;
        fields.user_number = c.user_number;
        write_sys(caller_record(fields));
        // A configuration that would warn if it were read.
        std::vector<std::string> lines = board_lines(150);
        lines[0] = "version 13";
        write_dat(lines);
        // Written again for each case, since the case before may have removed it.
        dir.write("PCB/$DOOR.BAT", "@echo off\r\n");
        EXPECT_EQ(exit_code_in_dir([&] {
                      kit::load_pcboard_sys(kit);
                      kit::load_pcboard_dat(kit);
                  }),
                  99);
        // The missing warning is the proof of order: the exit has to come before the
        // configuration's version line is judged.
        EXPECT_THAT(console.written(),
                    AllOf(HasSubstr("Error: Not Logged In or Invalid User Number in PCBOARD.SYS! " +
                                    c.shown + "\r\n"),
                          Not(HasSubstr("Warning"))));
        EXPECT_EQ(dir.exists("PCB/$DOOR.BAT"), !c.batch_removed) << c.run_mode;
    }
}

TEST_F(HostFilesTest, UserNumberZeroPassesTheCheckButReadsBeyondTheUsersFile) {
    throwing_exit = true;
    kit::Kit& kit = host_kit();
    CallerFields fields;
    fields.user_number = 0;
    write_sys(caller_record(fields));
    write_dat(board_lines(150));
    write_users();
    struct Case {
        std::uint16_t user_number;
        std::string message;
    };
    // The record index is the user number less one, held in 16 bits. User 0 wraps to 65,535 and
    // user 5 gives 4, both past the three records. User 4 gives 3, which equals the record count
    // and passes the range check, so the failure comes from the read itself: 0 of 400 bytes at
    // position 3 * 400 = 1,200.
    const Case cases[] = {
        {0, "ATTEMPTED READ BEYOND EOF, FN=C:\\PCB\\MAIN\\USERS N=65,535 EOF=3"},
        {5, "ATTEMPTED READ BEYOND EOF, FN=C:\\PCB\\MAIN\\USERS N=4 EOF=3"},
        {4, "READ FAILURE, FN=C:\\PCB\\MAIN\\USERS B=400 N=0 P=1,200"},
    };
    for (const Case& c : cases) {
        fields.user_number = c.user_number;
        write_sys(caller_record(fields));
        console.clear_written();
        EXPECT_EQ(exit_code_in_dir([&] {
                      kit::load_pcboard_sys(kit);
                      kit::load_pcboard_dat(kit);
                      kit::load_user(kit);
                  }),
                  99);
        EXPECT_THAT(console.written(), HasSubstr(c.message));
    }
}

// The lines are found by number from the top, so 30 more lines at the end must change nothing.
// Unused lines hold their own number, and a loader that is off by one picks up that text. Flags
// come both as "-1" or " 0" and as "Y" or "N"; blanks in front and comments after '#' are dropped,
// as in "  COM2  # modem".
TEST_F(HostFilesTest, ConfigurationLinesLoadForBothHostVersions) {
    for (int count : {150, 180}) {
        kit::Kit& kit = host_kit();
        console.clear_written();
        std::vector<std::string> lines = board_lines(count);
        if (count == 180) lines[0] = "*** PCBoard Version 14.5a ***";
        write_dat(lines);
        kit::load_pcboard_dat(kit);
        const kit::BoardSettings& b = kit.board;
        EXPECT_EQ(b.version_line, lines[0]);
        EXPECT_EQ(b.sysop_name.view(), "JOHN SYSOP");
        EXPECT_FALSE(b.local_graphics);
        EXPECT_EQ(b.users_path.view(), "C:\\PCB\\MAIN\\USERS");
        EXPECT_EQ(b.caller_log_path.view(), "C:\\PCB\\MAIN\\CALLER");
        EXPECT_EQ(b.file_security_path.view(), "C:\\PCB\\MAIN\\FSEC");
        EXPECT_EQ(b.node_status_path.view(), "C:\\PCB\\MAIN\\PCBSTAT");
        EXPECT_EQ(b.logoff_screen.view(), "C:\\PCB\\GEN\\LOGOFF");
        EXPECT_EQ(b.serial_port, "COM2");
        EXPECT_EQ(b.off_hook_command.view(), "ATH1M0");
        EXPECT_FALSE(b.ignore_cts);
        EXPECT_TRUE(b.off_hook_after);
        EXPECT_FALSE(b.pass_all_chars);
        EXPECT_TRUE(b.sysop_flag_x);
        EXPECT_TRUE(b.enforce_expiry);
        EXPECT_EQ(b.keyboard_timeout, 5);
        EXPECT_TRUE(b.network);
        EXPECT_EQ(b.node_number.view(), "2");
        EXPECT_EQ(b.chat_check_seconds, 30);
        EXPECT_EQ(b.board_name.view(), "THE TEST BOARD");
        // The line holds "TRVXY"; only its first four characters are kept.
        EXPECT_EQ(b.name_extension, "TRVX");
        for (int key = 0; key < 10; ++key)
            EXPECT_EQ(b.function_keys[static_cast<std::size_t>(key)].view(),
                      "key " + std::to_string(key + 1));
        EXPECT_EQ(b.default_colour, "37");
        EXPECT_EQ(b.default_intensity, "1");
        EXPECT_TRUE(b.event_active);
        EXPECT_EQ(b.event_time, "04:30");
        EXPECT_EQ(b.event_buffer, -10);
        EXPECT_FALSE(b.event_moves);
        EXPECT_EQ(b.printer, 1);
        EXPECT_EQ(kit.caller.ComPort, 2);
        EXPECT_EQ(kit.caller.caller_log_name, "C:\\PCB\\MAIN\\CALLER2");
        EXPECT_EQ(kit.term.colour_table[0], "0;1;37");
        EXPECT_EQ(console.written(), ""); // version 14, no local graphics
        // The line reader must not hold on to its buffer once the configuration is loaded.
        EXPECT_EQ(kit.readbas.buffer, nullptr);
    }
}

TEST_F(HostFilesTest, OtherHostVersionsAreWarnedAboutAndReadOn) {
    struct Case {
        std::string version;
        bool warned;
    };
    // Versions 14.0 and 14.5 pass, with blanks in front or a comment behind. A line cut off at
    // "Version 1" or left empty counts as a foreign version, too.
    const Case cases[] = {
        {"*** PCBoard Version 14.0 ***", false},
        {"   *** PCBoard Version 14.5  # comment", false},
        {"*** PCBoard Version 15.0 ***", true},
        {"*** PCBoard Version 1", true},
        {"", true},
    };
    for (const Case& c : cases) {
        kit::Kit& kit = host_kit();
        console.clear_written();
        std::vector<std::string> lines = board_lines(150);
        lines[0] = c.version;
        write_dat(lines);
        kit::load_pcboard_dat(kit);
        EXPECT_EQ(console.written(),
                  c.warned ? "Warning: not tested with this version of PCBoard!\r\n" : "")
            << c.version;
        EXPECT_EQ(kit.board.printer, 1) << c.version;
    }
}

TEST_F(HostFilesTest, LinesPastTheEndOfAShortFileReadAsTheEndMarker) {
    kit::Kit& kit = host_kit();
    write_dat(board_lines(40));
    kit::load_pcboard_dat(kit);
    const kit::BoardSettings& b = kit.board;
    EXPECT_EQ(b.file_security_path.view(), "C:\\PCB\\MAIN\\FSEC"); // line 33 is there
    EXPECT_EQ(b.node_status_path.view(), "\x1A");
    EXPECT_EQ(b.function_keys[9].view(), "\x1A");
    EXPECT_FALSE(b.off_hook_after);
    EXPECT_FALSE(b.network);
    EXPECT_FALSE(b.event_active);
    EXPECT_EQ(b.keyboard_timeout, 0);
    EXPECT_EQ(b.printer, 0);
    EXPECT_EQ(kit.caller.ComPort, 0);
    EXPECT_EQ(kit.caller.caller_log_name, "C:\\PCB\\MAIN\\CALLER");
    EXPECT_EQ(console.written(), "");
}

TEST_F(HostFilesTest, MissingConfigurationIsFatal) {
    throwing_exit = true;
    kit::Kit& kit = host_kit();
    EXPECT_EQ(exit_code_in_dir([&] { kit::load_pcboard_dat(kit); }), 99);
    EXPECT_THAT(console.written(), HasSubstr("Error: [108] Can't open: C:\\PCB\\PCBOARD.DAT"));
    // And the sysop reads it again once the terminal is given back.
    EXPECT_THAT(told, HasSubstr(" Error: [108] Can't open: C:\\PCB\\PCBOARD.DAT\n"));
}

TEST_F(HostFilesTest, PortLineGivesThePortNumber) {
    struct Case {
        std::string line;
        int port;
    };
    // Only COM1 to COM8 give a port. Another digit, a letter or no digit at all gives 0 instead of
    // an error, and blanks in front and a comment behind don't matter.
    const Case cases[] = {{"NONE", 0}, {"COM4", 4}, {"  COM1 # first", 1},
                          {"COM8", 8}, {"COM9", 0}, {"COM0", 0},
                          {"COMX", 0}, {"COM", 0},  {"", 0}};
    for (const Case& c : cases) {
        kit::Kit& kit = host_kit();
        std::vector<std::string> lines = board_lines(150);
        lines[51] = c.line;
        write_dat(lines);
        kit::load_pcboard_dat(kit);
        EXPECT_EQ(kit.caller.ComPort, c.port) << c.line;
    }
}

TEST_F(HostFilesTest, DefaultColourComesFromIntensityAndColour) {
    struct Case {
        std::string colour, intensity;
        bool local_graphics;
        std::string sequence;
    };
    // Intensity "1" with colour "37" gives "0;1;37", where the leading 0 resets earlier
    // attributes. Intensity "0" is that reset already and is not doubled: "0;32". Other
    // intensities go in as they are, and the ten-character colour ends after eight.
    const Case cases[] = {
        {"37", "1", true, "0;1;37"},
        {"32", "0", true, "0;32"},
        {"32", "0", false, "0;32"},
        {"1234567890", "5;7", false, "5;7;12345678"},
    };
    for (const Case& c : cases) {
        kit::Kit& kit = host_kit();
        console.clear_written();
        std::vector<std::string> lines = board_lines(150);
        lines[4] = c.local_graphics ? "-1" : " 0";
        lines[109] = c.colour;
        lines[110] = c.intensity;
        write_dat(lines);
        kit::load_pcboard_dat(kit);
        EXPECT_EQ(kit.term.colour_table[0], c.sequence);
        // With local graphics on, loading also sends the default colour to the local screen as an
        // escape sequence; with it off, nothing may appear there.
        EXPECT_EQ(console.written(), c.local_graphics ? "\x1b[" + c.sequence + "m" : "");
    }
}

TEST_F(HostFilesTest, CallerLogIsNamedPerNodeOnANetwork) {
    for (bool network : {true, false}) {
        kit::Kit& kit = host_kit();
        std::vector<std::string> lines = board_lines(150);
        lines[89] = network ? "-1" : " 0";
        lines[90] = "12";
        write_dat(lines);
        kit::load_pcboard_dat(kit);
        EXPECT_EQ(kit.caller.caller_log_name,
                  network ? "C:\\PCB\\MAIN\\CALLER12" : "C:\\PCB\\MAIN\\CALLER");
    }
}

TEST_F(HostFilesTest, NumberLinesOutside16BitsReadAsZero) {
    struct Case {
        std::string line;
        std::int16_t value;
    };
    // 32768 is one more than 16 bits can hold and gives 0; it neither wraps to -32768 nor stops at
    // 32767. The whole line has to be a number, so "12 minutes" is 0 and not 12.
    const Case cases[] = {{"32767", 32767}, {"-32768", -32768}, {"32768", 0},
                          {"123456789", 0}, {"abc", 0},         {"12 minutes", 0}};
    for (const Case& c : cases) {
        kit::Kit& kit = host_kit();
        std::vector<std::string> lines = board_lines(150);
        lines[88] = c.line;
        write_dat(lines);
        kit::load_pcboard_dat(kit);
        EXPECT_EQ(kit.board.keyboard_timeout, c.value) << c.line;
    }
}

TEST_F(HostFilesTest, UserRecordOfTheCallerIsReadWithItsLevel) {
    kit::Kit& kit = host_kit();
    clock.set(platform::LocalTime{1991, 2, 18, 12, 0, 0, 0, 1});
    write_sys(caller_record());
    write_dat(board_lines(150));
    write_users();
    kit::load_pcboard_sys(kit);
    kit::load_pcboard_dat(kit);
    // load_pcboard_sys has already set the right name, so it is spoiled here to show that
    // load_user sets it again. It takes the name from the caller record: the USERS record says
    // "USER 2".
    kit.caller.FullName = "someone else";
    kit::load_user(kit);
    EXPECT_EQ(bytes_of(kit.user), bytes_of(user_record(2, 20, "910101", 5)));
    EXPECT_EQ(kit.caller.Security, 5); // expired on 1 January 1991
    EXPECT_EQ(kit.caller.FullName, "MARY JONES");
}

// A local call has no caller record to load, so the test sets the user number in the image by
// hand. LocalMode is what keeps load_user from replacing "SYSOP". The level stays 110 although
// expiry is enforced, because user 1's date is "000000".
TEST_F(HostFilesTest, LocalCallKeepsItsNameAndReadsUserOne) {
    kit::Kit& kit = host_kit();
    write_dat(board_lines(150));
    write_users();
    kit.caller.LocalMode = true;
    kit.caller.FullName = "SYSOP";
    kit.pcboard_sys.set_word(kit::sys::USER_NUMBER, 1);
    kit::load_pcboard_dat(kit);
    kit::load_user(kit);
    EXPECT_EQ(kit.caller.FullName, "SYSOP");
    EXPECT_EQ(kit.caller.Security, 110);
    EXPECT_EQ(kit.user.trimmed(kit::usr::NAME), "USER 1");
}

TEST_F(HostFilesTest, SecurityFollowsTheEnforcedExpiryDate) {
    struct Case {
        bool enforced;
        std::string expiry;
        platform::LocalTime today;
        std::int16_t level;
    };
    const platform::LocalTime feb_1991{1991, 2, 18, 9, 0, 0, 0, 1};
    const platform::LocalTime dec_2026{2026, 12, 22, 9, 0, 0, 0, 2};
    // The date is compared with today's as YYMMDD text, and the caller has expired when it is the
    // smaller one. On 18 February 1991 "910217" is less than "910218" and gives level 5. On 22
    // December 2026 "251231" is less than "261222", but "991231" is greater and counts as still to
    // come. Blanks sort before digits, so a blank date has expired.
    const Case cases[] = {
        {true, "910101", feb_1991, 5},
        {true, "000000", feb_1991, 20},
        {false, "910101", feb_1991, 20},
        {true, "910218", feb_1991, 20}, // expires at the end of the day
        {true, "910217", feb_1991, 5},
        {true, "251231", dec_2026, 5},
        {true, "050101", dec_2026, 20}, // a leading 0 means no expiry at all
        {true, "991231", dec_2026, 20}, // compared as text
        {true, "      ", dec_2026, 5},
    };
    kit::Kit& kit = make_kit();
    for (const Case& c : cases) {
        clock.set(c.today);
        kit.board.enforce_expiry = c.enforced;
        kit.user = user_record(1, 20, c.expiry, 5);
        EXPECT_EQ(kit::effective_security(kit), c.level) << c.expiry;
    }
}

TEST_F(HostFilesTest, ConferenceBeyondTheHighestIsConferenceZero) {
    struct Case {
        std::uint8_t narrow;
        std::uint16_t wide;
        std::int16_t highest, conference;
    };
    // The byte field holds the conference unless it is 255; then the 16-bit field counts, as in
    // 255 with 7 giving 7. The result is checked against the highest conference last, so 3 with a
    // highest of 0 gives 0, and so do 20 and 0xFFFF with a highest of 10.
    const Case cases[] = {
        {3, 9, 0, 0}, {3, 9, 5, 3}, {255, 7, 10, 7}, {255, 0xFFFF, 10, 0}, {255, 20, 10, 0},
    };
    kit::UserRecord user;
    for (const Case& c : cases) {
        user.bytes[kit::usr::LAST_CONFERENCE] = c.narrow;
        user.set_word(kit::usr::LAST_CONFERENCE_WIDE, c.wide);
        EXPECT_EQ(kit::user_conference(user, c.highest), c.conference);
    }
}

// Saving without a change must give back the same file. Then one byte is changed, and in the
// expected text it lies at 400 plus its offset, since user 2 is the second record. Comparing the
// whole file also shows that the neighbours are untouched.
TEST_F(HostFilesTest, SavingTheUserWritesBackOnlyWhatChanged) {
    kit::Kit& kit = host_kit();
    write_sys(caller_record());
    write_dat(board_lines(150));
    std::string users = write_users();
    kit::load_pcboard_sys(kit);
    kit::load_pcboard_dat(kit);
    kit::load_user(kit);
    kit::save_user(kit);
    EXPECT_EQ(dir.read("PCB/MAIN/USERS"), users);

    kit.user.bytes[kit::usr::SECURITY] = 0;
    kit::save_user(kit);
    users[400 + kit::usr::SECURITY] = '\0';
    EXPECT_EQ(dir.read("PCB/MAIN/USERS"), users);
}

TEST_F(HostFilesTest, SavingTheCallerRecordKeepsEveryByteOrBlanksFromOffsetNine) {
    kit::Kit& kit = host_kit();
    const std::string original = bytes_of(caller_record());
    write_sys(caller_record());
    kit::load_pcboard_sys(kit);
    kit::save_pcboard_sys(kit, false);
    EXPECT_EQ(dir.read("PCB/PCBOARD.SYS"), original);

    kit::save_pcboard_sys(kit, true);
    // Nine bytes are kept and 119 blanked, which makes up the 128 of the record. The image in
    // memory is blanked along with the file, so a later save can't bring the caller back.
    const std::string blanked = original.substr(0, 9) + std::string(119, ' ');
    EXPECT_EQ(dir.read("PCB/PCBOARD.SYS"), blanked);
    EXPECT_EQ(bytes_of(kit.pcboard_sys), blanked);
    // Saving must leave no working file behind in the host's directory.
    EXPECT_EQ(entries("PCB"), std::vector<std::string>{"PCBOARD.SYS"});
}

TEST_F(HostFilesTest, SaveCreatesTheCallerRecordWhenTheHostHasNone) {
    kit::Kit& kit = host_kit();
    // This only makes the PCB directory exist, so that the missing record is the one thing the
    // save has to cope with.
    dir.write("PCB/.keep", "");
    kit::save_pcboard_sys(kit, false);
    EXPECT_EQ(dir.read("PCB/PCBOARD.SYS"), bytes_of(kit::PcboardSys{}));
}

TEST_F(HostFilesTest, FailedSaveIsFatalAndLeavesTheHostsRecord) {
    kit::Kit& kit = host_kit();
    const std::string original = bytes_of(caller_record());
    write_sys(caller_record());
    kit::load_pcboard_sys(kit);
    // The write stops after 100 of 128 bytes, which the message gives as AX and CX. The child
    // process has its own copy of the kit and of the write limit, so neither the blanked record
    // nor the limit reaches the second death test. The directory is shared, and there the parent
    // can check that the old record is still whole.
    EXPECT_EXIT(
        {
            enter_dir();
            files.limit_writes("C:\\PCB\\PCBOARD.SYS", 100);
            kit::save_pcboard_sys(kit, true);
        },
        ::testing::ExitedWithCode(99),
        HasSubstr("Error: WRITE FAILURE, FN=C:\\PCB\\PCBOARD.SYS AX=100 CX=128"));
    EXPECT_EQ(dir.read("PCB/PCBOARD.SYS"), original);
    EXPECT_EQ(entries("PCB"), std::vector<std::string>{"PCBOARD.SYS"});

    // Here the file can't even be opened for writing, so the message names the DOS error and the
    // call, CREAT, before the kit's own error line.
    EXPECT_EXIT(
        {
            enter_dir();
            files.fail_open("C:\\PCB\\PCBOARD.SYS", platform::DOS_ACCESS_DENIED);
            kit::save_pcboard_sys(kit, false);
        },
        ::testing::ExitedWithCode(99),
        AllOf(HasSubstr(" DOS error [ACCESS DENIED] on file [C:\\PCB\\PCBOARD.SYS] during [CREAT]"),
              HasSubstr("Error: [112] Can't open: C:\\PCB\\PCBOARD.SYS")));
    EXPECT_EQ(dir.read("PCB/PCBOARD.SYS"), original);
}

} // namespace
} // namespace trevanti
