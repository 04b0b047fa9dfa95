#include "kit/core/kit_text.h"
#include "tests/kit/kit_fixture.h"
#include "tests/support/processes.h"

#include <string>
#include <vector>

namespace trevanti {
namespace {

using testing::KitFixture;

class KitTextTest : public KitFixture {};

TEST_F(KitTextTest, AppendReplacesTheTrailingCtrlZAndCreatesMissingFiles) {
    kit::Kit& kit = make_kit();
    struct Case {
        std::string before;
        std::string after;
    };
    const std::string block(200, 'a'); // the Ctrl-Z sits in the second block
    const Case cases[] = {
        {"one\r\n\x1A", "one\r\nNEW\r\n"},
        {"one\r\n", "one\r\nNEW\r\n"},
        {"", "NEW\r\n"},
        {block + "\x1A\x1A", block + "NEW\r\n"},
        {"ab\x1A"
         "cdefgh\x1A",
         "abNEW\r\ngh\x1A"}, // the first Ctrl-Z of the last block
    };
    for (const Case& c : cases) {
        dir.write("LOG.TXT", c.before);
        kit::KitText t(kit.dos);
        t.assign("C:\\LOG.TXT");
        ASSERT_EQ(t.append(), 0);
        t.write_line("NEW");
        t.close();
        std::string got = dir.read("LOG.TXT");
        // Bytes past the new text that were there before stay; compare the head.
        EXPECT_EQ(got.substr(0, c.after.size()), c.after) << c.before.size();
    }
    kit::KitText t(kit.dos);
    t.assign("C:\\NEW.TXT");
    ASSERT_EQ(t.append(), 0);
    t.write_line("first");
    t.close();
    EXPECT_EQ(dir.read("NEW.TXT"), "first\r\n");
}

TEST_F(KitTextTest, OpenFailuresGiveTheTextFileCodes) {
    kit::Kit& kit = make_kit();
    kit::KitText t(kit.dos);
    t.assign("C:\\MISSING.TXT");
    EXPECT_EQ(t.reset(), 2);
    t.assign("C:\\NODIR\\X.TXT");
    EXPECT_EQ(t.reset(), kit::TEXT_ERROR_REPORTED);
    EXPECT_EQ(dos_error_lines(), 1);
}

TEST_F(KitTextTest, DataReachesTheFileWhenTheBufferFillsAndAtClose) {
    kit::Kit& kit = make_kit();
    kit::KitText t(kit.dos);
    t.assign("C:\\OUT.TXT");
    ASSERT_EQ(t.rewrite(), 0);
    t.write(std::string(127, 'x'));
    EXPECT_EQ(files.writes(), 0);
    t.write("yz");
    EXPECT_EQ(files.writes(), 1);
    t.close();
    EXPECT_EQ(files.writes(), 2);
    EXPECT_EQ(dir.read("OUT.TXT"), std::string(127, 'x') + "yz");
}

TEST_F(KitTextTest, ReadLineKeepsTheHeadAndStopsAtCtrlZ) {
    kit::Kit& kit = make_kit();
    dir.write("IN.TXT", "short\r\n" + std::string(300, 'L') + "\r\nunix\nmac\rlast\x1Ahidden");
    kit::KitText t(kit.dos);
    t.assign("C:\\IN.TXT");
    ASSERT_EQ(t.reset(), 0);
    std::string line;
    std::vector<std::string> lines;
    while (t.read_line(line, 50)) lines.push_back(line);
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], "short");
    EXPECT_EQ(lines[1], std::string(50, 'L'));
    EXPECT_EQ(lines[2], "unix");
    EXPECT_EQ(lines[3], "mac");
    EXPECT_EQ(lines[4], "last");
    EXPECT_TRUE(t.at_end());
}

