/*
 * Checks the node configuration, a text of fourteen lines where a value is known only by its line
 * number. Most cases change one line of a good file, parse the text and look at that field and at
 * later ones, to see that the lines after it did not shift. The last group works on real files in
 * a scratch directory, through a file system that can be made to fail. There a failure is either
 * returned as a code or, from ReadNodeConfig, ends the program.
 */
#include "shared/node_config.h"

#include "platform/posix_file_system.h"
#include "platform/runtime_error.h"
#include "platform/test_file_system.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace trevanti {
namespace {

using testing::TempDir;

// The fourteen lines of a node as the installer sets it up.
std::array<std::string, 14> installed_lines() {
    return {"INTERRUPT",
            "The Lighthouse BBS",
            "",
            "0",
            "CD\\PCB",
            "WATCHDG1 ON",
            "WATCHDG1 OFF",
            "CD\\PCB",
            "PORTER HST /U",
            "PORTER HST /L",
            "2",
            "Y",
            "N",
            "C:\\PCB2\\"};
}

// A count below 14 gives a file that ends early, with its last line still ended.
std::string join(const std::array<std::string, 14>& lines, std::string_view end = "\r\n",
                 std::size_t count = 14) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) text += lines[i] + std::string(end);
    return text;
}

NodeConfig parsed(std::string_view bytes) {
    NodeConfig cfg;
    // EXPECT and not ASSERT, because ASSERT returns from the function without a value and works
    // only where the result is void.
    EXPECT_EQ(ParseNodeConfig(bytes, cfg), 0);
    return cfg;
}

void expect_installed(const NodeConfig& cfg) {
    EXPECT_EQ(cfg.PortDriver.view(), "INTERRUPT");
    EXPECT_EQ(cfg.BoardName.view(), "The Lighthouse BBS");
    EXPECT_EQ(cfg.Reserved3.view(), "");
    EXPECT_EQ(cfg.Reserved4, 0);
    EXPECT_EQ(cfg.WatchdogDirCommand.view(), "CD\\PCB");
    EXPECT_EQ(cfg.WatchdogOnCommand.view(), "WATCHDG1 ON");
    EXPECT_EQ(cfg.WatchdogOffCommand.view(), "WATCHDG1 OFF");
    EXPECT_EQ(cfg.PortLockDirCommand.view(), "CD\\PCB");
    EXPECT_EQ(cfg.PortUnlockCommand.view(), "PORTER HST /U");
    EXPECT_EQ(cfg.PortLockCommand.view(), "PORTER HST /L");
    EXPECT_EQ(cfg.NodeNumber.view(), "2");
    EXPECT_TRUE(cfg.is_goodbye_enabled());
    EXPECT_FALSE(cfg.is_stacking_enabled());
    EXPECT_EQ(cfg.NodeDirectory.view(), "C:\\PCB2\\");
}

TEST(ParseNodeConfig, InstalledFileReadsFieldByField) {
    expect_installed(parsed(join(installed_lines())));
}

TEST(ParseNodeConfig, LineEndsCrLfLfAndLoneCrAreAccepted) {
    for (std::string_view end : {"\r\n", "\n", "\r"}) {
        // Printed in escaped form, since a raw CR or LF would not be readable in the failure
        // message.
        SCOPED_TRACE(::testing::PrintToString(std::string(end)));
        expect_installed(parsed(join(installed_lines(), end)));
    }
    std::string mixed;
    const auto lines = installed_lines();
    for (std::size_t i = 0; i < lines.size(); ++i)
        mixed += lines[i] + (i % 3 == 0 ? "\n" : i % 3 == 1 ? "\r" : "\r\n");
    expect_installed(parsed(mixed));
}

TEST(ParseNodeConfig, LastLineNeedsNoLineEnd) {
    std::string text = join(installed_lines());
    // Takes off the final CR and LF, so the node directory ends with the file.
    text.resize(text.size() - 2);
    expect_installed(parsed(text));
}

