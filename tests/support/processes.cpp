/*
 * Runs test work in forked children and sums up their exit codes, and reads the kernel's lock
 * table to see whether a process is blocked on a file.
 */
#include "tests/support/processes.h"

#include <cerrno>
#include <fstream>
#include <sstream>
#include <vector>

#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace trevanti::testing {

bool run_in_processes(int n, const std::function<int(int index)>& child) {
    std::vector<pid_t> started;
    bool all_started = true;
    for (int index = 0; index < n; ++index) {
        const pid_t pid = ::fork();
        if (pid < 0) {
            // No more are forked after a failure, but those already running are still waited for
            // below, so none is left behind.
            all_started = false;
            break;
        }
        if (pid == 0) {
            int code = 1;
            // A throw must not carry the child back into the test program.
            try {
                code = child(index);
            } catch (...) {
            }
            ::_exit(code);
        }
        started.push_back(pid);
    }
    bool all_ok = all_started;
    for (const pid_t pid : started) {
        int status = 0;
        pid_t got;
        while ((got = ::waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
        }
        // A child killed by a signal counts as failed, as does one that threw, since its code
        // stays 1.
        const bool exited_0 = got == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
        all_ok = all_ok && exited_0;
    }
    return all_ok;
}

bool lock_awaited(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return false;
    const std::string inode = ":" + std::to_string(st.st_ino);
    std::ifstream locks("/proc/locks");
    for (std::string line; std::getline(locks, line);) {
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string word; words >> word;) w.push_back(word);
        // In "1: -> POSIX ADVISORY WRITE 1234 08:01:5678 0 EOF" w[6] is device and inode. The
        // leading colon keeps inode 678 from matching 5678; the device is not compared.
        if (w.size() > 6 && w[1] == "->" && w[6].size() > inode.size() &&
            w[6].compare(w[6].size() - inode.size(), inode.size(), inode) == 0)
            return true;
    }
    return false;
}

} // namespace trevanti::testing
