// A creating open that another machine's create of the same name answers with EEXIST (as
// GlusterFS can) is made again, and opens the file the other machine made. The open calls of
// this test program are its own: the first creating open of a name armed here makes the file
// first, as the other machine would, and then fails with EEXIST.
#include "platform/environment.h"
#include "platform/native_files.h"
#include "platform/posix_file_system.h"
#include "platform/printer.h"
#include "tests/support/temp_dir.h"

#include <cerrno>
#include <cstdarg>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// The name whose next creating open loses the race, and how many creating opens of it came.
std::string losing_name;
int creating_opens = 0;

int real_openat(int dir, const char* path, int flags, mode_t mode) {
    return static_cast<int>(::syscall(SYS_openat, dir, path, flags, mode));
}

int open_as_this_machine(int dir, const char* path, int flags, mode_t mode) {
    const std::string_view name(path);
    const bool creating = (flags & O_CREAT) != 0 && (flags & O_EXCL) == 0;
    if (creating && !losing_name.empty() && name.ends_with(losing_name)) {
        if (++creating_opens == 1) {
            // The other machine's create comes first, with its own first entry.
            const int theirs = real_openat(dir, path, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
            if (theirs >= 0) {
                [[maybe_unused]] const ssize_t n = ::write(theirs, "theirs;", 7);
                ::close(theirs);
            }
            errno = EEXIST;
            return -1;
        }
    }
    return real_openat(dir, path, flags, mode);
}

mode_t mode_argument(int flags, va_list args) {
    return (flags & (O_CREAT | O_TMPFILE)) != 0 ? static_cast<mode_t>(va_arg(args, int)) : 0;
}

} // namespace

extern "C" int openat(int dir, const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = mode_argument(flags, args);
    va_end(args);
    return open_as_this_machine(dir, path, flags, mode);
}

extern "C" int open(const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = mode_argument(flags, args);
    va_end(args);
    return open_as_this_machine(AT_FDCWD, path, flags, mode);
}

namespace trevanti::platform {
namespace {

using testing::TempDir;

// Each way a program creates a file that another node may create at the same moment: the
// create and the shared append of the file layer, a printer that is a file, and trshell's
// ">" and ">>". Each must succeed on the second try, and see what the other machine wrote
// where it keeps it.
TEST(CreatingOpen, AnEexistFromAnotherMachinesCreateOpensTheFileItMade) {
    struct Case {
        const char* caller;
        std::function<bool(TempDir&)> create_and_write; // writes "ours;"
        const char* expected;
    };
    const auto through_layer = [](TempDir& tmp, bool append) {
        PosixFileSystem files(DriveMap::parse("C=" + tmp.path()));
        const IoResult h =
            append ? files.open_shared_append("C:\\SHARED") : files.create("C:\\SHARED");
        if (!h.ok()) return false;
        const int fd = static_cast<int>(h.value);
        if (append) files.seek(fd, 0, SeekFrom::End);
        return files.write(fd, "ours;", 5).value == 5 && files.close(fd) == DOS_OK;
    };
    const auto redirected = [](TempDir& tmp, bool append) {
        const int fd = open_to_write(tmp.path() + "/SHARED", append);
        if (fd < 0) return false;
        write_all(fd, "ours;");
        close_descriptor(fd);
        return true;
    };
    const Case cases[] = {
        {"the file layer's create", [&](TempDir& t) { return through_layer(t, false); }, "ours;"},
        {"the file layer's shared append", [&](TempDir& t) { return through_layer(t, true); },
         "theirs;ours;"},
        {"a printer that is a file",
         [](TempDir& t) {
             TestEnvironment env;
             env.set("LPT1", t.path() + "/SHARED");
             SystemPrinters printers(env);
             Printer* printer = printers.printer(1);
             if (printer == nullptr) return false;
             for (char c : std::string_view("ours;"))
                 if (!printer->print(c)) return false;
             return printers.close(1);
         },
         "theirs;ours;"},
        {"trshell's >", [&](TempDir& t) { return redirected(t, false); }, "ours;"},
        {"trshell's >>", [&](TempDir& t) { return redirected(t, true); }, "theirs;ours;"},
    };
    for (const Case& c : cases) {
        TempDir tmp;
        losing_name = "/SHARED";
        creating_opens = 0;
        const bool done = c.create_and_write(tmp);
        losing_name.clear();
        EXPECT_TRUE(done) << c.caller;
        EXPECT_EQ(creating_opens, 2) << c.caller << ": opened again once";
        EXPECT_EQ(tmp.read("SHARED"), c.expected) << c.caller;
    }
}

} // namespace
} // namespace trevanti::platform