TEST(ParseNodeConfig, EachLineIsCutToTheMenuWidthAndTheNextReadFromItsOwnStart) {
    struct Case {
        std::size_t line; // 1-based
        std::size_t width;
        std::function<std::string_view(const NodeConfig&)> get;
    };
    const Case cases[] = {
        {1, 80, [](const NodeConfig& c) { return c.PortDriver.view(); }},
        {2, 50, [](const NodeConfig& c) { return c.BoardName.view(); }},
        {3, 50, [](const NodeConfig& c) { return c.Reserved3.view(); }},
        {5, 40, [](const NodeConfig& c) { return c.WatchdogDirCommand.view(); }},
        {6, 40, [](const NodeConfig& c) { return c.WatchdogOnCommand.view(); }},
        {7, 40, [](const NodeConfig& c) { return c.WatchdogOffCommand.view(); }},
        {8, 40, [](const NodeConfig& c) { return c.PortLockDirCommand.view(); }},
        {9, 40, [](const NodeConfig& c) { return c.PortUnlockCommand.view(); }},
        {10, 40, [](const NodeConfig& c) { return c.PortLockCommand.view(); }},
        {11, 10, [](const NodeConfig& c) { return c.NodeNumber.view(); }},
        {12, 1, [](const NodeConfig& c) { return c.GoodbyeEnabled.view(); }},
        {13, 1, [](const NodeConfig& c) { return c.StackingEnabled.view(); }},
        {14, 80, [](const NodeConfig& c) { return c.NodeDirectory.view(); }},
    };
    for (const Case& c : cases) {
        auto lines = installed_lines();
        std::string longer;
        // The letters run through the alphabet, so text taken from the wrong place in the line
        // would differ. A field of 50 gets 80 characters, of which the last 30 must vanish.
        for (std::size_t i = 0; i < c.width + 30; ++i) longer += static_cast<char>('A' + i % 26);
        lines[c.line - 1] = longer;
        const NodeConfig cfg = parsed(join(lines));
        EXPECT_EQ(c.get(cfg), longer.substr(0, c.width)) << "line " << c.line;
        if (c.line < 14) {
            EXPECT_EQ(cfg.NodeDirectory.view(), "C:\\PCB2\\") << "line " << c.line;
        }
        // If the rest of a long board name were taken as the next line, it would land in this
        // field, which should be empty.
        if (c.line == 2) {
            EXPECT_EQ(cfg.Reserved3.view(), "");
        }
    }
}

TEST(ParseNodeConfig, NodeDirectoryGetsItsBackslashWithinEighty) {
    struct Case {
        std::string stored;
        std::string read;
    };
    // The backslash is added only while it fits in 80: 79 characters become 80, but a full 80 stay
    // as they are, and 95 are cut first and then have no room. An empty directory stays empty,
    // since a lone backslash would mean the root.
    const Case cases[] = {
        {"C:\\PCB", "C:\\PCB\\"},
        {"C:\\PCB\\", "C:\\PCB\\"},
        {"", ""},
        {std::string(79, 'D'), std::string(79, 'D') + "\\"},
        {std::string(80, 'D'), std::string(80, 'D')},
        {std::string(95, 'D'), std::string(80, 'D')},
    };
    for (const Case& c : cases) {
        auto lines = installed_lines();
        lines[13] = c.stored;
        EXPECT_EQ(parsed(join(lines)).NodeDirectory, c.read) << c.stored;
    }
}

TEST(ParseNodeConfig, SwitchesTakeTheFirstCharacterInEitherCase) {
    struct Case {
        const char* line;
        bool on;
    };
    // Blanks are not skipped, so a Y after a blank is off. Only the first character counts, so yes
    // is on.
    const Case cases[] = {{"Y", true}, {"y", true},   {"yes", true}, {"N", false},
                          {"", false}, {" Y", false}, {"x", false}};
    for (const Case& c : cases) {
        auto lines = installed_lines();
        lines[11] = c.line;
        lines[12] = c.line;
        const NodeConfig cfg = parsed(join(lines));
        EXPECT_EQ(cfg.is_goodbye_enabled(), c.on) << c.line;
        EXPECT_EQ(cfg.is_stacking_enabled(), c.on) << c.line;
    }
}

TEST(ParseNodeConfig, FileEndingEarlyGivesEmptyFieldsAndZero) {
    const auto lines = installed_lines();
    // The missing line is the directory. It stays empty, gets no backslash and is not an error, as
    // parsed expects 0.
    const NodeConfig thirteen = parsed(join(lines, "\r\n", 13));
    EXPECT_EQ(thirteen.NodeDirectory.view(), "");
    EXPECT_EQ(thirteen.StackingEnabled.view(), "N");
    EXPECT_EQ(thirteen.NodeNumber.view(), "2");

    auto numbered = lines;
    numbered[3] = "77";
    const NodeConfig three = parsed(join(numbered, "\r\n", 3));
    EXPECT_EQ(three.Reserved3.view(), "");
    EXPECT_EQ(three.Reserved4, 0);
    EXPECT_EQ(three.WatchdogDirCommand.view(), "");
    EXPECT_FALSE(three.is_goodbye_enabled());

    const NodeConfig empty = parsed("");
    EXPECT_EQ(empty.PortDriver.view(), "");
    EXPECT_EQ(empty.NodeDirectory.view(), "");
}

