/*
 * Builds the board a benchmark runs on, starts and reaps its programs, plays the terminals at
 * their ends and turns what they leave behind into figures. A Board comes first, as its files must
 * be in place before a program is spawned. The start time in Child and the arrival times in
 * Received come from the same clock, so ms_between can set one against the other. add_nodes fixes
 * the numbering of the callers in USERS, and users_whole later checks the file by that same
 * numbering. Setup that can't be done, such as a failing sample program or pseudo-terminal, ends
 * the whole benchmark with exit code 1.
 */
#include "bench/harness.h"

#include "kit/core/host_images.h"
#include "tests/support/temp_dir.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace trevanti::bench {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t READ_PIECE = 64UL * 1024;
constexpr std::size_t NODE_NUMBER_LINE = 10, NODE_DIRECTORY_LINE = 13; // of TR<n>.CNF, from 0

// Each line is returned without its CR LF, and text after the last CR LF is not returned.
// join_crlf puts the ends back, so a file of whole lines survives the round trip unchanged.
std::vector<std::string> crlf_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    for (std::size_t end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2)
        lines.push_back(text.substr(at, end - at));
    return lines;
}

std::string join_crlf(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& l : lines) text += l + "\r\n";
    return text;
}

// Cuts or pads the text to exactly width, so the record keeps its length and the fields behind it
// stay in place: "CALLER" in 15 characters gets 9 blanks.
void put_text(std::string& record, std::size_t offset, std::string_view text, std::size_t width) {
    std::string field(text.substr(0, width));
    field.resize(width, ' ');
    record.replace(offset, width, field);
}

// Stores 16 bits with the low byte first: 300 is 0x012C and becomes 0x2C, 0x01.
void put_word(std::string& record, std::size_t offset, unsigned value) {
    record[offset] = static_cast<char>(value & 0xFF);
    record[offset + 1] = static_cast<char>((value >> 8) & 0xFF);
}

// Reads the number behind the first occurrence of key; strtoull skips the blanks or tabs between.
// A key that isn't there gives 0.
std::uint64_t number_after(const std::string& text, std::string_view key) {
    const std::size_t at = text.find(key);
    if (at == std::string::npos) return 0;
    return std::strtoull(text.c_str() + at + key.size(), nullptr, 10);
}

} // namespace

double ms_between(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

double median(std::vector<double> v) {
    return percentile(std::move(v), 50);
}

// Interpolates between the two nearest values of the sorted copy. For 10, 20, 40, 80 and p = 50
// the rank is 1.5, halfway from 20 to 40, so the result is 30. No values give 0.
double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const double rank = p / 100.0 * static_cast<double>(v.size() - 1);
    const auto low = static_cast<std::size_t>(rank);
    // At p = 100 low is already the last value, and the limit keeps high from running past the
    // end.
    const std::size_t high = std::min(low + 1, v.size() - 1);
    return v[low] + (v[high] - v[low]) * (rank - static_cast<double>(low));
}

Board::Board(const std::string& sample_bbs, const std::string& root) : root_(root) {
    const std::string cmd = sample_bbs + " " + root + " remote";
    if (std::system(cmd.c_str()) != 0) {
        std::fprintf(stderr, "%s failed\n", cmd.c_str());
        std::exit(1);
    }
}

// Changes node 1's file only. add_nodes takes that file as the pattern for its nodes, so a driver
// meant for all of them has to be set before it is called.
void Board::set_driver(std::string_view word) {
    const std::string path = product() + "/TR1.CNF";
    std::vector<std::string> lines = crlf_lines(testing::read_native_file(path));
    lines.at(0) = word;
    testing::write_native_file(path, join_crlf(lines));
}

void Board::set_greeting(std::string_view welcome) {
    testing::write_native_file(product() + "/TRWELC", welcome);
}

