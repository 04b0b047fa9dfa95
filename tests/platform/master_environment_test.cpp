/*
 * Exercises a shell's environment block at three levels: the NUL-separated bytes, the 16-byte
 * header before them and the file that holds both. The file tests make a block with create() or
 * write its bytes themselves, put the path in a TestEnvironment under MASTER_ENVIRONMENT_VARIABLE,
 * and let FindMasterEnvironment decide whether there is a usable block. Gets and sets then work on
 * the block found, while update_master_block joins a read and a write in one step. The sweep tests
 * place files under names like those create() gives and check which ones are deleted.
 */
#include "platform/master_environment.h"
#include "tests/support/processes.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace trevanti::platform {
namespace {

using namespace std::string_literals;

TEST(EnvironmentBlock, SetFollowsTheRoomRule) {
    struct Case {
        const char* name;
        std::string block; // before
        const char* key;
        const char* value;
        bool ok;
        std::string after;
    };
    // An entry fits when the bytes of the other entries, its own length, its NUL and the final NUL
    // stay within the block's size. The old value is taken out first: "replace moves it last"
    // needs 4 + 3 + 1 + 1 = 9 of 11 bytes, where counting the old entry as well would make 13 and
    // fail. A=345 needs 5 + 1 + 1 = 7 and has 6.
    const Case cases[] = {
        {"append", "A=1\0\0\0\0\0\0\0\0\0"s, "B=", "2", true, "A=1\0B=2\0\0\0\0\0"s},
        // used 4 + "B=2" 3 + 1 + final 1 = 9 bytes: fits exactly, fails one byte shorter
        {"exact fit", "A=1\0\0\0\0\0\0"s, "B=", "2", true, "A=1\0B=2\0\0"s},
        {"one byte short", "A=1\0\0\0\0\0"s, "B=", "2", false, "A=1\0\0\0\0\0"s},
        {"replace moves it last", "A=1\0B=2\0\0\0\0"s, "A=", "9", true, "B=2\0A=9\0\0\0\0"s},
        {"the old value's room counts", "A=12\0\0"s, "A=", "345", false, "A=12\0\0"s},
        {"same length fits", "A=12\0\0"s, "A=", "34", true, "A=34\0\0"s},
        {"empty removes", "A=1\0B=2\0\0"s, "A=", "", true, "B=2\0\0\0\0\0\0"s},
        {"removing the absent", "A=1\0\0"s, "Z=", "", true, "A=1\0\0"s},
        {"prefix of another name", "AB=1\0\0\0\0\0\0\0\0\0"s, "A=", "2", true,
         "AB=1\0A=2\0\0\0\0\0"s},
        {"full block without final zero", "A=1\0B=2\0"s, "C=", "3", false, "A=1\0B=2\0"s},
        {"full block still removes", "A=1\0B=2\0"s, "A=", "", true, "B=2\0\0\0\0\0"s},
        {"an unended tail is cleared", "A=1\0B=2\0xy"s, "B=", "3", true, "A=1\0B=3\0\0\0"s},
    };
    for (const Case& c : cases) {
        std::string block = c.block;
        EXPECT_EQ(env_block_set(block, c.key, c.value), c.ok) << c.name;
        EXPECT_EQ(block, c.after) << c.name;
        // The size stays fixed: bytes freed by a removal become zeros at the end, and a refused
        // set leaves the block as it was.
        EXPECT_EQ(block.size(), c.block.size()) << c.name;
    }
}

TEST(EnvironmentBlock, EntriesAndLookup) {
    const std::string block = "PATH=/bin\0PCBDOORX=no\0PCBDOOR=1 2\0\0junk\0"s;
    // PATH takes 10 bytes, PCBDOORX 12 and PCBDOOR 12, each with its NUL. The final NUL at offset
    // 34 is not counted.
    EXPECT_EQ(env_block_used(block), 34u);
    EXPECT_EQ(env_block_entries(block),
              (std::vector<std::string>{"PATH=/bin", "PCBDOORX=no", "PCBDOOR=1 2"}));
    // PCBDOORX stands first in the block; the = in the key keeps it from matching.
    EXPECT_EQ(env_block_get(block, "PCBDOOR=").value_or("?"), "1 2");
    EXPECT_FALSE(env_block_get(block, "JUNK=")); // past the final entry
    EXPECT_EQ(env_block_build({"A=1"}, 8), "A=1\0\0\0\0\0"s);
    // Two entries and the final NUL need 4 + 4 + 1 = 9 bytes, so the size asked for is only a
    // minimum.
    EXPECT_EQ(env_block_build({"A=1", "B=2"}, 3), "A=1\0B=2\0\0"s); // kept whole
}

TEST(MasterEnvironmentHeader, OnlyAnIntactHeaderIsAccepted) {
    const std::string good = encode_master_header({1234, 1100, 77});
    ASSERT_EQ(good.size(), MASTER_HEADER_SIZE);
    // Four fields of four bytes, low byte first: M with three zeros, then 1234 = 0x04D2, 1100 =
    // 0x044C and 77 = 0x4D.
    EXPECT_EQ(good, "M\0\0\0\xD2\x04\0\0\x4C\x04\0\0\x4D\0\0\0"s);
    const auto h = decode_master_header(good);
    ASSERT_TRUE(h);
    EXPECT_EQ(h->owner, 1234u);
    EXPECT_EQ(h->size, 1100u);
    EXPECT_EQ(h->owner_start, 77u);
    // One kind of damage for each copy; the last is one byte short of the 16.
    std::string damaged[] = {good, good, good, good, good.substr(0, 15)};
    damaged[0][0] = 'Z';
    // The zeros after the M must be intact too.
    damaged[1][2] = 'x';
    damaged[2].replace(4, 4, 4, '\0');       // no owner
    damaged[3].replace(8, 4, "\0\0\0\x7F"s); // absurd size
    for (const std::string& d : damaged) EXPECT_FALSE(decode_master_header(d));
}

class MasterFile : public ::testing::Test {
  protected:
    // The process id of a process that has ended.
    static std::uint32_t dead_pid() {
        // The child is reaped before its id is returned, because a zombie would still count as an
        // existing process. _exit keeps the child from running the test program's exit handlers.
        const pid_t pid = fork();
        if (pid == 0) _exit(0);
        waitpid(pid, nullptr, 0);
        return static_cast<std::uint32_t>(pid);
    }
    // A block file as trshell leaves it: private to its user.
    void write_block(const std::string& name, const std::string& bytes) {
        // The mode is set afterwards because the umask has a say in what a new file gets, and a
        // block that others can read is refused.
        dir.write(name, bytes);
        chmod(dir.file(name).c_str(), 0600);
    }
    testing::TempDir dir;
    TestEnvironment env;
};

TEST_F(MasterFile, CreatedPrivateFoundAndRemoved) {
    std::string path;
    {
        // The 200-byte block behind its 16-byte header gives the file size of 216 checked below.
        // The inner scope destroys the owner, and the file with it, while path lives on for the
        // last two checks.
        auto file = MasterEnvironmentFile::create(env_block_build({"PATH=/bin"}, 200));
        ASSERT_TRUE(file);
        path = file->path();
        struct stat st {};
        ASSERT_EQ(stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        EXPECT_EQ(st.st_size, 216);
        env.set(MASTER_ENVIRONMENT_VARIABLE, path);
        const EnvironmentBlock block = FindMasterEnvironment(env);
        ASSERT_TRUE(block.found());
        EXPECT_EQ(block.size, 200u);
        // Names match in any case, with or without a trailing =.
        EXPECT_EQ(GetMasterVariable(block, "path"), "/bin");
        EXPECT_TRUE(SetMasterVariable(block, "pcbdoor", "1 5 X"));
        EXPECT_EQ(GetMasterVariable(block, "PCBDOOR="), "1 5 X");
        // PATH takes 10 bytes and PCBDOOR 14, NULs included, which makes the 24 compared. The
        // block comes back without its header.
        EXPECT_EQ(read_master_block(path)->substr(0, 24), "PATH=/bin\0PCBDOOR=1 5 X\0"s);
        EXPECT_FALSE(SetMasterVariable(block, "", "x"));
        // BIG= with 200 characters and two NULs needs 206 bytes, more than the whole block.
        EXPECT_FALSE(SetMasterVariable(block, "BIG", std::string(200, 'x')));
        EXPECT_EQ(GetMasterVariable(block, "PCBDOOR"), "1 5 X"); // unchanged
    }
    EXPECT_NE(access(path.c_str(), F_OK), 0); // removed with its owner's end
    EXPECT_FALSE(FindMasterEnvironment(env).found());
}

TEST_F(MasterFile, LongValuesAreCutWhenRead) {
    // A size of 0 makes the block just large enough: 8 + 300 + 2 = 310 bytes. The file holds all
    // 300 digits, and the cut to 255 happens in GetMasterVariable.
    auto file =
        MasterEnvironmentFile::create(env_block_build({"PCBDOOR=" + std::string(300, '7')}, 0));
    ASSERT_TRUE(file);
    env.set(MASTER_ENVIRONMENT_VARIABLE, file->path());
    EXPECT_EQ(GetMasterVariable(FindMasterEnvironment(env), "PCBDOOR"), std::string(255, '7'));
}

TEST_F(MasterFile, NothingIsFoundWithoutALiveIntactBlock) {
    EXPECT_FALSE(FindMasterEnvironment(env).found()); // no TRSHELL_ENV
    const std::string block = env_block_build({"A=1"}, 160);
    const auto self = static_cast<std::uint32_t>(getpid());
    struct Case {
        const char* name;
        std::string bytes;
    };
    // The reused id belongs to a running process, this one; only the start time, off by one, tells
    // it from the owner. In the truncated case the header announces 160 bytes and 100 follow.
    const Case cases[] = {
        {"owner gone", encode_master_header({dead_pid(), 160, 0}) + block},
        {"pid reused by another process",
         encode_master_header({self, 160, process_start_time(self) + 1}) + block},
        {"truncated", encode_master_header({self, 160, 0}) + block.substr(0, 100)},
        {"not a block", "just some text that happens to be here"},
    };
    for (const Case& c : cases) {
        write_block("env", c.bytes);
        env.set(MASTER_ENVIRONMENT_VARIABLE, dir.file("env"));
        const EnvironmentBlock found = FindMasterEnvironment(env);
        EXPECT_FALSE(found.found()) << c.name;
        // A block that was not found may still be passed on: a set then fails and a get gives an
        // empty string.
        EXPECT_FALSE(SetMasterVariable(found, "PCBDOOR", "1")) << c.name;
        EXPECT_EQ(GetMasterVariable(found, "A"), "") << c.name;
    }
    write_block("env", encode_master_header({self, 160, process_start_time(self)}) + block);
    EXPECT_TRUE(FindMasterEnvironment(env).found()); // the same header, owner alive
}

// A file that another user could have made, or that leads elsewhere, is no block: its PATH
// would run that user's programs as the node's user.
TEST_F(MasterFile, OnlyTheUsersOwnPrivateRegularFileIsABlock) {
    const auto self = static_cast<std::uint32_t>(getpid());
    const std::string bytes =
        encode_master_header({self, 160, process_start_time(self)}) +
        env_block_build({"PATH=/home/other/bin", "LD_PRELOAD=/home/other/x.so"}, 160);
    write_block("good", bytes);
    struct Case {
        const char* name;
        // Returns void because ASSERT_* needs that. A failed one leaves only the lambda, and the
        // case carries on.
        std::function<void(const std::string& path)> make;
        bool root_only = false;
    };
    // The hard link shows the same owner, type and mode as the good file, and differs in its link
    // count of 2. A plain read-only open of the FIFO would block until a writer came, so a lookup
    // that did not guard against this would hang here.
    const Case cases[] = {
        {"readable by others",
         [&](const std::string& p) {
             testing::write_native_file(p, bytes), chmod(p.c_str(), 0644);
         }},
        {"group may write",
         [&](const std::string& p) {
             testing::write_native_file(p, bytes), chmod(p.c_str(), 0620);
         }},
        {"executable",
         [&](const std::string& p) {
             testing::write_native_file(p, bytes), chmod(p.c_str(), 0700);
         }},
        {"a symbolic link to a good block",
         [&](const std::string& p) { ASSERT_EQ(symlink(dir.file("good").c_str(), p.c_str()), 0); }},
        {"a second name of a good block",
         [&](const std::string& p) { ASSERT_EQ(link(dir.file("good").c_str(), p.c_str()), 0); }},
        {"a FIFO nobody writes to",
         [&](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); }},
        {"a directory", [&](const std::string& p) { ASSERT_EQ(mkdir(p.c_str(), 0700), 0); }},
        {"another user's file",
         [&](const std::string& p) {
             testing::write_native_file(p, bytes);
             chmod(p.c_str(), 0600);
             ASSERT_EQ(chown(p.c_str(), 65534, 65534), 0);
         },
         true},
    };
    for (const Case& c : cases) {
        // Giving a file to another user takes root.
        if (c.root_only && geteuid() != 0) continue;
        testing::TempDir place;
        const std::string path = place.path() + "/block";
        c.make(path);
        env.set(MASTER_ENVIRONMENT_VARIABLE, path);
        const EnvironmentBlock found = FindMasterEnvironment(env);
        EXPECT_FALSE(found.found()) << c.name;
        EXPECT_FALSE(read_master_block(path)) << c.name;
        // The callback itself accepts, so false means that the file was refused.
        EXPECT_FALSE(update_master_block(path, [](std::string&) { return true; })) << c.name;
    }
    // The same bytes in a private file are read, so the refusals above came from the file's kind,
    // owner, links or mode and not from its content.
    env.set(MASTER_ENVIRONMENT_VARIABLE, dir.file("good"));
    EXPECT_EQ(GetMasterVariable(FindMasterEnvironment(env), "PATH"), "/home/other/bin");
}

// Names like a block's that are no regular file of this user never hold the sweep up.
TEST_F(MasterFile, TheSweepPassesOverFifosAndLinks) {
    auto made = MasterEnvironmentFile::create(env_block_build({}, 160));
    ASSERT_TRUE(made);
    const std::string base = made->path().substr(made->path().rfind('/') + 1);
    // Cuts after the second dash from the end, so trshell-box-12-ab gives trshell-box-. Counting
    // from the end keeps a host name with dashes of its own whole.
    const std::string host = base.substr(0, base.rfind('-', base.rfind('-') - 1) + 1);
    const std::string dead = encode_master_header({dead_pid(), 160, 0}) + env_block_build({}, 160);
    // The owner is dead, but this name lacks the block prefix, so the file could only vanish if
    // the sweep followed the link to it.
    write_block("stale", dead);
    ASSERT_EQ(mkfifo(dir.file(host + "1-fifo").c_str(), 0600), 0);
    ASSERT_EQ(symlink(dir.file("stale").c_str(), dir.file(host + "2-link").c_str()), 0);
    // A removable block beside the other two shows that the sweep did its work in spite of them.
    write_block(host + "3-dead", dead);
    remove_stale_master_files(dir.path()); // returns at once: nothing waits on the FIFO
    EXPECT_TRUE(dir.exists(host + "1-fifo"));
    struct stat st {};
    EXPECT_EQ(lstat(dir.file(host + "2-link").c_str(), &st), 0); // neither followed nor removed
    EXPECT_TRUE(dir.exists("stale"));
    EXPECT_FALSE(dir.exists(host + "3-dead"));
}

TEST_F(MasterFile, BlocksOfKilledShellsAreCleanedUp) {
    const std::string block = env_block_build({}, 160);
    const auto self = static_cast<std::uint32_t>(getpid());
    // The name create() gives, and so this machine's part of it.
    auto made = MasterEnvironmentFile::create(block);
    ASSERT_TRUE(made);
    const std::string base = made->path().substr(made->path().rfind('/') + 1);
    const std::string host = base.substr(0, base.rfind('-', base.rfind('-') - 1) + 1);
    ASSERT_TRUE(host.starts_with("trshell-")) << base;
    const std::string dead = encode_master_header({dead_pid(), 160, 0}) + block;
    dir.write(host + "1-dead", dead);
    // With a running owner, a start time of 0 does not get the block removed.
    dir.write(host + "2-alive", encode_master_header({self, 160, 0}) + block);
    dir.write(host + "3-notablock", "hello");
    dir.write("trshell-elsewhere-4-dead", dead); // another machine's process ids
    dir.write("other-dead", dead);
    remove_stale_master_files(dir.path());
    EXPECT_FALSE(dir.exists(host + "1-dead"));
    EXPECT_TRUE(dir.exists(host + "2-alive"));
    EXPECT_TRUE(dir.exists(host + "3-notablock"));
    EXPECT_TRUE(dir.exists("trshell-elsewhere-4-dead"));
    EXPECT_TRUE(dir.exists("other-dead"));
}

TEST_F(MasterFile, ConcurrentChangesAreNotLost) {
    auto file = MasterEnvironmentFile::create(env_block_build({}, 4096));
    ASSERT_TRUE(file);
    env.set(MASTER_ENVIRONMENT_VARIABLE, file->path());
    const EnvironmentBlock block = FindMasterEnvironment(env);
    constexpr int PROCESSES = 8, ROUNDS = 40;
    // Each process keeps a variable of its own and bumps a shared counter.
    EXPECT_TRUE(testing::run_in_processes(PROCESSES, [&](int index) {
        for (int i = 1; i <= ROUNDS; ++i) {
            // The lookup and both sets run inside one update. As separate calls, two processes
            // could both read 7 and both write 8, and one count would be lost.
            const bool ok = update_master_block(block.path, [&](std::string& b) {
                // The first update finds no COUNT and starts from 0.
                const int n = std::stoi(env_block_get(b, "COUNT=").value_or("0"));
                return env_block_set(b, "COUNT=", std::to_string(n + 1)) &&
                       env_block_set(b, "P" + std::to_string(index) + "=", std::to_string(i));
            });
            if (!ok) return 1;
        }
        return 0;
    }));
    // 8 processes with 40 rounds each must give 320; a lower number means that an update was
    // overwritten.
    EXPECT_EQ(GetMasterVariable(block, "COUNT"), std::to_string(PROCESSES * ROUNDS));
    for (int p = 0; p < PROCESSES; ++p)
        EXPECT_EQ(GetMasterVariable(block, "P" + std::to_string(p)), std::to_string(ROUNDS));
}

} // namespace
} // namespace trevanti::platform
