/* Runs a program and writes its peak resident memory in kB to a file. A program started by a
 * large process inherits that process's pages until it loads its own, and the kernel counts
 * them in its peak; started from this small one, the peak is the program's own.
 *
 *   trevanti_peak_rss OUTPUT-FILE PROGRAM [ARG...]
 */
#include <stdio.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: trevanti_peak_rss OUTPUT-FILE PROGRAM [ARG...]\n");
        return 2;
    }
    pid_t pid = fork();
    if (pid == 0) {
        execv(argv[2], argv + 2);
        _exit(127);
    }
    int status = 0;
    struct rusage usage;
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid) return 126;
    FILE* out = fopen(argv[1], "w");
    if (out == NULL) return 126;
    fprintf(out, "%ld\n", usage.ru_maxrss);
    fclose(out);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