// Starts at node 1, so that node too gets a caller of its own, and its TR1.CNF is rewritten to
// point at PCB1. The patterns are read before the loop, since the loop overwrites one of them.
// Records are appended to whatever USERS holds, so a second call would count the callers of the
// first among the sample's own.
void Board::add_nodes(int n) {
    const std::vector<std::string> config =
        crlf_lines(testing::read_native_file(product() + "/TR1.CNF"));
    const std::string sys = testing::read_native_file(root_ + "/PCB/PCBOARD.SYS");
    const std::string dat = testing::read_native_file(root_ + "/PCB/PCBOARD.DAT");
    std::string users = testing::read_native_file(root_ + "/PCB/USERS");
    // The second record of USERS is the pattern for every new caller; only the name is changed.
    const std::string mary = users.substr(kit::UserRecord::SIZE, kit::UserRecord::SIZE);
    // Has to be set before the loop, because node_user counts from it: with 3 sample users, node 1
    // gets record 4 and node 2 record 5.
    sample_users_ = static_cast<unsigned>(users.size() / kit::UserRecord::SIZE);
    for (int node = 1; node <= n; ++node) {
        // Node n's caller comes after the sample's own.
        const unsigned user = node_user(node);
        char name[32];
        std::snprintf(name, sizeof name, "CALLER %03d", node);
        std::string record = mary;
        put_text(record, kit::usr::NAME, name, 25);
        // Appending in node order is what puts each record at the number node_user gave.
        users += record;

        std::vector<std::string> lines = config;
        // at() throws when the pattern has too few lines, so a config of another shape stops the
        // benchmark.
        lines.at(NODE_NUMBER_LINE) = std::to_string(node);
        lines.at(NODE_DIRECTORY_LINE) = "C:\\PCB" + std::to_string(node) + "\\";
        testing::write_native_file(product() + "/TR" + std::to_string(node) + ".CNF",
                                   join_crlf(lines));

        const std::string dir = root_ + "/PCB" + std::to_string(node);
        fs::create_directories(dir);
        std::string caller = sys;
        // Ties the node's PCBOARD.SYS to the record just appended to USERS; the two must name the
        // same caller.
        put_word(caller, kit::sys::USER_NUMBER, user);
        put_text(caller, kit::sys::FIRST_NAME, "CALLER", 15);
        put_text(caller, kit::sys::FULL_NAME, name, 25);
        testing::write_native_file(dir + "/PCBOARD.SYS", caller);
        testing::write_native_file(dir + "/PCBOARD.DAT", dat);
    }
    testing::write_native_file(root_ + "/PCB/USERS", users);
}

// A line holds the visit's time, the launch's time and an exit code, then two processor times. A
// nonzero code counts as a failure and its times are left out, so they don't bend the medians.
// Lines that don't begin with three numbers are passed over, and round_ms is not set here.
Visits read_visits(const std::string& path) {
    Visits v;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        double visit = 0, launch = 0, program = 0, caller = 0;
        int code = 0;
        if (!(fields >> visit >> launch >> code)) continue;
        if (code != 0) {
            ++v.failures;
            continue;
        }
        fields >> program >> caller;
        v.visit_ms.push_back(visit);
        v.launch_ms.push_back(launch);
        v.program_cpu_ms.push_back(program);
        v.caller_cpu_ms.push_back(caller);
    }
    return v;
}

bool caller_log_whole(const std::string& log, std::size_t visits, std::string& why) {
    constexpr std::size_t ENTRY = 64, TEXT = 62;
    const std::string_view launch = "      Opened Door (Fortune Cookie) at ";
    // Checked first, so that each entry cut out below is a full 64 bytes. Two visits must make 128
    // bytes.
    if (log.size() != visits * ENTRY) {
        why = std::to_string(log.size()) + " bytes for " + std::to_string(visits) + " visits";
        return false;
    }
    for (std::size_t at = 0; at < log.size(); at += ENTRY) {
        const std::string_view entry(log.data() + at, ENTRY);
        // The launch text is 38 characters long, so the time stands at 38 to 42, blanks fill 43 to
        // 61, and CR LF closes the entry. Of the time only the colon is checked.
        const std::string_view time = entry.substr(launch.size(), 5);
        const std::string_view rest = entry.substr(launch.size() + 5, TEXT - launch.size() - 5);
        if (!entry.starts_with(launch) || time[2] != ':' ||
            rest.find_first_not_of(' ') != std::string_view::npos || entry.substr(TEXT) != "\r\n") {
            why = "entry " + std::to_string(at / ENTRY) + " is broken";
            return false;
        }
    }
    return true;
}

bool users_whole(const Board& board, const std::string& users, int nodes, std::string& why) {
    // Besides finding lost or doubled records, this keeps the offsets below inside the file.
    if (users.size() !=
        (board.sample_users() + static_cast<std::size_t>(nodes)) * kit::UserRecord::SIZE) {
        why = "USERS has " + std::to_string(users.size()) + " bytes";
        return false;
    }
    for (int node = 1; node <= nodes; ++node) {
        char name[32];
        std::snprintf(name, sizeof name, "CALLER %03d", node);
        // Record numbers count from 1 and offsets from 0: record 5 begins after 4 records. Only
        // the name at the start of the record is compared.
        const std::size_t at = (board.node_user(node) - 1) * std::size_t{kit::UserRecord::SIZE};
        if (users.compare(at, std::strlen(name), name) != 0) {
            why = std::string("the record of ") + name + " is broken";
            return false;
        }
    }
    return true;
}