TEST(ParseNodeConfig, CtrlZEndsTheText) {
    const auto lines = installed_lines();
    const NodeConfig cfg = parsed(join(lines, "\r\n", 13) + "\x1a");
    EXPECT_EQ(cfg.NodeDirectory.view(), "");
    const NodeConfig cut = parsed("INTERRUPT\r\nMy\x1a BBS\r\n\r\n0\r\nCD\\PCB\r\n");
    EXPECT_EQ(cut.BoardName.view(), "My");
    EXPECT_EQ(cut.WatchdogDirCommand.view(), "");
}

TEST(ParseNodeConfig, LineFourIsASignedWholeNumber) {
    struct Case {
        const char* line;
        int result;
        std::int16_t value;
    };
    constexpr int BAD = platform::RTE_INVALID_NUMERIC_FORMAT;
    // Leading blanks and tabs are skipped, and a blank after the digits ends the number, so 12
    // junk is 12 while 12abc is an error. A blank line gives 0, but a sign without digits is
    // refused. The range is that of 16 signed bits, so 32767 passes and 32768 fails. Hex forms are
    // not taken.
    const Case cases[] = {
        {"0", 0, 0},       {"  42", 0, 42},       {"\t5", 0, 5},
        {"+7", 0, 7},      {"-32768", 0, -32768}, {"32767", 0, 32767},
        {"00012", 0, 12},  {"12 junk", 0, 12},    {"", 0, 0},
        {"   ", 0, 0},     {"32768", BAD, 0},     {"-32769", BAD, 0},
        {"12abc", BAD, 0}, {"abc", BAD, 0},       {"-", BAD, 0},
        {"+", BAD, 0},     {"1.5", BAD, 0},       {"0x10", BAD, 0},
        {"$10", BAD, 0},   {"- 5", BAD, 0},       {"99999999999999999999", BAD, 0},
    };
    for (const Case& c : cases) {
        auto lines = installed_lines();
        lines[3] = c.line;
        NodeConfig cfg;
        EXPECT_EQ(ParseNodeConfig(join(lines), cfg), c.result) << c.line;
        // After an error only the code is checked, so nothing here promises what the fields hold
        // then.
        if (c.result == 0) {
            EXPECT_EQ(cfg.Reserved4, c.value) << c.line;
            EXPECT_EQ(cfg.NodeDirectory.view(), "C:\\PCB2\\") << c.line;
        }
    }
}

TEST(ParseNodeConfig, EndlessLineIsSkippedWhole) {
    auto lines = installed_lines();
    // A line of 1,048,576 characters: 50 are kept, and the rest must be passed over for the later
    // lines to be found.
    lines[1] = std::string(1 << 20, 'B');
    const NodeConfig cfg = parsed(join(lines));
    EXPECT_EQ(cfg.BoardName.view(), std::string(50, 'B'));
    EXPECT_EQ(cfg.NodeDirectory.view(), "C:\\PCB2\\");
}

TEST(NodeConfigLines, FourteenCrLfLinesWithLineFourInDecimal) {
    NodeConfig cfg = parsed(join(installed_lines()));
    EXPECT_EQ(NodeConfigLines(cfg), join(installed_lines()));
    cfg.Reserved4 = -5;
    // An empty field still gets its own line. Without it, each later value would move up by one.
    cfg.BoardName = "";
    auto expected = installed_lines();
    expected[3] = "-5";
    expected[1] = "";
    EXPECT_EQ(NodeConfigLines(cfg), join(expected));
}

TEST(NodeConfigLines, WrittenLinesReadBackToTheSameValues) {
    // Several texts fill their field exactly, 50, 40 and 10 characters, so a cut one too short
    // would show. The directory already ends with a backslash, so reading adds nothing and the two
    // texts can be equal.
    NodeConfig cfg;
    cfg.PortDriver = "PCBIOS";
    cfg.BoardName = std::string(50, 'N');
    cfg.Reserved3 = "carried";
    cfg.Reserved4 = -123;
    cfg.WatchdogDirCommand = std::string(40, 'W');
    cfg.PortLockCommand = "LOCK";
    cfg.NodeNumber = "1234567890";
    cfg.GoodbyeEnabled = "y";
    cfg.StackingEnabled = "N";
    cfg.NodeDirectory = "D:\\NODES\\7\\";
    const NodeConfig back = parsed(NodeConfigLines(cfg));
    EXPECT_EQ(NodeConfigLines(back), NodeConfigLines(cfg));
}

