// What the whole-program benchmarks stand on: a scratch board built from the sample BBS,
// programs started the way a node starts them, the caller's end of a pseudo-terminal read in
// 64 KiB pieces, and the figures the kernel keeps of a running process.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

namespace trevanti::bench {

using Clock = std::chrono::steady_clock;

// The end of the menus' command prompt, and how long any wait for the program may take.
inline constexpr std::string_view COMMAND_PROMPT = "elp \x1b[1;33m? ";
inline constexpr int LIMIT_MS = 60000;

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

    // The sample's own callers, before the nodes' (known once add_nodes ran).
    int sample_users() const { return sample_users_; }

  private:
    std::string root_;
    int sample_users_ = 0;
};

// --- Many nodes at once ------------------------------------------------------------------

// The figures of a run of nodes' door visits.
struct NodeResults {
    std::mutex m;
    std::vector<double> visit_ms;
    int failures = 0;
};

// How the nodes of a board start TREVNTI: the board's root is drive C; in_child(node), when
// set, runs in each node's process first.
struct NodeLaunch {
    std::string trevnti;
    std::string root;
    std::function<bool(int node)> in_child;
    std::string product() const { return root + "/TREV"; }
};

// The environment of a node's TREVNTI: drive C on the board, headless, COM1 as given.
std::map<std::string, std::string> node_env(const std::string& root, const std::string& com,
                                            bool greeting);

// The given node's visits one after another: category 1, then its door 1, on a socket.
void node_visits(const NodeLaunch& launch, int node, int visits, NodeResults& results);
// Nodes 1 to nodes, each on a thread of its own, visits each; the seconds it took.
double all_nodes_visit(const NodeLaunch& launch, int nodes, int visits, NodeResults& results);

// Every entry whole: the launch entry with its time, blanks to 62 characters, CR LF; one a
// visit. Else false, with why.
bool caller_log_whole(const std::string& log, std::size_t visits, std::string& why);
// Every node's caller record in place in USERS, after the sample's first records.
bool users_whole(const std::string& users, int first, int nodes, std::string& why);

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
