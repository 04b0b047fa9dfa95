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

struct ShellRun {
    std::string out;
    std::string err;
    int code = -1;
};

inline std::string trshell_binary() {
    const char* bin = std::getenv("TREVANTI_BIN");
    return std::string(bin ? bin : "build/bin") + "/trshell";
}

inline std::string read_memfd(int fd) {
    std::string text;
    char buffer[4096];
    lseek(fd, 0, SEEK_SET);
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(n));
    close(fd);
    return text;
}

// Drive C is ROOT/c, drive D is ROOT/d; trshell starts in cwd (relative to ROOT).
inline ShellRun run_trshell(const TempDir& dir, const std::vector<std::string>& args,
                            const std::map<std::string, std::string>& extra_env = {},
                            const std::string& cwd = "c") {
    std::map<std::string, std::string> env = {
        {"PATH", "/usr/bin:/bin"},
        {"DOSDRIVES", "C=" + dir.path() + "/c;D=" + dir.path() + "/d"},
        {"XDG_RUNTIME_DIR", dir.path() + "/run"},
    };
    for (const auto& [k, v] : extra_env) env[k] = v;
    mkdir((dir.path() + "/run").c_str(), 0700);
    mkdir((dir.path() + "/c").c_str(), 0755);
    mkdir((dir.path() + "/d").c_str(), 0755);
    std::vector<std::string> texts;
    for (const auto& [k, v] : env) texts.push_back(k + "=" + v);
    std::vector<std::string> argv{trshell_binary()};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> envp, argp;
    for (std::string& t : texts) envp.push_back(t.data());
    envp.push_back(nullptr);
    for (std::string& a : argv) argp.push_back(a.data());
    argp.push_back(nullptr);
    const std::string where = dir.path() + "/" + cwd;
    const int out = memfd_create("out", 0), err = memfd_create("err", 0);
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_RDONLY);
        dup2(null, 0);
        dup2(out, 1);
        dup2(err, 2);
        if (chdir(where.c_str()) != 0) _exit(126);
        execve(argp[0], argp.data(), envp.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ShellRun run;
    run.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.out = read_memfd(out);
    run.err = read_memfd(err);
    return run;
}

} // namespace trevanti::testing
