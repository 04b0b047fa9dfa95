/*
 * Runs the terminal and file helpers against real kernel objects: a pseudo-terminal pair for the
 * terminal calls and a temporary directory for the file calls. A terminal test builds its own
 * pair, makes sure it has a name, then writes on the user's side while the helper works on the
 * device side. The opening helpers report failure by an empty optional or a negative descriptor.
 */
#include "platform/native_files.h"
#include "platform/terminal_device.h"
#include "platform/terminal_modes.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <string>
#include <tuple>

namespace trevanti::platform {
namespace {

// A pseudo-terminal: the side a program draws on (device) and the side that plays the user.
struct Pty {
    // -1 marks a side that is not open, and the destructor skips it. A test that closes a side
    // itself must put -1 back, or the same number would be closed twice.
    int user = -1;
    int device = -1;
    std::string name;
    Pty() {
        char path[128] = {};
        winsize size{};
        size.ws_col = 100;
        size.ws_row = 30;
        // The name is set only on success, so an empty name tells the tests that there is no pair
        // to work with.
        if (::openpty(&user, &device, path, nullptr, &size) == 0) name = path;
    }
    ~Pty() {
        if (user >= 0) ::close(user);
        if (device >= 0) ::close(device);
    }
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;
};

TEST(TerminalDevice, OpensOnlyATerminalAndTellsItsSize) {
    Pty pty;
    ASSERT_FALSE(pty.name.empty());
    const std::optional<WindowSize> size = terminal_size(pty.device);
    ASSERT_TRUE(size);
    EXPECT_EQ(*size, (WindowSize{100, 30}));

    const std::optional<TerminalStreams> streams = open_terminal_device(pty.name);
    ASSERT_TRUE(streams);
    const int out = stream_descriptor(streams->out);
    EXPECT_NE(out, stream_descriptor(streams->in));
    EXPECT_NE(::fcntl(out, F_GETFD) & FD_CLOEXEC, 0);
    EXPECT_EQ(terminal_size(stream_descriptor(streams->in)), size);
    std::fclose(streams->out);
    std::fclose(streams->in);

    trevanti::testing::TempDir dir;
    dir.write("plain", "not a terminal");
    EXPECT_FALSE(open_terminal_device(dir.file("plain")));
    EXPECT_FALSE(open_terminal_device(dir.file("missing")));
    const int plain = open_to_read(dir.file("plain"));
    EXPECT_FALSE(terminal_size(plain));
    close_descriptor(plain);
}

TEST(TerminalDevice, AWaitEndsOnAKeyAndTellsAHangUp) {
    Pty pty;
    ASSERT_FALSE(pty.name.empty());
    // A whole line: the terminal is in its normal mode, which gives a program lines.
    ASSERT_EQ(::write(pty.user, "k\n", 2), 2);
    // False means the wait ended without a hang-up. The line is still unread here, so the wait
    // returns at once.
    EXPECT_FALSE(wait_terminal_input(pty.device, -1));
    int wake[2];
    ASSERT_EQ(::pipe(wake), 0);
    char line[8] = {};
    // Takes both bytes off the device, so that the next wait can end only through the wake pipe.
    ASSERT_EQ(::read(pty.device, line, sizeof line), 2);
    ASSERT_EQ(::write(wake[1], "w", 1), 1);
    EXPECT_FALSE(wait_terminal_input(pty.device, wake[0]));
    ::close(wake[0]);
    ::close(wake[1]);
    ::close(pty.user);
    // With the user's side closed the device sees a hang-up, which is the one case here where the
    // wait answers true.
    pty.user = -1;
    EXPECT_TRUE(wait_terminal_input(pty.device, -1));
}

TEST(TerminalDevice, AnyKeyIsTakenWithoutEnterAndTheModeGoesBack) {
    Pty pty;
    ASSERT_FALSE(pty.name.empty());
    const std::optional<termios> before = terminal_mode(pty.device);
    ASSERT_TRUE(before);
    ASSERT_TRUE((before->c_lflag & ICANON) != 0);
    ASSERT_EQ(::write(pty.user, "x", 1), 1); // no line end: a line-wise read would wait on
    wait_any_key(pty.device, [] { return false; });
    const std::optional<termios> after = terminal_mode(pty.device);
    ASSERT_TRUE(after);
    EXPECT_EQ(after->c_lflag, before->c_lflag);
}

TEST(NativeFiles, RedirectionsTruncateOrAppendAndTellWhatAPathIs) {
    trevanti::testing::TempDir dir;
    const std::string log = dir.file("LOG.TXT");
    // The rows build on each other in one file: the second appends to the five bytes of the first,
    // and the third truncates the ten that are then there.
    for (const auto& [append, text, expected] :
         {std::tuple{false, "one\r\n", "one\r\n"}, std::tuple{true, "two\r\n", "one\r\ntwo\r\n"},
          std::tuple{false, "three\r\n", "three\r\n"}}) {
        const int fd = open_to_write(log, append);
        ASSERT_GE(fd, 0);
        EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
        write_all(fd, text);
        close_descriptor(fd);
        EXPECT_EQ(dir.read("LOG.TXT"), expected) << text;
    }
    EXPECT_TRUE(is_regular_file(log));
    EXPECT_FALSE(is_directory(log));
    EXPECT_FALSE(is_executable(log));
    EXPECT_TRUE(is_directory(dir.path()));
    EXPECT_FALSE(is_regular_file(dir.path()));
    EXPECT_FALSE(is_regular_file(dir.file("missing")));
    EXPECT_LT(open_to_read(dir.file("missing")), 0);
    // The parent directory does not exist, and opening to write does not create it.
    EXPECT_LT(open_to_write(dir.file("missing") + "/LOG.TXT", false), 0);
    const int null = open_null_device();
    ASSERT_GE(null, 0);
    write_all(null, "gone");
    close_descriptor(null);
}

} // namespace
} // namespace trevanti::platform
