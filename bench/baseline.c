/* The baseline of the whole-program benchmarks: the least a door menu must do at a caller's
 * start. It opens the caller's line the way TREVNTI does (COM1 names it; raw mode), reads the
 * files TREVNTI reads, writes the bytes TREVNTI sent (recorded from its own run), then waits
 * for the caller without using the processor, and ends at the caller's first key or hang-up.
 *
 *   trevanti_baseline OUTPUT-BYTES [FILE...]
 */
#include <fcntl.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

static char block[4096];

/* Reads a whole file in blocks, as a display file or a record file is read. */
static void read_file(const char* path) {
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    while (read(fd, block, sizeof block) > 0) {
    }
    close(fd);
}

static int write_all(int fd, const char* data, ssize_t n) {
    while (n > 0) {
        ssize_t w = write(fd, data, (size_t)n);
        if (w < 0) {
            struct pollfd p = {fd, POLLOUT, 0};
            poll(&p, 1, -1);
            continue;
        }
        data += w;
        n -= w;
    }
    return 0;
}

int main(int argc, char** argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: trevanti_baseline OUTPUT-BYTES [FILE...]\n");
        return 2;
    }
    const char* com = getenv("COM1");
    if (com == NULL) return 2;
    int line = open(com, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (line < 0) return 3;
    struct termios t;
    if (tcgetattr(line, &t) == 0) {
        cfmakeraw(&t);
        tcsetattr(line, TCSANOW, &t);
    }
    for (int i = 2; i < argc; ++i) read_file(argv[i]);

    int out = open(argv[1], O_RDONLY | O_CLOEXEC);
    if (out < 0) return 4;
    ssize_t n;
    while ((n = read(out, block, sizeof block)) > 0) write_all(line, block, n);
    close(out);

    struct pollfd p = {line, POLLIN, 0};
    poll(&p, 1, -1);
    return 0;
}