std::string ansi_screen(std::size_t bytes) {
    static constexpr const char* WORDS[] = {"door",  "caller", "games", "sysop",  "node",
                                            "modem", "baud",   "ANSI",  "upload", "files"};
    static constexpr unsigned char BLOCKS[] = {0xDB, 0xDC, 0xDF, 0xB0, 0xB1, 0xB2, 0xDD, 0xDE};
    // The seed is fixed, so the same size gives the same screen at each call and rounds can be
    // compared. The multiplication wraps at 32 bits by design, and the upper half is used because
    // the low bits of such a generator repeat after short periods.
    std::uint32_t seed = 12345;
    auto next = [&seed](std::uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % n;
    };
    // As a sysop makes a long screen go by without "More:" prompts.
    std::string screen = "$NONSTOP$\r\n";
    screen.reserve(bytes + 200);
    // Only whole lines are added, so the screen ends up a little longer than asked.
    for (int line = 0; screen.size() < bytes; ++line) {
        std::size_t visible = 0;
        if (line % 40 == 0) {
            screen += "@X1F  The Trevanti Gallery  @X07";
            visible += 27;
        }
        while (visible < 70) {
            screen += "\x1b[" + std::to_string(next(2)) + ";" + std::to_string(30 + next(8)) + "m";
            const std::size_t run = 2 + next(10);
            for (std::size_t i = 0; i < run; ++i) screen += static_cast<char>(BLOCKS[next(8)]);
            screen += ' ';
            screen += WORDS[next(10)];
            screen += ' ';
            // The words have 4 to 6 letters and two blanks around them, so 8 is the most they
            // take. Colour sequences move no cursor and aren't counted.
            visible += run + 8;
        }
        screen += "\x1b[0m\r\n";
    }
    return screen;
}

// The program gets the variables in o.env and a PATH, and nothing from this process's own
// environment. The lists are built before the fork, so the child only has to set up descriptors
// and start the program. The parent's copies of stdout_fd and fd3 stay open and remain the
// caller's to close.
Child spawn(const SpawnOptions& o) {
    std::vector<std::string> env_text;
    for (const auto& [k, v] : o.env) {
        std::string entry = k;
        entry.append("=").append(v);
        env_text.push_back(std::move(entry));
    }
    if (!o.env.count("PATH")) env_text.emplace_back("PATH=/usr/bin:/bin");
    std::vector<char*> argv, envp;
    for (const std::string& a : o.argv) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (std::string& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);
    const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);

    Child child;
    // Taken before the fork, so times measured from it include creating the process and loading
    // the program.
    child.started = Clock::now();
    child.pid = ::fork();
    if (child.pid == 0) {
        ::dup2(null, 0);
        ::dup2(o.stdout_fd >= 0 ? o.stdout_fd : null, 1);
        ::dup2(null, 2);
        // dup2 onto the same number does nothing and would leave close-on-exec set, so that flag
        // is cleared by hand. Any other descriptor is copied to 3, and the copy comes without the
        // flag. This has to come before close_range, which closes the original.
        if (o.fd3 == 3)
            ::fcntl(3, F_SETFD, 0);
        else if (o.fd3 >= 0)
            ::dup2(o.fd3, 3);
        ::close_range(o.fd3 >= 0 ? 4 : 3, ~0U, 0);
        // Runs before chdir, so cwd is looked up in whatever namespaces in_child has joined. By
        // now only descriptors 0 to 2, and 3 if handed over, are open.
        if (o.in_child && !o.in_child()) ::_exit(125);
        if (!o.cwd.empty() && ::chdir(o.cwd.c_str()) != 0) ::_exit(126);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(null);
    return child;
}

