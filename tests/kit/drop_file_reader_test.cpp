/*
 * Checks the parsers that turn the text of a door32.sys or DOOR.SYS into a DropCaller.
 * drop_file_kind picks the format from the path alone, and read_drop_file then sends the text to
 * the reader for that kind. A result carries either ok with a caller or an error that names the
 * line to look at. The sample files come as vectors of lines, so a test replaces one line and
 * joins them again. Indexes into those vectors start at 0, while the error messages count lines
 * from 1.
 */
#include "kit/caller/drop_file_reader.h"
#include "tests/support/drop_fixtures.h"

#include <gtest/gtest.h>

namespace trevanti {
namespace {

using kit::DropFileKind;
using testing::door32_lines;
using testing::door_sys_lines;
using testing::joined_lines;

TEST(DropFile, KindByFileNameInAnyCase) {
    // Only the last part of the path counts, and it may follow a slash, a backslash or a drive
    // colon, as in "D:Door.Sys". The whole name must match, so "xdoor.sys" is no drop file, and a
    // trailing slash makes the path a directory.
    const std::pair<const char*, DropFileKind> cases[] = {
        {"/bbs/node1/door32.sys", DropFileKind::Door32},
        {"C:\\BBS\\DOOR32.SYS", DropFileKind::Door32},
        {"door.sys", DropFileKind::DoorSys},
        {"D:Door.Sys", DropFileKind::DoorSys},
        {"C:\\PCB", DropFileKind::None},
        {"/bbs/door32.sys/", DropFileKind::None},
        {"/bbs/xdoor.sys", DropFileKind::None},
        {"", DropFileKind::None},
    };
    for (const auto& [path, kind] : cases) EXPECT_EQ(kit::drop_file_kind(path), kind) << path;
}

TEST(DropFile, Door32ReadsEveryFieldWithEitherLineEnd) {
    // A carriage return left on a line would spoil both the numbers and the names, so the same
    // values are expected with either ending.
    for (const char* end : {"\n", "\r\n"}) {
        const kit::DropFileResult r = kit::read_door32(joined_lines(door32_lines(2, 5), end));
        ASSERT_TRUE(r.ok) << r.error;
        const kit::DropCaller& c = r.caller;
        EXPECT_EQ(c.comm_type, COMM_SOCKET);
        EXPECT_EQ(c.handle, 5);
        EXPECT_EQ(c.baud, "115200");
        EXPECT_EQ(c.software, "Mystic BBS 1.12");
        EXPECT_EQ(c.user_number, 7);
        EXPECT_EQ(c.real_name, "Ann Smith");
        EXPECT_EQ(c.alias, "Lighthouse");
        EXPECT_EQ(c.security, 30);
        EXPECT_EQ(c.minutes_left, 37);
        EXPECT_TRUE(c.ansi);
        EXPECT_EQ(c.node, 1);
        EXPECT_FALSE(c.local);
    }
}

TEST(DropFile, Door32WithoutTheLastLineEndAndWithCtrlZ) {
    std::string text = joined_lines(door32_lines(0, 0), "\n");
    // Without its final line feed the last line must still count, or the file would seem one line
    // short.
    text.pop_back();
    EXPECT_TRUE(kit::read_door32(text).ok);
    // Ctrl-Z ends the text, so the hundred bytes behind it are neither read as a line nor checked.
    EXPECT_TRUE(kit::read_door32(text + "\n\x1a" + std::string(100, '\xff')).ok);
}

TEST(DropFile, Door32ValuesBeyondTheKitAreHeldAtItsLimits) {
    std::vector<std::string> lines = door32_lines(0, 0);
    // A level above the signed 16-bit range is held at 32767; a plain conversion of 65535 would
    // have made it -1.
    lines[7] = "65535"; // security
    // Negative time is accepted and becomes 0, unlike a word such as "lots", which makes the file
    // unusable.
    lines[8] = "-3";    // minutes left
    lines[9] = "0";     // plain text
    // The tab turns into the blank between the names. The \x01 turns into a blank at the end,
    // which is trimmed away.
    lines[5] = "Ann\tSmith\x01";
    const kit::DropFileResult r = kit::read_door32(joined_lines(lines));
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.caller.security, 32767);
    EXPECT_EQ(r.caller.minutes_left, 0);
    EXPECT_FALSE(r.caller.ansi);
    EXPECT_EQ(r.caller.real_name, "Ann Smith"); // control characters become blanks
}

TEST(DropFile, UnusableFilesNameTheLine) {
    // Takes the line number as the error messages give it, counted from 1, so a case and its
    // expected text can be compared directly.
    auto door32 = [](int line, const std::string& value) {
        std::vector<std::string> lines = door32_lines(2, 5);
        lines[static_cast<std::size_t>(line - 1)] = value;
        return joined_lines(lines);
    };
    auto door_sys = [](int line, const std::string& value) {
        std::vector<std::string> lines = door_sys_lines();
        lines[static_cast<std::size_t>(line - 1)] = value;
        return joined_lines(lines);
    };
    std::vector<std::string> short32 = door32_lines(2, 5);
    // Nine lines are too few for door32.sys, which needs 11, and twelve are too few for DOOR.SYS,
    // which needs 26.
    short32.resize(9);
    std::vector<std::string> short_sys = door_sys_lines();
    short_sys.resize(12);
    const struct {
        DropFileKind kind;
        std::string text;
        const char* error;
    } cases[] = {
        {DropFileKind::Door32, "", "door32.sys is empty"},
        {DropFileKind::Door32, "\r\n\x1a", "door32.sys is cut short: 1 of 11 lines"},
        {DropFileKind::Door32, joined_lines(short32), "door32.sys is cut short: 9 of 11 lines"},
        {DropFileKind::Door32, std::string(300, '\x7f') + "\n\xff\xfe\n\x01\n\n\n\n\n\n\n\n\n",
         "door32.sys line 1 (comm type) is not a number from 0 to 2"},
        {DropFileKind::Door32, door32(1, "3"), "line 1 (comm type) is not a number from 0 to 2"},
        {DropFileKind::Door32, door32(2, "sock"), "line 2 (handle) is not a number from 0 to"},
        {DropFileKind::Door32, door32(9, "lots"), "line 9 (minutes left) is not a number"},
        {DropFileKind::Door32, door32(8, ""), "line 8 (security level) is not a number"},
        {DropFileKind::Door32, door32(6, ""), ""},
        {DropFileKind::DoorSys, "", "DOOR.SYS is empty"},
        {DropFileKind::DoorSys, joined_lines(short_sys), "DOOR.SYS is cut short: 12 of 26 lines"},
        {DropFileKind::DoorSys, door_sys(1, "TCP"), "DOOR.SYS line 1 (port) is not COM0: to COMn:"},
        {DropFileKind::DoorSys, door_sys(10, " "), "line 10 (user name) is empty"},
        {DropFileKind::DoorSys, door_sys(19, "x"), "line 19 (minutes left) is not a number"},
        {DropFileKind::DoorSys, door_sys(20, "RIP"), "line 20 (graphics) is not GR, NG or 7E"},
        {DropFileKind::DoorSys, std::string(20000, 'A'), "DOOR.SYS is larger than 16384 bytes"},
    };
    for (const auto& c : cases) {
        const kit::DropFileResult r = kit::read_drop_file(c.kind, c.text);
        // An empty error text marks a case that must succeed.
        if (*c.error == '\0') {
            EXPECT_TRUE(r.ok) << r.error; // one name of the two is enough
            continue;
        }
        EXPECT_FALSE(r.ok) << c.error;
        // The expected text is searched for inside the message, so most entries can leave out the
        // file name or the end of the sentence.
        EXPECT_NE(r.error.find(c.error), std::string::npos) << r.error;
    }
    std::vector<std::string> nameless = door32_lines(2, 5);
    nameless[5] = nameless[6] = "";
    EXPECT_EQ(kit::read_door32(joined_lines(nameless)).error,
              "door32.sys line 6 (real name) and the alias are empty");
}

TEST(DropFile, DoorSysOf52Lines) {
    const kit::DropFileResult r = kit::read_door_sys(joined_lines(door_sys_lines()));
    ASSERT_TRUE(r.ok) << r.error;
    const kit::DropCaller& c = r.caller;
    EXPECT_FALSE(c.local);
    // DOOR.SYS names a COM port but has no socket handle, so a remote call is taken to be on
    // standard input and output.
    EXPECT_EQ(c.comm_type, COMM_STDIO);
    EXPECT_EQ(c.baud, "38400");
    EXPECT_EQ(c.node, 1);
    EXPECT_EQ(c.real_name, "BOB BROWN");
    EXPECT_EQ(c.city, "SPRINGFIELD");
    EXPECT_EQ(c.security, 25);
    EXPECT_EQ(c.minutes_left, 42);
    EXPECT_TRUE(c.ansi);
    EXPECT_EQ(c.rows, 24);
    EXPECT_EQ(c.user_number, 3);
}

TEST(DropFile, DoorSysPortAndGraphics) {
    // Port 0 alone means a local call, with or without the colon. GR turns on ANSI, 7E means seven
    // bits and no ANSI, and NG sets neither; upper and lower case are treated alike in both
    // fields.
    const struct {
        const char* port;
        const char* graphics;
        bool local, ansi, seven_bit;
    } cases[] = {
        {"COM0:", "NG", true, false, false},
        {"COM0", "GR", true, true, false},
        {"com2:", "7E", false, false, true},
        {"COM12:", "gr", false, true, false},
    };
    for (const auto& c : cases) {
        std::vector<std::string> lines = door_sys_lines(c.port);
        lines[19] = c.graphics;
        const kit::DropFileResult r = kit::read_door_sys(joined_lines(lines));
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(r.caller.local, c.local) << c.port;
        EXPECT_EQ(r.caller.ansi, c.ansi) << c.graphics;
        EXPECT_EQ(r.caller.seven_bit, c.seven_bit) << c.graphics;
    }
}

} // namespace
} // namespace trevanti