TEST_F(KitTextTest, WholeFileAppearsOnlyAfterASoundWrite) {
    kit::Kit& kit = make_kit();
    dir.write("RUNDOOR.BAT", "old\r\n");
    files.limit_writes("C:\\RUNDOOR.BAT", 10);
    kit::KitText t(kit.dos);
    t.assign("C:\\RUNDOOR.BAT");
    ASSERT_EQ(t.rewrite_whole(), 0);
    t.write(std::string(300, 'n'));
    EXPECT_FALSE(t.close());
    EXPECT_EQ(dir.read("RUNDOOR.BAT"), "old\r\n");

    files.clear_faults();
    ASSERT_EQ(t.rewrite_whole(), 0);
    t.write_line("CD\\DOORS");
    EXPECT_EQ(dir.read("RUNDOOR.BAT"), "old\r\n"); // not yet in place
    EXPECT_TRUE(t.close());
    EXPECT_EQ(dir.read("RUNDOOR.BAT"), "CD\\DOORS\r\n");
}

// A failed write of a shared append takes its entry back, so every later entry of every
// node still starts where it should.
TEST_F(KitTextTest, AFailedAppendIsCutBackToTheOldEnd) {
    kit::Kit& kit = make_kit();
    const std::string old(64, 'o');
    dir.write("LOG", old + "\x1A");
    kit::KitText t(kit.dos);
    t.assign("C:\\LOG");
    files.limit_writes("C:\\LOG", 150); // the entry's second buffer does not fit
    ASSERT_EQ(t.append(), 0);
    t.write(std::string(200, 'e'));
    t.write_line("the rest is dropped");
    EXPECT_FALSE(t.close());
    EXPECT_EQ(dir.read("LOG"), old);
    files.clear_faults();
    ASSERT_EQ(t.append(), 0);
    t.write(std::string(64, 'n'));
    EXPECT_TRUE(t.close());
    EXPECT_EQ(dir.read("LOG"), old + std::string(64, 'n'));
}

// The capture is one long append: a failed buffer takes back only itself.
TEST_F(KitTextTest, ACapturePieceThatFailsIsCutBackAlone) {
    kit::Kit& kit = make_kit();
    kit::KitText t(kit.dos);
    t.assign("C:\\CAPTURE");
    ASSERT_EQ(t.append(kit::KitText::AppendEntry::EachFlush), 0);
    t.write(std::string(128, 'a'));
    files.cut_writes("C:\\CAPTURE", 1, 5);
    t.write(std::string(128, 'b'));
    EXPECT_EQ(dir.read("CAPTURE"), std::string(128, 'a'));
    t.write(std::string(128, 'c'));
    t.close();
    EXPECT_EQ(dir.read("CAPTURE"), std::string(128, 'a') + std::string(128, 'c'));
}

// Many processes appending to one shared log leave every entry whole.
TEST_F(KitTextTest, ConcurrentAppendsNeverMix) {
    constexpr int PROCESSES = 8;
    constexpr int ENTRIES = 50;
    const std::string entry_body(62, 'e');
    const bool all_exited_0 = testing::run_in_processes(PROCESSES, [&](int p) {
        // The fixture's pieces, copied into the child, make a kit of the process's own.
        kit::Kit& child = make_kit();
        for (int i = 0; i < ENTRIES; ++i) {
            kit::KitText t(child.dos);
            t.assign("C:\\CALLER");
            if (t.append() != 0) return 1;
            std::string entry = entry_body;
            entry[0] = static_cast<char>('A' + p);
            t.write(entry.substr(0, 30)); // two writes per entry, as a slow node would
            t.write(entry.substr(30));
            t.write("\r\n");
            t.close();
        }
        return 0;
    });
    EXPECT_TRUE(all_exited_0);
    const std::string log = dir.read("CALLER");
    ASSERT_EQ(log.size(), static_cast<std::size_t>(PROCESSES * ENTRIES * 64));
    for (std::size_t at = 0; at < log.size(); at += 64) {
        ASSERT_EQ(log.substr(at + 1, 61), entry_body.substr(1)) << at;
        ASSERT_EQ(log.substr(at + 62, 2), "\r\n") << at;
    }
}

} // namespace
} // namespace trevanti