class NodeConfigFileTest : public ::testing::Test {
  protected:
    // The order of these members matters: real needs the path of dir, and fs wraps real. C++
    // builds them from top to bottom and destroys them in reverse.
    TempDir dir;
    platform::PosixFileSystem real{platform::DriveMap::parse("C=" + dir.path())};
    platform::TestFileSystem fs{real};
};

TEST_F(NodeConfigFileTest, ReadsTheFileByItsDosName) {
    dir.write("TR2.CNF", join(installed_lines()));
    NodeConfig cfg;
    // The name is given in small letters while the file on disk has capitals, because DOS names
    // ignore case.
    EXPECT_EQ(TryReadNodeConfig(fs, "C:\\tr2.cnf", cfg), 0);
    expect_installed(cfg);
    expect_installed(ReadNodeConfig(fs, "C:\\TR2.CNF"));
}

TEST_F(NodeConfigFileTest, ReadingStopsOnceFourteenLinesAreIn) {
    // A megabyte without a line end follows the fourteen lines. Reading it all would take many
    // calls, so the limit on reads below shows that the reader stops early.
    dir.write("TR2.CNF", join(installed_lines()) + std::string(1 << 20, 'x'));
    NodeConfig cfg;
    EXPECT_EQ(TryReadNodeConfig(fs, "C:\\TR2.CNF", cfg), 0);
    expect_installed(cfg);
    EXPECT_LE(fs.reads(), 2);
}

TEST_F(NodeConfigFileTest, FailuresGiveTheirErrorCodes) {
    NodeConfig cfg;
    EXPECT_EQ(TryReadNodeConfig(fs, "C:\\TR9.CNF", cfg), platform::DOS_FILE_NOT_FOUND);
    dir.write("TR2.CNF", join(installed_lines()));
    // The file exists here, so the code returned comes from the failed read and not from the
    // search for the file.
    fs.fail_reads("C:\\TR2.CNF", platform::DOS_ACCESS_DENIED);
    EXPECT_EQ(TryReadNodeConfig(fs, "C:\\TR2.CNF", cfg), platform::DOS_ACCESS_DENIED);
}

TEST_F(NodeConfigFileTest, MenuReaderEndsWithTheRunTimeError) {
    auto lines = installed_lines();
    // Not a number, so reading this file fails in the parser after the file itself was read
    // without trouble.
    lines[3] = "zero";
    dir.write("TR3.CNF", join(lines));
    // EXPECT_EXIT runs the call in a child process, as it ends the program. The exit code is the
    // error: 2 for a missing file, 106 for a bad number.
    EXPECT_EXIT(ReadNodeConfig(fs, "C:\\TR9.CNF"), ::testing::ExitedWithCode(2), "");
    EXPECT_EXIT(ReadNodeConfig(fs, "C:\\TR3.CNF"), ::testing::ExitedWithCode(106), "");
}

TEST_F(NodeConfigFileTest, WriteIsWholeAndReadsBack) {
    NodeConfig cfg = parsed(join(installed_lines()));
    cfg.NodeNumber = "7";
    EXPECT_EQ(WriteNodeConfig(fs, "C:\\TR7.CNF", cfg), 0);
    EXPECT_EQ(dir.read("TR7.CNF"), NodeConfigLines(cfg));
    EXPECT_EQ(ReadNodeConfig(fs, "C:\\TR7.CNF").NodeNumber.view(), "7");
}

TEST_F(NodeConfigFileTest, FailedWriteLeavesTheOldFile) {
    dir.write("TR2.CNF", "old");
    // Ten bytes are fewer than the text needs, so the write breaks off partway. The old contents
    // must survive that, not be cut short or mixed with the new.
    fs.limit_writes("C:\\TR2.CNF", 10);
    EXPECT_NE(WriteNodeConfig(fs, "C:\\TR2.CNF", parsed(join(installed_lines()))), 0);
    EXPECT_EQ(dir.read("TR2.CNF"), "old");
    // Lifts the write limit, so that the next failure can come only from the open.
    fs.clear_faults();
    fs.fail_open("C:\\TR2.CNF", platform::DOS_ACCESS_DENIED);
    EXPECT_EQ(WriteNodeConfig(fs, "C:\\TR2.CNF", NodeConfig{}), platform::DOS_ACCESS_DENIED);
    EXPECT_EQ(dir.read("TR2.CNF"), "old");
}

} // namespace
} // namespace trevanti
