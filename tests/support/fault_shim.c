// A preloaded library that makes one file call fail, come back short, or kill the
// process, so the tests can see what a program leaves behind after such a moment.
//
//   TRFAULT_SCOPE   only calls on paths that begin with it count (default: none count)
//   TRFAULT_TRACE   file that gets one line per counted call: "op path"
//   TRFAULT_OP      write, fsync, close, rename, unlink, truncate or any: the calls that
//                   can get the fault
//   TRFAULT_PATH    the fault goes only to calls whose path holds this text
//   TRFAULT_NTH     the fault goes to the nth such call (from 1)
//   TRFAULT_ACTION  EIO or ENOSPC (the call fails), short (a write takes half), kill (the
//                   call is made, then the process is killed), sigterm (the call is made,
//                   then the process gets SIGTERM, as from kill in another terminal), sighup
//                   (the same with SIGHUP, as when the session closes)
//   TRFAULT_FAST_TIME  when set, sleeping takes no time: the clocks jump ahead instead, so
//                   the program's pauses (three seconds per DOS error, the hang-up) pass
//                   at once while every wait still sees its time go by
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

enum Action { PASS, FAIL, HALF, KILL_AFTER, TERM_AFTER, HUP_AFTER };

static int fault_errno = 0;

static int fd_path(int fd, char* out, size_t size) {
    char link[64];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    ssize_t n = readlink(link, out, size - 1);
    if (n < 0) return 0;
    out[n] = '\0';
    return 1;
}

static int in_scope(const char* path) {
    const char* scope = getenv("TRFAULT_SCOPE");
    return scope != NULL && scope[0] != '\0' && strncmp(path, scope, strlen(scope)) == 0;
}

