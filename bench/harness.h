// What the whole-program benchmarks stand on: a scratch board built from the sample BBS,
// programs started the way a node starts them, the caller's end of a pseudo-terminal read in
// 64 KiB pieces, and the figures the kernel keeps of a running process.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <sys/types.h>

namespace trevanti::bench {

using Clock = std::chrono::steady_clock;

double ms_between(Clock::time_point a, Clock::time_point b);
double median(std::vector<double> v);
double percentile(std::vector<double> v, double p);

// The sample BBS (node 1, a remote caller on COM1) with the changes a benchmark needs.
class Board {
  public:
    Board(const std::string& sample_bbs, const std::string& root);
    const std::string& root() const { return root_; }
    std::string product() const { return root_ + "/TREV"; }
    // The first line of TR1.CNF: "INTERRUPT" or the direct driver's "BIOS".
    void set_driver(std::string_view word);
    void set_greeting(std::string_view welcome);
    // Nodes 2 to n beside node 1: TR<n>.CNF, host directory PCB<n> with its own caller, one
    // USERS record each; all share the caller log and the USERS file.
    void add_nodes(int n);
    // The USERS record number (from 1) of node n's caller, after the sample's own callers.
    unsigned node_user(int node) const { return sample_users_ + static_cast<unsigned>(node); }
    unsigned sample_users() const { return sample_users_; }

  private:
    std::string root_;
    unsigned sample_users_ = 0;
};

// --- Door visits of many nodes -----------------------------------------------------------

// The visits the node callers (bench/node_caller.c) wrote to their result file: each visit's
// time, its launch's time, the processor time of the program and of its caller, and the
// failed ones.
struct Visits {
    std::vector<double> visit_ms, launch_ms, program_cpu_ms, caller_cpu_ms;
    int failures = 0;
    double round_ms = 0; // from the callers' common start to the end of the last
};

Visits read_visits(const std::string& path);

// Every entry whole: the launch entry with its time, blanks to 62 characters, CR LF; one a
// visit. Else false, with why.
bool caller_log_whole(const std::string& log, std::size_t visits, std::string& why);
// Every node's caller record in place in USERS (as read from the board's PCB/USERS).
bool users_whole(const Board& board, const std::string& users, int nodes, std::string& why);

// An ANSI screen of about that size, shown non-stop: colour sequences, CP437 blocks and text
// in CR LF lines, now and then a PCBoard colour code.
std::string ansi_screen(std::size_t bytes);

// A started program.
struct Child {
    pid_t pid = -1;
    Clock::time_point started;
};

struct SpawnOptions {
    std::vector<std::string> argv;
    std::string cwd;
    std::map<std::string, std::string> env;
    int stdout_fd = -1; // else /dev/null
    int fd3 = -1;       // handed over as descriptor 3
    // Run in the child before it starts the program (to join another machine's namespaces);
    // a false answer ends the child with 125.
    std::function<bool()> in_child;
};
Child spawn(const SpawnOptions& o);
// Waits for the child; its exit code (128 + signal when killed) and its peak resident kB.
int reap(pid_t pid, long* peak_kb = nullptr);
void kill_and_reap(pid_t pid);

struct Received {
    std::string bytes;
    Clock::time_point first, last;
    bool complete = false; // the marker or the count came in time
    bool ended = false;    // the other side closed
};
// Reads fd in 64 KiB pieces until marker has arrived (or n bytes, when marker is empty; or
// the end, when both are empty), within limit_ms.
Received read_until(int fd, std::string_view marker, std::size_t n, int limit_ms);
void write_all(int fd, std::string_view bytes);

// The node's console on a pseudo-terminal of 80 by 25 (LOCALTTY names its other side): what
// the program draws there is read away as a terminal would take it, and counted.
class ConsolePty {
  public:
    ConsolePty();
    ~ConsolePty();
    ConsolePty(const ConsolePty&) = delete;
    ConsolePty& operator=(const ConsolePty&) = delete;
    const std::string& name() const { return name_; }
    std::uint64_t bytes_drawn() const { return drawn_.load(); }

  private:
    int master_ = -1;
    int slave_ = -1;
    std::string name_;
    std::atomic<bool> stop_{false};
    std::atomic<std::uint64_t> drawn_{0};
    std::thread reader_;
};

// Ratios of one benchmark's rounds: "1.06x (0.98-1.20)", median and the range.
std::string ratio_text(const std::vector<double>& ratios);
// The load averages of the machine over 1, 5 and 15 minutes.
std::string load_average();

// The caller's end of a pseudo-terminal whose other side is COM1.
class CallerPty {
  public:
    CallerPty();
    ~CallerPty();
    CallerPty(const CallerPty&) = delete;
    CallerPty& operator=(const CallerPty&) = delete;
    const std::string& name() const { return name_; }
    int line_fd() const { return slave_; }
    void type(std::string_view keys);

    int fd() const { return master_; }

  private:
    int master_ = -1;
    int slave_ = -1;
    std::string name_;
};

// What the kernel has counted for a process and all its threads.
struct ProcessCounters {
    std::uint64_t cpu_ns = 0;
    std::uint64_t switches = 0; // voluntary and involuntary context switches: the wake-ups
};
ProcessCounters counters_of(pid_t pid);

} // namespace trevanti::bench