// wait4 gives the usage of this one child, where getrusage would mix all the children together. A
// signal during the wait only restarts it. A child ended by SIGKILL gives 137.
int reap(pid_t pid, long* peak_kb) {
    int status = 0;
    rusage usage{};
    while (::wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    if (peak_kb) *peak_kb = usage.ru_maxrss;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

void kill_and_reap(pid_t pid) {
    ::kill(pid, SIGKILL);
    reap(pid);
}

// The slave side stays open here, so the terminal lives on when a program closes its own end. The
// thread has to keep reading: once the terminal's buffer is full, a program drawing on it would
// block.
ConsolePty::ConsolePty() {
    char name[128] = {};
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    if (::openpty(&master_, &slave_, name, nullptr, &size) != 0) {
        std::perror("openpty");
        std::exit(1);
    }
    ::fcntl(master_, F_SETFD, FD_CLOEXEC);
    ::fcntl(slave_, F_SETFD, FD_CLOEXEC);
    name_ = name;
    reader_ = std::thread([this] {
        std::vector<char> piece(READ_PIECE);
        while (!stop_.load()) {
            pollfd p{master_, POLLIN, 0};
            // The limit of 50 ms lets the thread look at stop_ again even when nothing is drawn.
            if (::poll(&p, 1, 50) <= 0) continue;
            const ssize_t got = ::read(master_, piece.data(), piece.size());
            if (got > 0) drawn_ += static_cast<std::uint64_t>(got);
            if (got < 0 && errno != EINTR && errno != EAGAIN && errno != EIO) break;
        }
    });
}

ConsolePty::~ConsolePty() {
    // The thread must have ended before the descriptors are closed, or it could read from a closed
    // number or one used anew. The join takes up to about 50 ms.
    stop_ = true;
    reader_.join();
    ::close(master_);
    ::close(slave_);
}

std::string ratio_text(const std::vector<double>& ratios) {
    if (ratios.empty()) return "-";
    const auto [low, high] = std::minmax_element(ratios.begin(), ratios.end());
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2fx (%.2f-%.2f)", median(ratios), *low, *high);
    return buf;
}

// Cuts at the third blank: "0.52 0.58 0.59 1/467 12345" becomes "0.52 0.58 0.59".
std::string load_average() {
    std::string text = testing::read_native_file("/proc/loadavg");
    const std::size_t third = text.find(' ', text.find(' ', text.find(' ') + 1) + 1);
    return third == std::string::npos ? text : text.substr(0, third);
}

CallerPty::CallerPty() {
    char name[128] = {};
    if (::openpty(&master_, &slave_, name, nullptr, nullptr) != 0) {
        std::perror("openpty");
        std::exit(1);
    }
    ::fcntl(master_, F_SETFD, FD_CLOEXEC);
    ::fcntl(slave_, F_SETFD, FD_CLOEXEC);
    // Raw both ways, for cat as for the programs that set it themselves.
    termios t{};
    ::tcgetattr(slave_, &t);
    ::cfmakeraw(&t);
    ::tcsetattr(slave_, TCSANOW, &t);
    name_ = name;
}

CallerPty::~CallerPty() {
    ::close(master_);
    ::close(slave_);
}

void CallerPty::type(std::string_view keys) {
    write_all(master_, keys);
}

// A short write goes on with the rest; a write that fails ends the call without a report.
void write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n <= 0) return;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

// When time runs out, what has arrived so far is returned with complete and ended both false.
// Bytes that came in the same read behind the marker are kept too, so the result can be longer
// than asked.
Received read_until(int fd, std::string_view marker, std::size_t n, int limit_ms) {
    Received r;
    std::vector<char> piece(READ_PIECE);
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(limit_ms);
    std::size_t searched = 0;
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) return r;
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
        const ssize_t got = ::read(fd, piece.data(), piece.size());
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        // On a pseudo-terminal a closed other side shows as a read error and on a pipe as 0 bytes;
        // both count as the end.
        if (got <= 0) {
            r.ended = true;
            r.complete = marker.empty() && n == 0;
            return r;
        }
        const Clock::time_point now = Clock::now();
        if (r.bytes.empty()) r.first = now;
        r.last = now;
        r.bytes.append(piece.data(), static_cast<std::size_t>(got));
        const bool done = !marker.empty() ? r.bytes.find(marker, searched) != std::string::npos
                                          : n > 0 && r.bytes.size() >= n;
        if (done) {
            r.complete = true;
            return r;
        }
        // Steps back by the marker's length, so a marker split over two reads is still found
        // without searching everything again. With 100 bytes in hand and a marker of 4, the next
        // search starts at 96.
        searched = r.bytes.size() > marker.size() ? r.bytes.size() - marker.size() : 0;
    }
}

// Adds up the threads alive at this moment; a process that is already gone gives zeros. For the
// cost of a span, take the difference of two calls.
ProcessCounters counters_of(pid_t pid) {
    ProcessCounters c;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* d = ::opendir(tasks.c_str());
    if (d == nullptr) return c;
    while (const dirent* e = ::readdir(d)) {
        if (e->d_name[0] == '.') continue;
        const std::string task = tasks + "/" + e->d_name;
        // The first number in schedstat is the time spent on a processor, in nanoseconds.
        c.cpu_ns +=
            std::strtoull(testing::read_native_file(task + "/schedstat").c_str(), nullptr, 10);
        const std::string status = testing::read_native_file(task + "/status");
        // The leading newline is needed, as the voluntary key is also the tail of the nonvoluntary
        // one.
        c.switches += number_after(status, "\nvoluntary_ctxt_switches:") +
                      number_after(status, "\nnonvoluntary_ctxt_switches:");
    }
    ::closedir(d);
    return c;
}

} // namespace trevanti::bench
