/*
 * Drives a file system that counts calls and injects faults on its way to a real one, which maps
 * drive C: to a temporary directory. Calls go in with DOS names; the outcome is checked through
 * the returned value and error, through the counters, and by reading the file directly from the
 * directory. Faults are set by name and act on later calls.
 */
#include "platform/test_file_system.h"

#include "platform/posix_file_system.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

namespace trevanti::platform {
namespace {

using testing::TempDir;

class TestFileSystemTest : public ::testing::Test {
  protected:
    // The order of these members matters: each is built from the one above it, and they are
    // destroyed in reverse, so the directory outlasts both file systems.
    TempDir tmp;
    PosixFileSystem real{DriveMap::parse("C=" + tmp.path())};
    TestFileSystem files{real};
};

TEST_F(TestFileSystemTest, CountsTheCallsItPassesOn) {
    tmp.write("A.DAT", "abcdef");
    IoResult h = files.open("C:\\A.DAT", 2);
    ASSERT_TRUE(h.ok());
    int fd = static_cast<int>(h.value);
    char buf[4];
    files.read(fd, buf, 2);
    files.read(fd, buf, 2);
    files.seek(fd, 0, SeekFrom::Start);
    files.write(fd, "xy", 2);
    files.close(fd);
    IoResult c = files.create("C:\\B.DAT");
    files.close(static_cast<int>(c.value));
    IoResult w = files.create_whole("C:\\C.DAT");
    files.close(static_cast<int>(w.value));
    files.open("C:\\MISSING.DAT", 0);
    // open, create and create_whole share one counter, and the failed open of MISSING.DAT counts
    // as well: 1 + 1 + 1 + 1.
    EXPECT_EQ(files.opens(), 4);
    EXPECT_EQ(files.reads(), 2);
    EXPECT_EQ(files.seeks(), 1);
    EXPECT_EQ(files.writes(), 1);
    // The seek went back to 0 after four bytes were read, so "xy" replaced "ab" and the rest
    // stayed.
    EXPECT_EQ(tmp.read("A.DAT"), "xycdef");
    EXPECT_TRUE(tmp.exists("C.DAT"));
    files.reset_counts();
    EXPECT_EQ(files.opens() + files.reads() + files.seeks() + files.writes(), 0);
}

TEST_F(TestFileSystemTest, FailedOpensMatchTheNameInAnyCaseAndSeparator) {
    tmp.write("node1/PCBOARD.SYS", "x");
    files.fail_open("c:/node1/pcboard.sys", 5);
    EXPECT_EQ(files.open("C:\\NODE1\\PCBOARD.SYS", 0).error, 5);
    EXPECT_EQ(files.create("C:\\Node1\\Pcboard.Sys").error, 5);
    EXPECT_EQ(files.create_whole("C:/NODE1/PCBOARD.SYS").error, 5);
    EXPECT_TRUE(files.exists("C:\\NODE1\\PCBOARD.SYS")); // access denied: the file is there
    EXPECT_EQ(files.opens(), 3);
    // The refused create calls never reached the real file, or it would have been truncated.
    EXPECT_EQ(tmp.read("node1/PCBOARD.SYS"), "x");

    // A new fault for the same name replaces the old one. With 2 or 3 exists answers false
    // although the file is on disk, while 5 left it true.
    files.fail_open("C:\\NODE1\\PCBOARD.SYS", 2);
    EXPECT_FALSE(files.exists("C:\\NODE1\\PCBOARD.SYS"));
    files.fail_open("C:\\NODE1\\PCBOARD.SYS", 3);
    EXPECT_FALSE(files.exists("C:\\NODE1\\PCBOARD.SYS"));

    files.clear_faults();
    EXPECT_TRUE(files.exists("C:\\NODE1\\PCBOARD.SYS"));
    IoResult h = files.open("C:\\NODE1\\PCBOARD.SYS", 0);
    ASSERT_TRUE(h.ok());
    files.close(static_cast<int>(h.value));
}

TEST_F(TestFileSystemTest, FailedReadsHitOnlyHandlesOfThatName) {
    tmp.write("USERS", "record");
    tmp.write("OTHER", "other");
    files.fail_reads("C:\\USERS", 100);
    IoResult users = files.open("C:\\users", 0);
    IoResult other = files.open("C:\\OTHER", 0);
    ASSERT_TRUE(users.ok() && other.ok());
    char buf[8];
    IoResult bad = files.read(static_cast<int>(users.value), buf, sizeof buf);
    EXPECT_EQ(bad.value, -1);
    EXPECT_EQ(bad.error, 100);
    // Eight bytes were asked for and five are there, so a short count without an error is normal
    // at the end of a file.
    EXPECT_EQ(files.read(static_cast<int>(other.value), buf, sizeof buf).value, 5);
    EXPECT_EQ(files.reads(), 2);
    files.close(static_cast<int>(users.value));
    files.close(static_cast<int>(other.value));
}

TEST_F(TestFileSystemTest, LimitedWritesComeBackShortOnceTheDiskIsFull) {
    // The limit is set before the file exists. Of the room of 5, "abc" takes 3, "defg" gets the
    // last 2 and "h" gets 0, with no error at any point, so a caller must compare counts to notice
    // a full disk.
    files.limit_writes("C:\\CALLER", 5);
    IoResult h = files.create("C:\\CALLER");
    ASSERT_TRUE(h.ok());
    int fd = static_cast<int>(h.value);
    IoResult first = files.write(fd, "abc", 3);
    IoResult second = files.write(fd, "defg", 4);
    IoResult third = files.write(fd, "h", 1);
    EXPECT_EQ(first.value, 3);
    EXPECT_EQ(second.value, 2);
    EXPECT_EQ(second.error, 0);
    EXPECT_EQ(third.value, 0);
    EXPECT_EQ(third.error, 0);
    EXPECT_EQ(files.close(fd), 0); // a plain file keeps what was written
    EXPECT_EQ(tmp.read("CALLER"), "abcde");

    // Each handle starts with the full room again.
    IoResult again = files.open("C:\\CALLER", 1);
    ASSERT_TRUE(again.ok());
    // This open does not truncate: five of the six bytes go over "abcde" from the start.
    EXPECT_EQ(files.write(static_cast<int>(again.value), "123456", 6).value, 5);
    files.close(static_cast<int>(again.value));
    EXPECT_EQ(tmp.read("CALLER"), "12345");
}

} // namespace
} // namespace trevanti::platform
