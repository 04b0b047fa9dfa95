// Runs the real trshell on a scratch tree with drives C and D, its output captured.
#pragma once

#include "tests/support/temp_dir.h"

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace trevanti::testing {

// What a finished run left behind: finish_trshell() fills every field, so a code of -1 is seen
// only in a ShellRun that no run has filled.
struct ShellRun {
    std::string out;
    std::string err;
    int code = -1;
};

inline std::string trshell_binary() {
    const char* bin = std::getenv("TREVANTI_BIN");
    return std::string(bin ? bin : "build/bin") + "/trshell";
}

// Takes over fd and closes it. The child wrote through a duplicate that shares this descriptor's
// file offset, so without the lseek the read would begin at the end and find nothing.
inline std::string read_memfd(int fd) {
    std::string text;
    char buffer[4096];
    lseek(fd, 0, SEEK_SET);
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(n));
    close(fd);
    return text;
}

// A child that may still be running. Pass it to finish_trshell() exactly once, since that reaps
// pid and closes out and err.
struct StartedShell {
    pid_t pid = -1;
    int out = -1;
    int err = -1;
};

// Drive C is ROOT/c, drive D is ROOT/d; trshell starts in cwd (relative to ROOT). With
// inherit_path, that file is open on descriptor 7 as the host would leave a socket open.
inline StartedShell start_trshell(const TempDir& dir, const std::vector<std::string>& args,
                                  const std::map<std::string, std::string>& extra_env = {},
                                  const std::string& cwd = "c",
                                  const std::string& inherit_path = "") {
    std::map<std::string, std::string> env = {
        {"PATH", "/usr/bin:/bin"},
        {"DOSDRIVES", "C=" + dir.path() + "/c;D=" + dir.path() + "/d"},
        {"XDG_RUNTIME_DIR", dir.path() + "/run"},
    };
    // Applied after the defaults, so a test can replace PATH, DOSDRIVES or XDG_RUNTIME_DIR as well
    // as add variables.
    for (const auto& [k, v] : extra_env) env[k] = v;
    mkdir((dir.path() + "/run").c_str(), 0700);
    mkdir((dir.path() + "/c").c_str(), 0755);
    mkdir((dir.path() + "/d").c_str(), 0755);
    std::vector<std::string> texts;
    texts.reserve(env.size());
    for (const auto& [k, v] : env) texts.push_back(std::string(k).append("=").append(v));
    std::vector<std::string> argv{trshell_binary()};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> envp, argp;
    // envp and argp point into the strings of texts and argv, so neither vector may change from
    // here until execve.
    for (std::string& t : texts) envp.push_back(t.data());
    envp.push_back(nullptr);
    for (std::string& a : argv) argp.push_back(a.data());
    argp.push_back(nullptr);
    const std::string where = dir.path() + "/" + cwd;
    StartedShell s;
    // These are memory files, not pipes: the child cannot block on a full pipe while the parent
    // waits for its exit. The originals close at execve, but the dup2 copies on 1 and 2 do not
    // carry the flag and stay open.
    s.out = memfd_create("out", MFD_CLOEXEC);
    s.err = memfd_create("err", MFD_CLOEXEC);
    s.pid = fork();
    if (s.pid == 0) {
        const int null = open("/dev/null", O_RDONLY);
        dup2(null, 0);
        dup2(s.out, 1);
        dup2(s.err, 2);
        if (!inherit_path.empty()) {
            const int fd = open(inherit_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(fd, 7);
        }
        // _exit keeps the forked copy of the test from running exit handlers or flushing inherited
        // stdio buffers. The caller sees 126 for an unreachable cwd and 127 for a failed execve.
        if (chdir(where.c_str()) != 0) _exit(126);
        execve(argp[0], argp.data(), envp.data());
        _exit(127);
    }
    return s;
}

inline ShellRun finish_trshell(const StartedShell& s) {
    int status = 0;
    waitpid(s.pid, &status, 0);
    ShellRun run;
    // A shell ended by a signal gets 128 plus the signal number, so SIGKILL (9) gives 137.
    run.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.out = read_memfd(s.out);
    run.err = read_memfd(s.err);
    return run;
}

inline ShellRun run_trshell(const TempDir& dir, const std::vector<std::string>& args,
                            const std::map<std::string, std::string>& extra_env = {},
                            const std::string& cwd = "c") {
    return finish_trshell(start_trshell(dir, args, extra_env, cwd));
}

} // namespace trevanti::testing