static void trace(const char* op, const char* path) {
    const char* file = getenv("TRFAULT_TRACE");
    if (file == NULL || file[0] == '\0') return;
    char line[4200];
    int n = snprintf(line, sizeof line, "%s %s\n", op, path);
    if (n <= 0) return;
    int fd =
        (int)syscall(SYS_openat, AT_FDCWD, file, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return;
    syscall(SYS_write, fd, line, (size_t)(n < (int)sizeof line ? n : (int)sizeof line - 1));
    syscall(SYS_close, fd);
}

// Counts a call on path and says what to do with it.
static enum Action decide(const char* op, const char* path) {
    if (!in_scope(path)) return PASS;
    trace(op, path);
    const char* want_op = getenv("TRFAULT_OP");
    if (want_op == NULL || (strcmp(want_op, op) != 0 && strcmp(want_op, "any") != 0)) return PASS;
    const char* want_path = getenv("TRFAULT_PATH");
    if (want_path != NULL && strstr(path, want_path) == NULL) return PASS;
    static long seen = 0;
    const char* nth = getenv("TRFAULT_NTH");
    if (++seen != (nth != NULL ? atol(nth) : 1)) return PASS;
    const char* what = getenv("TRFAULT_ACTION");
    if (what == NULL) what = "EIO";
    if (strcmp(what, "kill") == 0) return KILL_AFTER;
    if (strcmp(what, "sigterm") == 0) return TERM_AFTER;
    if (strcmp(what, "sighup") == 0) return HUP_AFTER;
    if (strcmp(what, "short") == 0) return HALF;
    fault_errno = strcmp(what, "ENOSPC") == 0 ? ENOSPC : EIO;
    return FAIL;
}

static enum Action decide_fd(const char* op, int fd) {
    char path[4096];
    struct stat st;
    if (fstat(fd, &st) != 0 || !(S_ISREG(st.st_mode) || S_ISDIR(st.st_mode))) return PASS;
    if (!fd_path(fd, path, sizeof path)) return PASS;
    return decide(op, path);
}

static enum Action decide_at(const char* op, int dirfd, const char* name) {
    char path[4096];
    if (name[0] == '/') return decide(op, name);
    if (dirfd == AT_FDCWD) {
        if (getcwd(path, sizeof path) == NULL) return PASS;
    } else if (!fd_path(dirfd, path, sizeof path)) {
        return PASS;
    }
    size_t len = strlen(path);
    snprintf(path + len, sizeof path - len, "/%s", name);
    return decide(op, path);
}

static void die(void) {
    syscall(SYS_kill, getpid(), SIGKILL);
}

// What comes after the call itself.
static void after(enum Action a) {
    if (a == KILL_AFTER) die();
    if (a == TERM_AFTER) syscall(SYS_kill, getpid(), SIGTERM);
    if (a == HUP_AFTER) syscall(SYS_kill, getpid(), SIGHUP);
}

#define REAL(name, type) ((type)dlsym(RTLD_NEXT, name))

ssize_t write(int fd, const void* buf, size_t count) {
    ssize_t (*real)(int, const void*, size_t) = REAL("write", ssize_t(*)(int, const void*, size_t));
    enum Action a = decide_fd("write", fd);
    if (a == FAIL) {
        errno = fault_errno;
        return -1;
    }
    if (a == HALF && count > 1) count /= 2;
    ssize_t r = real(fd, buf, count);
    after(a);
    return r;
}

static int after_fd(const char* op, int fd, int (*call)(int)) {
    enum Action a = decide_fd(op, fd);
    if (a == FAIL) {
        errno = fault_errno;
        return -1;
    }
    int r = call(fd);
    after(a);
    return r;
}

int fsync(int fd) {
    return after_fd("fsync", fd, REAL("fsync", int (*)(int)));
}

int fdatasync(int fd) {
    return after_fd("fsync", fd, REAL("fdatasync", int (*)(int)));
}

int close(int fd) {
    int (*real)(int) = REAL("close", int (*)(int));
    enum Action a = decide_fd("close", fd);
    if (a == FAIL) {
        real(fd); // as the kernel does: the descriptor is gone, the error is reported
        errno = fault_errno;
        return -1;
    }
    int r = real(fd);
    after(a);
    return r;
}

int ftruncate(int fd, off_t length) {
    int (*real)(int, off_t) = REAL("ftruncate", int (*)(int, off_t));
    enum Action a = decide_fd("truncate", fd);
    if (a == FAIL) {
        errno = fault_errno;
        return -1;
    }
    int r = real(fd, length);
    after(a);
    return r;
}

int renameat2(int olddirfd, const char* oldpath, int newdirfd, const char* newpath,
              unsigned int flags) {
    int (*real)(int, const char*, int, const char*, unsigned int) =
        REAL("renameat2", int (*)(int, const char*, int, const char*, unsigned int));
    (void)olddirfd;
    (void)oldpath;
    enum Action a = decide_at("rename", newdirfd, newpath); // counted by the name it gets
    if (a == FAIL) {
        errno = fault_errno;
        return -1;
    }
    int r = real(olddirfd, oldpath, newdirfd, newpath, flags);
    after(a);
    return r;
}

int renameat(int olddirfd, const char* oldpath, int newdirfd, const char* newpath) {
    return renameat2(olddirfd, oldpath, newdirfd, newpath, 0);
}

int rename(const char* oldpath, const char* newpath) {
    return renameat2(AT_FDCWD, oldpath, AT_FDCWD, newpath, 0);
}

int unlink(const char* path) {
    int (*real)(const char*) = REAL("unlink", int (*)(const char*));
    enum Action a = decide_at("unlink", AT_FDCWD, path);
    if (a == FAIL) {
        errno = fault_errno;
        return -1;
    }
    int r = real(path);
    after(a);
    return r;
}

static long long slept_ns = 0; // how far the clocks are ahead

static int fast_time(void) {
    const char* on = getenv("TRFAULT_FAST_TIME");
    return on != NULL && on[0] != '\0';
}

static long long ns_of(const struct timespec* t) {
    return (long long)t->tv_sec * 1000000000LL + t->tv_nsec;
}

int clock_gettime(clockid_t clock, struct timespec* t) {
    int (*real)(clockid_t, struct timespec*) =
        REAL("clock_gettime", int (*)(clockid_t, struct timespec*));
    int r = real(clock, t);
    if (r == 0 && fast_time()) {
        long long ns = ns_of(t) + __atomic_load_n(&slept_ns, __ATOMIC_RELAXED);
        t->tv_sec = (time_t)(ns / 1000000000LL);
        t->tv_nsec = (long)(ns % 1000000000LL);
    }
    return r;
}

int nanosleep(const struct timespec* request, struct timespec* remaining) {
    if (!fast_time()) {
        int (*real)(const struct timespec*, struct timespec*) =
            REAL("nanosleep", int (*)(const struct timespec*, struct timespec*));
        return real(request, remaining);
    }
    __atomic_add_fetch(&slept_ns, ns_of(request), __ATOMIC_RELAXED);
    if (remaining != NULL) remaining->tv_sec = remaining->tv_nsec = 0;
    return 0;
}

int clock_nanosleep(clockid_t clock, int flags, const struct timespec* request,
                    struct timespec* remaining) {
    if (!fast_time()) {
        int (*real)(clockid_t, int, const struct timespec*, struct timespec*) = REAL(
            "clock_nanosleep", int (*)(clockid_t, int, const struct timespec*, struct timespec*));
        return real(clock, flags, request, remaining);
    }
    long long wait = ns_of(request);
    if (flags & TIMER_ABSTIME) {
        struct timespec now;
        clock_gettime(clock, &now);
        wait -= ns_of(&now);
    }
    if (wait > 0) __atomic_add_fetch(&slept_ns, wait, __ATOMIC_RELAXED);
    if (remaining != NULL) remaining->tv_sec = remaining->tv_nsec = 0;
    return 0;
}
