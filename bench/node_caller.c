/* One node's caller for the many-nodes benchmark, as a process of its own: it starts the node's
 * program on a socket as COM1 (descriptor 3) and makes door visits the way a caller does:
 * category 1 at the first prompt, door 1 at the second, then it waits until the program has
 * ended. Each visit appends "visit-ms launch-ms exit-code program-cpu-ms caller-cpu-ms" to
 * the result file: the visit from the start of the process to its end, the launch from the
 * caller's last key to the end, the processor time of the program and of this caller itself
 * (what the benchmark's own side costs). With descriptor 3 open, the first visit waits until
 * its other end is closed, so that every node's caller starts at the same moment.
 *
 *   trevanti_node_caller RESULT-FILE VISITS DIRECTORY PROGRAM [ARG...]
 */
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

/* The end of the category and door prompts. */
static const char PROMPT[] = "elp \x1b[1;33m? ";
enum { LIMIT_MS = 60000 };

static double now_ms(void) {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (double)ts.tv_sec * 1000.0 + (double)ts.tv_nsec / 1e6;
}

/* Reads until the prompt has come (or, with no prompt, the end); 1 when it came. */
static int read_until(int fd, const char* marker) {
    static char got[1 << 16];
    size_t have = 0;
    const size_t mlen = marker ? strlen(marker) : 0;
    const double deadline = now_ms() + LIMIT_MS;
    for (;;) {
        const double left = deadline - now_ms();
        if (left <= 0) return 0;
        struct pollfd p = {fd, POLLIN, 0};
        if (poll(&p, 1, (int)left) <= 0) continue;
        /* Keep the last bytes only: the marker may span two reads. */
        if (have > sizeof got / 2) {
            memmove(got, got + have - mlen, mlen);
            have = mlen;
        }
        const ssize_t n = read(fd, got + have, sizeof got - have - 1);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) return marker == NULL;
        have += (size_t)n;
        if (marker && memmem(got, have, marker, mlen) != NULL) return 1;
    }
}

static double cpu_ms(const struct rusage* u) {
    return (double)(u->ru_utime.tv_sec + u->ru_stime.tv_sec) * 1000.0 +
           (double)(u->ru_utime.tv_usec + u->ru_stime.tv_usec) / 1000.0;
}

/* The start signal: descriptor 3, read until its other end is closed. */
static void wait_for_start(void) {
    if (fcntl(3, F_GETFD) < 0) return;
    char c;
    for (;;) {
        const ssize_t n = read(3, &c, 1);
        if (n == 0 || (n < 0 && errno != EINTR)) break;
    }
    close(3);
}

static int type_keys(int fd, const char* keys) {
    return write(fd, keys, strlen(keys)) == (ssize_t)strlen(keys);
}

int main(int argc, char** argv) {
    if (argc < 5) {
        fprintf(stderr,
                "usage: trevanti_node_caller RESULT-FILE VISITS DIRECTORY PROGRAM [ARG...]\n");
        return 2;
    }
    /* Before any open of its own, which could take descriptor 3. */
    wait_for_start();
    FILE* results = fopen(argv[1], "a");
    if (results == NULL) return 3;
    const int visits = atoi(argv[2]);
    double caller_before = 0;
    for (int v = 0; v < visits; ++v) {
        int ends[2];
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return 4;
        const double started = now_ms();
        const pid_t pid = fork();
        if (pid == 0) {
            /* The line's end may be descriptor 3 already, marked close-on-exec. */
            if (ends[1] == 3 ? fcntl(3, F_SETFD, 0) != 0 : dup2(ends[1], 3) != 3) _exit(126);
            if (chdir(argv[3]) != 0) _exit(126);
            execv(argv[4], argv + 4);
            _exit(127);
        }
        close(ends[1]);
        int ok =
            read_until(ends[0], PROMPT) && type_keys(ends[0], "1\r") && read_until(ends[0], PROMPT);
        const double last_key = now_ms();
        ok = ok && type_keys(ends[0], "1\r") && read_until(ends[0], NULL);
        int status = 0;
        struct rusage program, caller;
        while (wait4(pid, &status, 0, &program) < 0 && errno == EINTR) {
        }
        const double ended = now_ms();
        getrusage(RUSAGE_SELF, &caller);
        close(ends[0]);
        const int code = !ok                 ? -1
                         : WIFEXITED(status) ? WEXITSTATUS(status)
                                             : 128 + WTERMSIG(status);
        const double caller_ms = cpu_ms(&caller);
        fprintf(results, "%.3f %.3f %d %.3f %.3f\n", ended - started, ended - last_key, code,
                cpu_ms(&program), caller_ms - caller_before);
        caller_before = caller_ms;
    }
    return fclose(results) == 0 ? 0 : 5;
}
