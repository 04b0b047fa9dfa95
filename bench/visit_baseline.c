/* The baseline of the launch and many-nodes benchmarks: the least a door menu must do for a
 * door visit, with TREVNTI's own protocol of files, locks and flushes. On its caller's line
 * (descriptor 3, as COM1=fd:3 gives TREVNTI) it reads the node's files, writes the bytes
 * TREVNTI wrote up to its category prompt (recorded from TREVNTI's own visit), reads the
 * door file at the caller's key, writes the door prompt, and at the next key launches: the
 * drop file, PCBOARD.SYS and RUNDOOR.BAT are each written whole under a temporary name, their
 * data flushed once, and renamed into place; the directories that received the first two are
 * flushed once before RUNDOOR.BAT is renamed in, and its own directory after; the caller log
 * gets one 62-character entry under a whole-file lock, and the caller's USERS record is
 * written back in place. Then the farewell bytes, and the end.
 *
 *   trevanti_visit_baseline SENT-PREFIX CONFIG PCBOARD.SYS PCBOARD.DAT USERS RECORD
 *                           CATEGORY DOORS CALLER-LOG DROP-FILE RUNDOOR.BAT
 *
 * SENT-PREFIX.1, .2 and .3 hold what TREVNTI sent up to each prompt and after the last key.
 */
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

enum { LINE = 3, USER_RECORD = 400, ENTRY_TEXT = 62 };

static char block[65536];

static int write_all(int fd, const char* data, size_t n) {
    while (n > 0) {
        const ssize_t w = write(fd, data, n);
        if (w < 0 && (errno == EAGAIN || errno == EINTR)) {
            struct pollfd p = {fd, POLLOUT, 0};
            poll(&p, 1, -1);
            continue;
        }
        if (w <= 0) return -1;
        data += w;
        n -= (size_t)w;
    }
    return 0;
}

/* Reads a whole file in blocks, as a record file or a host file is read. */
static void read_file(const char* path) {
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    while (read(fd, block, sizeof block) > 0) {
    }
    close(fd);
}

static void send_recorded(const char* prefix, int part) {
    char path[4096];
    snprintf(path, sizeof path, "%s.%d", prefix, part);
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) exit(4);
    ssize_t n;
    while ((n = read(fd, block, sizeof block)) > 0) write_all(LINE, block, (size_t)n);
    close(fd);
}

/* Waits for the caller's Enter. */
static void read_key_line(void) {
    char c = 0;
    do {
        struct pollfd p = {LINE, POLLIN, 0};
        poll(&p, 1, -1);
        if (read(LINE, &c, 1) <= 0) exit(5);
    } while (c != '\r');
}

static void parent_of(const char* path, char* dir, size_t size) {
    snprintf(dir, size, "%s", path);
    char* slash = strrchr(dir, '/');
    if (slash == NULL)
        snprintf(dir, size, ".");
    else if (slash == dir)
        slash[1] = '\0';
    else
        *slash = '\0';
}

static void sync_directory(const char* dir) {
    const int fd = open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

/* Written whole under a temporary name, its data flushed, then renamed into place. */
static void place_whole(const char* path, const char* data, size_t n) {
    char dir[4096], temp[4200];
    parent_of(path, dir, sizeof dir);
    const char* name = strrchr(path, '/') ? strrchr(path, '/') + 1 : path;
    snprintf(temp, sizeof temp, "%s/.%s.tmp-%d", dir, name, (int)getpid());
    const int fd = open(temp, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) exit(6);
    if (write_all(fd, data, n) != 0 || fsync(fd) != 0) exit(7);
    close(fd);
    if (rename(temp, path) != 0) exit(8);
}

int main(int argc, char** argv) {
    if (argc != 12) {
        fprintf(stderr, "usage: trevanti_visit_baseline SENT-PREFIX CONFIG PCBOARD.SYS "
                        "PCBOARD.DAT USERS RECORD CATEGORY DOORS CALLER-LOG DROP-FILE "
                        "RUNDOOR.BAT\n");
        return 2;
    }
    const char *sent = argv[1], *sys = argv[3], *users = argv[5], *log = argv[9], *drop = argv[10],
               *batch = argv[11];
    const long record = atol(argv[6]);
    fcntl(LINE, F_SETFL, fcntl(LINE, F_GETFL) | O_NONBLOCK);

    read_file(argv[2]);
    static char pcboard_sys[128];
    int fd = open(sys, O_RDONLY | O_CLOEXEC);
    if (fd < 0 || read(fd, pcboard_sys, sizeof pcboard_sys) != (ssize_t)sizeof pcboard_sys)
        return 3;
    close(fd);
    read_file(argv[4]);
    static char user[USER_RECORD];
    const off_t at = (off_t)(record - 1) * USER_RECORD;
    fd = open(users, O_RDONLY | O_CLOEXEC);
    if (fd < 0 || pread(fd, user, sizeof user, at) != (ssize_t)sizeof user) return 3;
    close(fd);
    read_file(argv[7]);
    send_recorded(sent, 1);

    read_key_line();
    read_file(argv[8]);
    send_recorded(sent, 2);

    read_key_line();
    static const char DORINFO[] =
        "THE TREVANTI SAMPLE BBS\r\nJOHN\r\nSYSOP\r\nCOM1\r\n38400 BAUD,N,8,1\r\n 0\r\n"
        "CALLER\r\nNODE\r\nSHELBYVILLE\r\n1\r\n100\r\n60\r\n";
    place_whole(drop, DORINFO, sizeof DORINFO - 1);
    static const char RUNDOOR[] = "CD\\DOORS\r\nFORTUNE.SH\r\n";

    /* The caller log: one whole entry under the lock. */
    char entry[ENTRY_TEXT + 3];
    const time_t now = time(NULL);
    struct tm tm;
    localtime_r(&now, &tm);
    snprintf(entry, sizeof entry, "%-*s\r\n", ENTRY_TEXT, "");
    char text[64];
    const int len = snprintf(text, sizeof text, "      Opened Door (Fortune Cookie) at %02d:%02d",
                             tm.tm_hour, tm.tm_min);
    memcpy(entry, text, (size_t)len);
    fd = open(log, O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return 9;
    struct flock lock = {.l_type = F_WRLCK, .l_whence = SEEK_SET};
    if (fcntl(fd, F_OFD_SETLKW, &lock) != 0) return 9;
    lseek(fd, 0, SEEK_END);
    write_all(fd, entry, ENTRY_TEXT + 2);
    close(fd);

    /* The caller's record back in place, then PCBOARD.SYS whole. */
    fd = open(users, O_RDWR | O_CLOEXEC);
    if (fd < 0 || pwrite(fd, user, sizeof user, at) != (ssize_t)sizeof user) return 10;
    close(fd);
    place_whole(sys, pcboard_sys, sizeof pcboard_sys);

    /* The names placed so far reach the disk before RUNDOOR.BAT's does. */
    char drop_dir[4096], sys_dir[4096], batch_dir[4096];
    parent_of(drop, drop_dir, sizeof drop_dir);
    parent_of(sys, sys_dir, sizeof sys_dir);
    parent_of(batch, batch_dir, sizeof batch_dir);
    sync_directory(drop_dir);
    if (strcmp(sys_dir, drop_dir) != 0) sync_directory(sys_dir);
    place_whole(batch, RUNDOOR, sizeof RUNDOOR - 1);
    sync_directory(batch_dir);

    send_recorded(sent, 3);
    return 0;
}
