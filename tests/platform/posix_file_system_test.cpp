/*
 * Runs the DOS-style file calls against a real temporary directory mapped as drive C and compares
 * the results with what the host file system then holds. Names are matched in any case, and
 * failures come back as DOS error numbers. A whole file is written to a hidden temporary that
 * close() moves over the target and abandon() drops, so many tests check both the old contents and
 * the directory listing. Others cover locks between processes, cached listings and temporaries
 * left by dead writers. Tests that change identity, limits or signal handling do so in a child
 * process through EXPECT_EXIT.
 */
#include "platform/posix_file_system.h"
#include "platform/runtime_error.h"

#include "platform/test_file_system.h"
#include "tests/support/processes.h"
#include "tests/support/temp_dir.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace trevanti::platform {
namespace {

using testing::TempDir;
namespace fs = std::filesystem;

// Reads the directory through the host, so it also shows the temporaries that files.find() hides.
// Sorted, as the iteration order is unspecified.
std::vector<std::string> entries(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Errors with a DOS meaning are translated, several to the same number; ENOSPC, EEXIST and EIO
// keep their errno value.
TEST(DosErrorFromErrno, MapsTheTableAndPassesOthersThrough) {
    struct Case {
        int err;
        int dos;
    };
    for (const Case& c :
         {Case{ENOENT, 2}, Case{ENOTDIR, 3}, Case{EMFILE, 4}, Case{ENFILE, 4}, Case{EACCES, 5},
          Case{EPERM, 5}, Case{EISDIR, 5}, Case{EROFS, 5}, Case{EBADF, 6}, Case{ENOMEM, 8},
          Case{ENOSPC, ENOSPC}, Case{EEXIST, EEXIST}, Case{EIO, EIO}}) {
        EXPECT_EQ(dos_error_from_errno(c.err), c.dos) << c.err;
    }
}

class PosixFileSystemTest : public ::testing::Test {
  protected:
    TempDir tmp;
    // Must stay declared after tmp: members are initialized in order, and the drive map needs
    // tmp's path.
    PosixFileSystem files{DriveMap::parse("C=" + tmp.path())};

    // Does a single read, so a text longer than 4096 bytes would come back cut; a failed read
    // gives an empty string.
    std::string read_all(std::string_view dos) {
        IoResult h = files.open(dos, 0);
        EXPECT_TRUE(h.ok()) << dos;
        std::string text(4096, '\0');
        IoResult n = files.read(static_cast<int>(h.value), text.data(), 4096);
        files.close(static_cast<int>(h.value));
        text.resize(n.ok() ? static_cast<std::size_t>(n.value) : 0);
        return text;
    }
    // Takes the layer as a parameter so that a TestFileSystem can stand in front of files. The
    // result of write() is dropped on purpose: a failed or short write has to show up in what
    // close() returns, and that is what the callers check.
    int write_whole(FileSystem& layer, std::string_view dos, std::string_view text) {
        IoResult h = layer.create_whole(dos);
        EXPECT_TRUE(h.ok()) << dos;
        layer.write(static_cast<int>(h.value), text.data(),
                    static_cast<std::uint32_t>(text.size()));
        return layer.close(static_cast<int>(h.value));
    }
};

TEST_F(PosixFileSystemTest, OpenFailuresGiveDosErrors) {
    tmp.write("node1/PCBOARD.SYS", "x");
    // Error 2 is a missing file and 3 a missing path, which covers an unmapped drive and a file
    // used as a directory. Opening a directory is 5, access denied.
    EXPECT_EQ(files.open("C:\\NODE1\\MISSING", 0).error, 2);
    EXPECT_EQ(files.open("C:\\NODE2\\PCBOARD.SYS", 0).error, 3);
    EXPECT_EQ(files.open("C:\\NODE1\\PCBOARD.SYS\\X", 0).error, 3);
    EXPECT_EQ(files.open("C:\\NODE1", 0).error, 5);
    EXPECT_EQ(files.open("E:\\NODE1\\PCBOARD.SYS", 0).error, 3);
    // Modes 0 to 2 are read, write and both; 3 is an invalid access code.
    EXPECT_EQ(files.open("C:\\NODE1\\PCBOARD.SYS", 3).error, 12);
    EXPECT_EQ(files.read(-1, nullptr, 1).error, 6);
    EXPECT_EQ(files.close(-1), 6);
}

TEST_F(PosixFileSystemTest, ReadsWritesAndSeeksAnExistingFileOfAnyCase) {
    tmp.write("Host/pcboard.sys", "0123456789");
    IoResult h = files.open("C:\\HOST\\PCBOARD.SYS", 2);
    ASSERT_TRUE(h.ok());
    int fd = static_cast<int>(h.value);
    EXPECT_EQ(files.seek(fd, 4, SeekFrom::Start).value, 4);
    EXPECT_EQ(files.write(fd, "AB", 2).value, 2);
    // Three bytes before the end of ten is offset 7, beyond the AB written at 4 and 5, so the read
    // returns 789 and leaves the position at 10.
    EXPECT_EQ(files.seek(fd, -3, SeekFrom::End).value, 7);
    char buf[8] = {};
    IoResult n = files.read(fd, buf, sizeof buf);
    EXPECT_EQ(n.value, 3);
    EXPECT_EQ(std::string(buf, 3), "789");
    EXPECT_EQ(files.read(fd, buf, sizeof buf).value, 0); // end of file
    EXPECT_EQ(files.seek(fd, 0, SeekFrom::Current).value, 10);
    EXPECT_EQ(files.close(fd), 0);
    EXPECT_EQ(tmp.read("Host/pcboard.sys"), "0123AB6789");
}

TEST_F(PosixFileSystemTest, CreateKeepsTheGivenCaseOrReusesAnotherCase) {
    fs::create_directories(tmp.path() + "/node1");
    IoResult made = files.create("C:\\NODE1\\dorinfo1.def");
    ASSERT_TRUE(made.ok());
    files.close(static_cast<int>(made.value));

    tmp.write("node1/rundoor.bat", "old contents");
    // Finds rundoor.bat under its other case and empties it: the 12 old bytes are gone after a
    // write of 3, and the directory gains no second spelling.
    IoResult reused = files.create("C:\\NODE1\\RUNDOOR.BAT");
    ASSERT_TRUE(reused.ok());
    files.write(static_cast<int>(reused.value), "new", 3);
    files.close(static_cast<int>(reused.value));

    EXPECT_EQ(entries(tmp.path() + "/node1"),
              (std::vector<std::string>{"dorinfo1.def", "rundoor.bat"}));
    EXPECT_EQ(tmp.read("node1/rundoor.bat"), "new");
    EXPECT_EQ(files.create("C:\\NODE2\\RUNDOOR.BAT").error, 3);
}

TEST_F(PosixFileSystemTest, WholeFileReplacesTheOldOneOnlyWhenClosed) {
    tmp.write("node1/TR1.CNF", "old");
    IoResult h = files.create_whole("C:\\NODE1\\tr1.cnf");
    ASSERT_TRUE(h.ok());
    files.write(static_cast<int>(h.value), "new contents", 12);
    // Until the close the old file stands, and the temporary is not listed.
    EXPECT_EQ(tmp.read("node1/TR1.CNF"), "old");
    // The existing spelling TR1.CNF is kept although the file was opened as tr1.cnf.
    EXPECT_EQ(files.find("C:\\NODE1\\*.*"), (std::vector<std::string>{".", "..", "TR1.CNF"}));
    EXPECT_EQ(files.close(static_cast<int>(h.value)), 0);
    EXPECT_EQ(tmp.read("node1/TR1.CNF"), "new contents");
    EXPECT_EQ(entries(tmp.path() + "/node1"), std::vector<std::string>{"TR1.CNF"});
}

TEST_F(PosixFileSystemTest, WholeFileThroughASymbolicLinkReplacesWhatTheLinkNames) {
    tmp.write("shared/CATEGORY.DAT", "old");
    fs::create_directories(tmp.path() + "/node1");
    fs::create_symlink("../shared/CATEGORY.DAT", tmp.path() + "/node1/CATEGORY.DAT");
    // A rename onto the link's own name would replace the link and leave the shared file old, so
    // the target has to be resolved first.
    EXPECT_EQ(write_whole(files, "C:\\NODE1\\category.dat", "new"), 0);
    EXPECT_TRUE(fs::is_symlink(tmp.path() + "/node1/CATEGORY.DAT")) << "the link stays";
    EXPECT_EQ(tmp.read("shared/CATEGORY.DAT"), "new");
    EXPECT_EQ(entries(tmp.path() + "/shared"), std::vector<std::string>{"CATEGORY.DAT"});
}

TEST_F(PosixFileSystemTest, WholeFileCreatesANewOneUnderItsGivenName) {
    fs::create_directories(tmp.path() + "/node1");
    EXPECT_EQ(write_whole(files, "C:\\NODE1\\RUNDOOR.BAT", "door"), 0);
    EXPECT_EQ(entries(tmp.path() + "/node1"), std::vector<std::string>{"RUNDOOR.BAT"});
    EXPECT_EQ(tmp.read("node1/RUNDOOR.BAT"), "door");
    // Made like any new file, readable by others where the umask allows.
    mode_t mask = ::umask(022);
    ::umask(mask);
    // With a umask of 022 this is 0644. A temporary that kept a private mode of 0600 would fail
    // here.
    EXPECT_EQ(fs::status(tmp.path() + "/node1/RUNDOOR.BAT").permissions(),
              static_cast<fs::perms>(0666 & ~mask));
}

TEST_F(PosixFileSystemTest, FailedOrAbandonedWholeFileLeavesTheOldOneAndNoTemporary) {
    tmp.write("node1/TR1.CNF", "old");
    TestFileSystem limited(files);
    // The text has 12 bytes and the limit is 5, so the write cannot complete. close() must then
    // report the failure and leave the old file in place.
    limited.limit_writes("C:\\NODE1\\TR1.CNF", 5);
    EXPECT_NE(write_whole(limited, "C:\\NODE1\\TR1.CNF", "new contents"), 0);
    EXPECT_EQ(tmp.read("node1/TR1.CNF"), "old");
    EXPECT_EQ(entries(tmp.path() + "/node1"), std::vector<std::string>{"TR1.CNF"});

    IoResult h = files.create_whole("C:\\NODE1\\TR1.CNF");
    ASSERT_TRUE(h.ok());
    files.write(static_cast<int>(h.value), "new", 3);
    files.abandon(static_cast<int>(h.value));
    EXPECT_EQ(tmp.read("node1/TR1.CNF"), "old");
    EXPECT_EQ(entries(tmp.path() + "/node1"), std::vector<std::string>{"TR1.CNF"});

    // Where none was before, none is after.
    limited.limit_writes("C:\\NODE1\\NEW.CNF", 0);
    EXPECT_NE(write_whole(limited, "C:\\NODE1\\NEW.CNF", "x"), 0);
    EXPECT_FALSE(tmp.exists("node1/NEW.CNF"));
}

// A host file the host shares through its group keeps that group, its owner and its mode
// when it is replaced, so the host can still write it after a call.
TEST_F(PosixFileSystemTest, ReplacementKeepsOwnerGroupAndMode) {
    if (::geteuid() != 0) GTEST_SKIP() << "giving a file to another owner takes root";
    tmp.write("node1/PCBOARD.SYS", "old");
    const std::string host = tmp.path() + "/node1/PCBOARD.SYS";
    ASSERT_EQ(::chown(host.c_str(), 1234, 5678), 0);
    ASSERT_EQ(::chmod(host.c_str(), 0660), 0);
    EXPECT_EQ(write_whole(files, "C:\\NODE1\\PCBOARD.SYS", "new"), 0);
    struct stat st {};
    ASSERT_EQ(::stat(host.c_str(), &st), 0);
    // The mask 07777 takes in the set-id and sticky bits as well as the permissions.
    EXPECT_EQ(st.st_mode & 07777, 0660u);
    EXPECT_EQ(st.st_uid, 1234u);
    EXPECT_EQ(st.st_gid, 5678u);
    EXPECT_EQ(tmp.read("node1/PCBOARD.SYS"), "new");
}

using PosixFileSystemDeathTest = PosixFileSystemTest;

// Without root a replacement belongs to the writer; the old group stays where the writer is
// a member of it, and the mode always stays.
TEST_F(PosixFileSystemDeathTest, WithoutRootOnlyTheWritersOwnGroupsAreKept) {
    if (::geteuid() != 0) GTEST_SKIP() << "taking another user's identity takes root";
    tmp.write("node1/SHARED.SYS", "old");
    tmp.write("node1/FOREIGN.SYS", "old");
    const std::string shared = tmp.path() + "/node1/SHARED.SYS";
    const std::string foreign = tmp.path() + "/node1/FOREIGN.SYS";
    ASSERT_EQ(::chown(shared.c_str(), 1234, 5000), 0);
    ASSERT_EQ(::chmod(shared.c_str(), 0664), 0);
    ASSERT_EQ(::chown(foreign.c_str(), 1234, 6000), 0);
    // Mode 0640 gives the later writer, user 4000, no access to this file at all. Replacing it
    // works all the same, since a rename needs write permission on the directory and not on the
    // file.
    ASSERT_EQ(::chmod(foreign.c_str(), 0640), 0);
    ASSERT_EQ(::chmod(tmp.path().c_str(), 0755), 0); // looked up by name
    // The writer has to create its temporary here and rename it.
    ASSERT_EQ(::chmod((tmp.path() + "/node1").c_str(), 0777), 0);
    // The identity is changed in the child only, so the test itself stays root for the checks
    // below. Groups come first and setuid last, because after setuid the process may no longer
    // change its groups. Exit code 2 means that the change of identity failed, 1 that a
    // replacement did.
    EXPECT_EXIT(
        {
            const gid_t groups[] = {5000};
            if (::setgroups(1, groups) != 0 || ::setgid(5000) != 0 || ::setuid(4000) != 0)
                std::_Exit(2);
            const int a = write_whole(files, "C:\\NODE1\\SHARED.SYS", "new");
            const int b = write_whole(files, "C:\\NODE1\\FOREIGN.SYS", "new");
            std::_Exit(a == 0 && b == 0 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    struct stat st {};
    ASSERT_EQ(::stat(shared.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 4000u);
    EXPECT_EQ(st.st_gid, 5000u);
    EXPECT_EQ(st.st_mode & 07777, 0664u);
    ASSERT_EQ(::stat(foreign.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 4000u);
    EXPECT_EQ(st.st_gid, 5000u); // group 6000 is not the writer's to give
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

// A temporary names its writer; one left by a writer that is gone goes with the next run.
TEST_F(PosixFileSystemTest, TemporariesNameTheirWriterAndStaleOnesAreRemoved) {
    fs::create_directories(tmp.path() + "/node1");
    IoResult h = files.create_whole("C:\\NODE1\\RUNDOOR.BAT");
    ASSERT_TRUE(h.ok());
    const std::vector<std::string> listed = entries(tmp.path() + "/node1");
    ASSERT_EQ(listed.size(), 1u);
    const std::string& live = listed[0];
    const std::string pid = "-" + std::to_string(::getpid()) + "-";
    // Searching backwards from position 0 tests for a prefix.
    ASSERT_EQ(live.rfind(".RUNDOOR.BAT.trtmp-", 0), 0u) << live;
    ASSERT_NE(live.find(pid), std::string::npos) << live;
    files.abandon(static_cast<int>(h.value));

    const pid_t child = ::fork();
    if (child == 0) std::_Exit(0);
    ASSERT_GT(child, 0);
    ::waitpid(child, nullptr, 0); // a writer that is gone
    // Puts another process id into the name of a real temporary, so that host, time and suffix
    // stay genuine and the id alone decides.
    auto writer = [&](const std::string& id) {
        std::string name = live;
        name.replace(name.find(pid), pid.size(), "-" + id + "-");
        return name;
    };
    const std::string stale = writer(std::to_string(child));
    // Process 1 runs as long as the system does, so its temporary must stay.
    const std::string running = writer("1");
    std::string elsewhere = stale;
    // Inserts text right after the 7 characters of .trtmp-, so HOST becomes elsewhere-HOST.
    // Process ids of another machine say nothing here, and the file must stay although its id is
    // dead on this one.
    elsewhere.replace(elsewhere.find(".trtmp-") + 7, 0, "elsewhere-");
    for (const std::string& name : {stale, running, elsewhere}) tmp.write("node1/" + name, "x");
    tmp.write("node1/.TR1.CNF.x1y2z3", "an older program's, or not ours at all");

    // Made after live's name was stamped, so the stale temporary counts as older than this run.
    // The clean-up shows once a whole file is written to the directory.
    PosixFileSystem next_run{DriveMap::parse("C=" + tmp.path())};
    EXPECT_EQ(write_whole(next_run, "C:\\NODE1\\DORINFO1.DEF", "new"), 0);
    std::vector<std::string> expected = {running, elsewhere, ".TR1.CNF.x1y2z3", "DORINFO1.DEF"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(entries(tmp.path() + "/node1"), expected);
}

// A run asks only about the temporaries that were there before it began: the ones other
// runs make meanwhile are theirs to finish or a later run's to remove.
TEST_F(PosixFileSystemTest, ARunRemovesOnlyTemporariesOlderThanItself) {
    fs::create_directories(tmp.path() + "/doors");
    IoResult h = files.create_whole("C:\\DOORS\\DORINFO1.DEF");
    ASSERT_TRUE(h.ok());
    const std::string live = entries(tmp.path() + "/doors").at(0);
    files.abandon(static_cast<int>(h.value));
    // live is .DORINFO1.DEF.trtmp-HOST-PID-TIME-XXXXXX
    const std::size_t suffix_at = live.rfind('-');
    const std::size_t time_at = live.rfind('-', suffix_at - 1);
    const std::size_t pid_at = live.rfind('-', time_at - 1);
    const pid_t child = ::fork();
    if (child == 0) std::_Exit(0);
    ASSERT_GT(child, 0);
    ::waitpid(child, nullptr, 0); // every writer below is gone
    // The caller passes the time with its leading dash, so an empty string leaves the field out
    // altogether.
    auto stale = [&](const std::string& time) {
        return live.substr(0, pid_at + 1) + std::to_string(child) + time + live.substr(suffix_at);
    };

    // Constructed before the stale files are written, yet two of them with no later time are
    // removed: the time in the name decides, not the moment the file appeared on disk.
    PosixFileSystem next_run{DriveMap::parse("C=" + tmp.path())};
    // About when next_run began: live was made just before it.
    const std::uint64_t began = std::stoull(live.substr(time_at + 1, suffix_at - time_at - 1));
    const std::string before = stale("-" + std::to_string(began - 1000));
    // Times are in milliseconds, so this is one minute after the run began. It stays although its
    // writer is dead.
    const std::string during = stale("-" + std::to_string(began + 60'000));
    // Three days ahead is too far to pass for a run started meanwhile, so the file is removed like
    // an old one.
    const std::string far_ahead = stale("-" + std::to_string(began + 3ULL * 86'400'000));
    const std::string timeless = stale(""); // an earlier version's name
    for (const std::string& name : {before, during, far_ahead, timeless})
        tmp.write("doors/" + name, "x");
    EXPECT_EQ(write_whole(next_run, "C:\\DOORS\\DORINFO2.DEF", "new"), 0);
    EXPECT_EQ(entries(tmp.path() + "/doors"), (std::vector<std::string>{during, "DORINFO2.DEF"}));
}

TEST_F(PosixFileSystemDeathTest, ShortWriteOnTheDiskKeepsTheOldFile) {
    tmp.write("node1/TR1.CNF", "old");
    // Runs in the child that EXPECT_EXIT starts, so neither the limit nor the ignored signal
    // reaches other tests. Without SIG_IGN, a write beyond the limit would kill the process
    // instead of failing.
    auto write_on_a_full_disk = [&] {
        // A file size limit of five bytes stands for a full disk.
        std::signal(SIGXFSZ, SIG_IGN);
        // The soft limit is 5 and the hard limit stays unlimited, which allows the soft one to be
        // raised again before the report.
        rlimit limit{5, RLIM_INFINITY};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        IoResult h = files.create_whole("C:\\NODE1\\TR1.CNF");
        IoResult w = files.write(static_cast<int>(h.value), "new contents", 12);
        int closed = files.close(static_cast<int>(h.value));
        limit.rlim_cur = RLIM_INFINITY; // the report goes to a file as well
        ::setrlimit(RLIMIT_FSIZE, &limit);
        // Reports that the open succeeded, that 5 of 12 bytes were written and that close()
        // failed. The pattern below matches exactly that line.
        std::fprintf(stderr, "%d %lld %d\n", h.ok(), static_cast<long long>(w.value), closed != 0);
        std::_Exit(0);
    };
    EXPECT_EXIT(write_on_a_full_disk(), ::testing::ExitedWithCode(0), "^1 5 1\n$");
    EXPECT_EQ(tmp.read("node1/TR1.CNF"), "old");
    EXPECT_EQ(entries(tmp.path() + "/node1"), std::vector<std::string>{"TR1.CNF"});
}

TEST_F(PosixFileSystemTest, WholeFileOverADirectoryIsRefused) {
    fs::create_directories(tmp.path() + "/node1/RUNDOOR.BAT");
    // An existing directory of that name is refused at once with 5, before anything is written; a
    // missing parent directory gives 3.
    EXPECT_EQ(files.create_whole("C:\\NODE1\\RUNDOOR.BAT").error, 5);
    EXPECT_EQ(files.create_whole("C:\\NODE9\\RUNDOOR.BAT").error, 3);
}

TEST_F(PosixFileSystemTest, WholeFileLockExcludesAnotherProcessUntilClose) {
    tmp.write("CALLER", "");
    IoResult h = files.open("C:\\CALLER", 2);
    ASSERT_TRUE(h.ok());
    ASSERT_EQ(files.lock_whole(static_cast<int>(h.value)), 0);

    // The child writes one byte once it has seen the lock held, so the parent does not go on
    // before the child has opened the file and probed it.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    // The child inherits a descriptor for the same open file, and the lock belongs to that open
    // file. While the child kept its copy, the parent's close() would not release the lock, and
    // the child would wait for ever.
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(ready[0]);
        // Only this process's own opening of the file may wait for the lock.
        ::close(static_cast<int>(h.value));
        PosixFileSystem own(DriveMap::parse("C=" + tmp.path()));
        IoResult c = own.open("C:\\CALLER", 2);
        if (!c.ok()) std::_Exit(10);
        int fd = static_cast<int>(c.value);
        // Zeroed start and length mean the whole file. The kernel overwrites l_type with F_UNLCK
        // if nothing conflicts, so any other value shows that the parent's lock is seen. The exit
        // codes 10 to 14 tell which step failed.
        struct flock probe {};
        probe.l_type = F_WRLCK;
        probe.l_whence = SEEK_SET;
        if (::fcntl(fd, F_OFD_GETLK, &probe) != 0 || probe.l_type == F_UNLCK) std::_Exit(11);
        if (::write(ready[1], "r", 1) != 1) std::_Exit(12);
        // Blocks here until the parent closes its file.
        if (own.lock_whole(fd) != 0) std::_Exit(13);
        // Seeks only once it has the lock, so the end is behind the parent's 7 bytes. A position
        // taken earlier would be 0 and overwrite them.
        own.seek(fd, 0, SeekFrom::End);
        own.write(fd, "child;", 6);
        std::_Exit(own.close(fd) == 0 ? 0 : 14);
    }
    ::close(ready[1]);
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ::close(ready[0]);
    // The child now waits for the lock; without it, its entry would come first.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    int fd = static_cast<int>(h.value);
    files.seek(fd, 0, SeekFrom::End);
    files.write(fd, "parent;", 7);
    EXPECT_EQ(files.close(fd), 0);

    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(tmp.read("CALLER"), "parent;child;");
}

// A hang-up whose signal another thread takes (so that it interrupts no call of the waiting
// thread, as one that comes just before the wait begins) still ends a wait for a lock that
// another open file holds.
TEST_F(PosixFileSystemDeathTest, AHangUpOnAnotherThreadEndsAWaitForALockHeldElsewhere) {
    tmp.write("SHARED", "");
    const std::string path = tmp.path() + "/SHARED";
    // The two opens of one file conflict even within a process, because such locks belong to the
    // open file. The helper thread waits until the lock is awaited and then raises SIGHUP on
    // itself, so the waiting call is not interrupted and has to notice the hang-up on its own. The
    // child reports 1 1 when the wait ended with EINTR and the hang-up was recorded.
    // clear_hangup() comes first so that an earlier request cannot end the wait.
    EXPECT_EXIT(
        {
            install_call_signals();
            clear_hangup();
            // A wait that nothing ends fails the test instead of hanging it.
            ::alarm(20);
            const int holder = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
            const int ours = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
            if (lock_whole_file(holder, F_WRLCK) != 0) std::_Exit(10);
            std::thread other([&path] {
                while (!testing::lock_awaited(path)) ::usleep(1000);
                ::raise(SIGHUP); // to this thread: its handler runs here, not in the wait
            });
            LockRange until_hangup; // the whole file, exclusive
            until_hangup.wait = LockWait::UntilHangup;
            const int ended = lock_file_range(ours, until_hangup);
            other.join();
            std::fprintf(stderr, "%d %d\n", ended == EINTR, hangup_requested() ? 1 : 0);
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "^1 1\n$");
}

TEST_F(PosixFileSystemTest, ExistsForFilesAndDirectories) {
    tmp.write("Doors/lord.bat", "");
    EXPECT_TRUE(files.exists("C:\\DOORS\\LORD.BAT"));
    EXPECT_TRUE(files.exists("C:\\DOORS"));
    // A directory may be named with a trailing backslash.
    EXPECT_TRUE(files.exists("C:\\DOORS\\"));
    EXPECT_FALSE(files.exists("C:\\DOORS\\TW2002.BAT"));
    EXPECT_FALSE(files.exists("C:\\GAMES\\LORD.BAT"));
    EXPECT_FALSE(files.exists("Q:\\DOORS"));
}

TEST_F(PosixFileSystemTest, ALookupChainReadsADirectoryOnceAndEndsWithItsOutermostScope) {
    tmp.write("Doors/lord.bat", "");
    {
        const LookupChain chain(files);
        // This first lookup reads Doors; the later ones in the chain are answered from that
        // listing.
        EXPECT_TRUE(files.exists("C:\\DOORS\\LORD.BAT"));
        EXPECT_FALSE(files.exists("C:\\DOORS\\TW2002.BAT"));
        tmp.write("Doors/tw2002.bat", ""); // after the chain read Doors: not seen in it
        {
            // A nested chain joins the outer one. It neither reads the directory afresh nor drops
            // the listing at its end, as the next check shows.
            const LookupChain inner(files);
            EXPECT_FALSE(files.exists("C:\\DOORS\\TW2002.BAT"));
        }
        EXPECT_FALSE(files.exists("C:\\DOORS\\TW2002.BAT"));
        EXPECT_TRUE(files.exists("C:\\doors"));
    }
    // The outermost scope has ended, so the directory is read again and the new file appears.
    EXPECT_TRUE(files.exists("C:\\DOORS\\TW2002.BAT"));
}

// A screen's look for any variant and the choice among them read the directory once.
TEST_F(PosixFileSystemTest, FindInALookupChainUsesTheChainsListing) {
    tmp.write("Trev/TRWELC", "");
    // A temporary by its name, which the listings below leave out.
    tmp.write("Trev/.TRWELCX.trtmp-host-1-abcdef", "");
    {
        const LookupChain chain(files);
        EXPECT_TRUE(files.exists("C:\\TREV\\TRWELC"));
        tmp.write("Trev/TRWELCG", ""); // after the chain read Trev
        // The pattern ends in a dot, so it matches names without an extension. TRWELCG would match
        // too, but it came after the listing was read.
        EXPECT_EQ(files.find("C:\\TREV\\TRWELC*."), (std::vector<std::string>{"TRWELC"}));
        EXPECT_EQ(files.find("C:\\TREV\\*.*"), (std::vector<std::string>{".", "..", "TRWELC"}));
    }
    EXPECT_EQ(files.find("C:\\TREV\\TRWELC*."), (std::vector<std::string>{"TRWELC", "TRWELCG"}));
}

// A launch's lookups read each directory once; what the launch itself changes is seen at once.
TEST_F(PosixFileSystemTest, AHandOffSetReadsADirectoryOnceAndSeesItsOwnChanges) {
    tmp.write("Node/old.def", "old");
    // From here to end_handoff_set() one listing serves the lookups in each directory, and changes
    // made through files are carried into it. Changes made behind its back stay unseen.
    files.begin_handoff_set();
    EXPECT_FALSE(files.exists("C:\\NODE\\DOOR32.SYS"));
    tmp.write("Node/other.txt", ""); // another program's, after the set read Node
    EXPECT_FALSE(files.exists("C:\\NODE\\OTHER.TXT")) << "the directory was read again";

    // The new file must enter the listing in which the lookup above found it missing; otherwise
    // the launch would not see its own drop file.
    EXPECT_EQ(write_whole(files, "C:\\NODE\\door32.sys", "new"), 0);
    EXPECT_TRUE(files.exists("C:\\NODE\\DOOR32.SYS"));
    EXPECT_EQ(files.remove("C:\\NODE\\OLD.DEF"), 0);
    EXPECT_FALSE(files.exists("C:\\NODE\\old.def"));
    EXPECT_EQ(files.rename("C:\\NODE\\DOOR32.SYS", "C:\\NODE\\Moved.sys"), 0);
    // A rename has to take the old name out of the listing as well as add the new one.
    EXPECT_FALSE(files.exists("C:\\NODE\\door32.sys"));
    EXPECT_TRUE(files.exists("C:\\NODE\\MOVED.SYS"));
    const IoResult h = files.create("C:\\NODE\\fresh.txt");
    ASSERT_TRUE(h.ok());
    files.close(static_cast<int>(h.value));
    EXPECT_TRUE(files.exists("C:\\NODE\\FRESH.TXT"));
    files.end_handoff_set();
    EXPECT_EQ(read_all("C:\\NODE\\MOVED.SYS"), "new");
    EXPECT_TRUE(files.exists("C:\\NODE\\OTHER.TXT")) << "the set's listing outlived it";
}

TEST_F(PosixFileSystemTest, FindListsMatchingNamesAsOnDiskInByteOrder) {
    for (const char* name : {"tr2.cnf", "TR1.CNF", "Tr10.cnf", "TRWELC", "TRWELCG", "TRWELC.ANS",
                             "category.dat", ".hidden.cnf"})
        tmp.write(std::string("prod/") + name, "");
    fs::create_directories(tmp.path() + "/prod/TRDIR");
    struct Case {
        const char* pattern;
        std::vector<std::string> names;
    };
    // Patterns match in any case and take either slash, but the result is ordered by byte, so
    // TR1.CNF comes before Tr10.cnf and tr2.cnf. TR*. takes names without an extension: TRWELC but
    // not TRWELC.ANS, and directories such as TRDIR too. A missing directory, or a file in its
    // place, gives an empty list and no error.
    for (const Case& c : {
             Case{"C:\\PROD\\TR*.CNF", {"TR1.CNF", "Tr10.cnf", "tr2.cnf"}},
             Case{"C:/prod/trwelc*.", {"TRWELC", "TRWELCG"}},
             Case{"C:\\PROD\\TR*.", {"TRDIR", "TRWELC", "TRWELCG"}},
             Case{"C:\\PROD\\*.DAT", {"category.dat"}},
             Case{"C:\\PROD\\NONE*.*", {}},
             Case{"C:\\MISSING\\*.*", {}},
             Case{"C:\\PROD\\TR1.CNF\\*.*", {}},
         }) {
        EXPECT_EQ(files.find(c.pattern), c.names) << c.pattern;
    }
    // .hidden.cnf is left out, though *.* takes names without an extension.
    EXPECT_EQ(files.find("C:\\PROD\\*.*"),
              (std::vector<std::string>{".", "..", "TR1.CNF", "TRDIR", "TRWELC", "TRWELC.ANS",
                                        "TRWELCG", "Tr10.cnf", "category.dat", "tr2.cnf"}));
}

TEST_F(PosixFileSystemTest, FindAtADriveRootHasNoDotEntries) {
    tmp.write("A.TXT", "");
    // As in DOS, a root directory has no . and .. entries, although the host directory behind the
    // drive has both.
    EXPECT_EQ(files.find("C:\\*.*"), std::vector<std::string>{"A.TXT"});
}

TEST_F(PosixFileSystemTest, RenameKeepsDosRules) {
    tmp.write("prod/CATEGORY.DAT", "data");
    tmp.write("prod/CATEGORY.BAK", "backup");
    // An existing target is refused with 5; the host's own rename would silently replace the
    // backup.
    EXPECT_EQ(files.rename("C:\\PROD\\CATEGORY.DAT", "C:\\PROD\\CATEGORY.BAK"), 5);
    EXPECT_EQ(files.rename("C:\\PROD\\MISSING.DAT", "C:\\PROD\\X.DAT"), 2);
    EXPECT_EQ(files.rename("C:\\PROD\\CATEGORY.DAT", "C:\\NOWHERE\\X.DAT"), 3);
    EXPECT_EQ(files.remove("C:\\PROD\\CATEGORY.BAK"), 0);
    EXPECT_EQ(files.remove("C:\\PROD\\CATEGORY.BAK"), 2);
    // The name is free now, and the new file takes the spelling given in the call.
    EXPECT_EQ(files.rename("C:\\PROD\\CATEGORY.DAT", "C:\\PROD\\Category.Bak"), 0);
    EXPECT_EQ(entries(tmp.path() + "/prod"), std::vector<std::string>{"Category.Bak"});
    // The same file under another case takes the new spelling.
    EXPECT_EQ(files.rename("C:\\PROD\\CATEGORY.BAK", "C:\\PROD\\CATEGORY.BAK"), 0);
    EXPECT_EQ(entries(tmp.path() + "/prod"), std::vector<std::string>{"CATEGORY.BAK"});
    EXPECT_EQ(tmp.read("prod/CATEGORY.BAK"), "data");
    // remove() is for files; a directory gives 5.
    EXPECT_EQ(files.remove("C:\\PROD"), 5);
}

TEST_F(PosixFileSystemTest, CurrentDirectoryAndRelativeNamesFollowTheProcess) {
    tmp.write("bbs/Trev/TR1.CNF", "cnf");
    std::string saved = fs::current_path().string();
    // chdir affects the whole process, so the results are collected first and compared only after
    // the saved directory is back.
    ASSERT_EQ(::chdir((tmp.path() + "/bbs/Trev").c_str()), 0);
    std::string current = files.current_directory();
    std::string text = read_all("TR1.CNF");
    std::string host = files.native_path("tr1.cnf");
    ASSERT_EQ(::chdir(saved.c_str()), 0);
    // The host path under the drive's root comes back as a DOS path in upper case.
    EXPECT_EQ(current, "C:\\BBS\\TREV");
    EXPECT_EQ(text, "cnf");
    // The name was given in lower case; the result has the spelling found on disk.
    EXPECT_EQ(host, tmp.path() + "/bbs/Trev/TR1.CNF");
    EXPECT_EQ(files.native_path("D:\\X"), "");
}

TEST(PosixFileSystemEnvironment, DrivesComeFromDosdrives) {
    const char* old = std::getenv("DOSDRIVES");
    // Copied, because the pointer from getenv may no longer be valid after the setenv and unsetenv
    // calls below.
    std::string saved = old ? old : "";
    ::setenv("DOSDRIVES", "C=/srv/bbs;d=/mnt/doors/", 1);
    PosixFileSystem mapped = PosixFileSystem::from_environment();
    ::unsetenv("DOSDRIVES");
    PosixFileSystem plain = PosixFileSystem::from_environment();
    // Restored only if it was set before; otherwise it stays unset, as it was found.
    if (old) ::setenv("DOSDRIVES", saved.c_str(), 1);
    EXPECT_EQ(mapped.drives().root('C'), "/srv/bbs");
    // The letter d is taken as D, and the slash at the end of the path is dropped.
    EXPECT_EQ(mapped.drives().root('D'), "/mnt/doors");
    EXPECT_EQ(plain.drives().root('C'), "");
    // Without the variable there is still one drive.
    EXPECT_EQ(plain.drives().drives().size(), 1u);
}

} // namespace
} // namespace trevanti::platform
