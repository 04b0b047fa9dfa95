// TREVNTI as a node runs it, measured from outside against the machine's limit in the same
// run: a display file shown non-stop with both drivers against cat, the idle prompt, the
// start-up and the memory of a visit against a small C program (bench/baseline.c) that reads
// the same files and writes the same bytes, and 200 nodes at once sharing one caller log and
// one USERS file. Each line prints TREVNTI's figure, the baseline's, the ratio and the target.
//
//   bench_whole_program [--quick] [--only display|idle|start-up|memory|nodes]
#include "bench/harness.h"
#include "tests/support/temp_dir.h"

#include "kit/core/host_images.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <sys/socket.h>
#include <unistd.h>

using namespace trevanti;
using namespace trevanti::bench;

namespace {

constexpr std::size_t SCREEN_BYTES = 2UL * 1024 * 1024;
constexpr std::size_t SMALL_SCREEN_BYTES = 256UL * 1024;
// The ends of the two prompts a visit first stops at.
constexpr std::string_view ENTER_PROMPT = "continue: ";
constexpr std::string_view COMMAND_PROMPT = "elp \x1b[1;33m? ";
constexpr int LIMIT_MS = 60000;
constexpr int NODES = 200;

struct Settings {
    int throughput_rounds = 5;
    int startup_rounds = 21;
    int idle_seconds = 5;
    int visits_per_node = 4;
};

struct Line {
    std::string what, figure, baseline, ratio, target;
    bool met = false;
};

std::vector<Line> table;

std::string format(const char* fmt, double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, fmt, v);
    return buf;
}

void report(Line line) {
    std::printf("  %-44s %14s %16s %8s %12s  %s\n", line.what.c_str(), line.figure.c_str(),
                line.baseline.c_str(), line.ratio.c_str(), line.target.c_str(),
                line.met ? "met" : "NOT MET");
    std::fflush(stdout);
    table.push_back(std::move(line));
}

std::map<std::string, std::string> node_env(const Board& board, const std::string& com,
                                            bool greeting) {
    std::map<std::string, std::string> env{
        {"DOSDRIVES", "C=" + board.root()}, {"LOCALTTY", "none"}, {"COM1", com}};
    if (!greeting) env["TREVNTI"] = "N";
    return env;
}

// With peak_file, the program runs under trevanti_peak_rss, which writes its peak memory there.
std::vector<std::string> command(const char* program, const std::string& peak_file) {
    if (peak_file.empty()) return {program};
    return {PEAK_RSS_BIN, peak_file, program};
}

long peak_kb_in(const std::string& peak_file) {
    return std::atol(testing::read_host_file(peak_file).c_str());
}

Child start_trevnti(const Board& board, const std::string& com, bool greeting, int node = 1,
                    int fd3 = -1, const std::string& peak_file = "") {
    SpawnOptions o;
    o.argv = command(TREVNTI_BIN, peak_file);
    o.argv.insert(o.argv.end(),
                  {"TR" + std::to_string(node) + ".CNF",
                   node == 1 && fd3 < 0 ? "C:\\PCB" : "C:\\PCB" + std::to_string(node)});
    o.cwd = board.product();
    o.env = node_env(board, com, greeting);
    o.fd3 = fd3;
    return spawn(o);
}

// The files TREVNTI reads up to its first prompt.
std::vector<std::string> files_read(const Board& board, bool greeting) {
    std::vector<std::string> files = {
        board.product() + "/TR1.CNF", board.root() + "/PCB/PCBOARD.SYS",
        board.root() + "/PCB/PCBOARD.DAT", board.root() + "/PCB/USERS",
        board.product() + "/CATEGORY.DAT"};
    if (greeting) files.push_back(board.product() + "/TRWELC");
    return files;
}

Child start_baseline(const Board& board, const std::string& com, const std::string& sent,
                     bool greeting, const std::string& peak_file = "") {
    SpawnOptions o;
    o.argv = command(BASELINE_BIN, peak_file);
    o.argv.push_back(sent);
    for (const std::string& f : files_read(board, greeting)) o.argv.push_back(f);
    o.cwd = board.product();
    o.env = {{"COM1", com}};
    return spawn(o);
}

// TREVNTI on a fresh line up to the prompt that ends with marker, then stopped; started is
// when the process began.
Received run_to_prompt(const Board& board, bool greeting, std::string_view marker,
                       Clock::time_point& started) {
    CallerPty pty;
    const Child trevnti = start_trevnti(board, pty.name(), greeting);
    started = trevnti.started;
    Received r = read_until(pty.fd(), marker, 0, LIMIT_MS);
    kill_and_reap(trevnti.pid);
    return r;
}

// --- Display throughput --------------------------------------------------------------------

void throughput(const Settings& s, std::string_view driver, const char* label) {
    testing::TempDir dir;
    Board board(SAMPLE_BBS, dir.path());
    board.set_driver(driver);
    board.set_greeting(ansi_screen(SCREEN_BYTES));
    const std::string sent = dir.path() + "/sent.bin";
    std::vector<double> ratios, ours, cats;
    for (int round = 0; round < s.throughput_rounds; ++round) {
        Clock::time_point started;
        const Received r = run_to_prompt(board, true, ENTER_PROMPT, started);
        if (!r.complete) {
            std::fprintf(stderr, "TREVNTI showed %zu bytes and stopped\n", r.bytes.size());
            return;
        }
        testing::write_host_file(sent, r.bytes);
        const double mb = static_cast<double>(r.bytes.size()) / 1e6;

        CallerPty cat_pty;
        SpawnOptions o;
        o.argv = {"/bin/cat", sent};
        o.stdout_fd = cat_pty.line_fd();
        const Child cat = spawn(o);
        const Received c = read_until(cat_pty.fd(), "", r.bytes.size(), LIMIT_MS);
        reap(cat.pid);
        const double t_ours = ms_between(r.first, r.last);
        const double t_cat = ms_between(c.first, c.last);
        ours.push_back(mb / (t_ours / 1000));
        cats.push_back(mb / (t_cat / 1000));
        ratios.push_back(t_ours / t_cat);
    }
    const double ratio = median(ratios);
    report({label, format("%.1f MB/s", median(ours)), "cat " + format("%.1f MB/s", median(cats)),
            format("%.2fx", ratio), "<= 1.25x", ratio <= 1.25});
}

// --- Idle at a prompt ----------------------------------------------------------------------

struct Idle {
    double cpu_percent = 0;
    double wakeups = 0;
};

Idle measure_idle(pid_t pid, int seconds) {
    // The prompt has just been written; let the program settle into its wait.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const ProcessCounters a = counters_of(pid);
    const Clock::time_point t0 = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const ProcessCounters b = counters_of(pid);
    const double ns = ms_between(t0, Clock::now()) * 1e6;
    return {100.0 * static_cast<double>(b.cpu_ns - a.cpu_ns) / ns,
            static_cast<double>(b.switches - a.switches) / (ns / 1e9)};
}

void idle(const Settings& s) {
    testing::TempDir dir;
    Board board(SAMPLE_BBS, dir.path());
    CallerPty pty;
    const Child trevnti = start_trevnti(board, pty.name(), false);
    const Received r = read_until(pty.fd(), COMMAND_PROMPT, 0, LIMIT_MS);
    const Idle ours = measure_idle(trevnti.pid, s.idle_seconds);
    kill_and_reap(trevnti.pid);

    const std::string sent = dir.path() + "/sent.bin";
    testing::write_host_file(sent, r.bytes);
    CallerPty base_pty;
    const Child base = start_baseline(board, base_pty.name(), sent, false);
    read_until(base_pty.fd(), "", r.bytes.size(), LIMIT_MS);
    const Idle theirs = measure_idle(base.pid, 2);
    kill_and_reap(base.pid);

    report({"idle at a prompt: processor", format("%.4f%%", ours.cpu_percent),
            format("%.4f%%", theirs.cpu_percent), "-", "< 0.02%", ours.cpu_percent < 0.02});
    report({"idle at a prompt: wake-ups a second", format("%.1f", ours.wakeups),
            format("%.1f", theirs.wakeups), "-", "<= 2", ours.wakeups <= 2});
}

// --- Start-up ------------------------------------------------------------------------------

void startup(const Settings& s, bool greeting) {
    testing::TempDir dir;
    Board board(SAMPLE_BBS, dir.path());
    const std::string_view marker = greeting ? ENTER_PROMPT : COMMAND_PROMPT;
    const std::string sent = dir.path() + "/sent.bin";
    std::vector<double> ours, theirs, ratios;
    for (int round = 0; round < s.startup_rounds; ++round) {
        Clock::time_point started;
        const Received r = run_to_prompt(board, greeting, marker, started);
        testing::write_host_file(sent, r.bytes);

        CallerPty base_pty;
        const Child base = start_baseline(board, base_pty.name(), sent, greeting);
        const Received b = read_until(base_pty.fd(), "", r.bytes.size(), LIMIT_MS);
        kill_and_reap(base.pid);
        const double t_ours = ms_between(started, r.last);
        const double t_base = ms_between(base.started, b.last);
        ours.push_back(t_ours);
        theirs.push_back(t_base);
        ratios.push_back(t_ours / t_base);
    }
    const double ratio = median(ratios);
    report({greeting ? "start-up to the first prompt, greeting" : "start-up to the first prompt",
            format("%.2f ms", median(ours)), format("%.2f ms", median(theirs)),
            format("%.2fx", ratio), "<= 1.5x", ratio <= 1.5});
}

// --- Memory of a visit ---------------------------------------------------------------------

// A whole visit: the greeting screens, category 1, its door 1.
long visit_peak_kb(std::size_t screen_bytes, long* baseline_kb) {
    testing::TempDir dir;
    Board board(SAMPLE_BBS, dir.path());
    board.set_greeting(ansi_screen(screen_bytes));
    const std::string peak_file = dir.path() + "/peak";
    CallerPty pty;
    const Child trevnti = start_trevnti(board, pty.name(), true, 1, -1, peak_file);
    const Received welcome = read_until(pty.fd(), ENTER_PROMPT, 0, LIMIT_MS);
    pty.type("\r");
    read_until(pty.fd(), ENTER_PROMPT, 0, LIMIT_MS);
    pty.type("\r");
    read_until(pty.fd(), COMMAND_PROMPT, 0, LIMIT_MS);
    pty.type("1\r");
    read_until(pty.fd(), COMMAND_PROMPT, 0, LIMIT_MS);
    pty.type("1\r");
    const int code = reap(trevnti.pid);
    if (code != 0) std::fprintf(stderr, "the visit ended with %d\n", code);
    const long peak = peak_kb_in(peak_file);

    if (baseline_kb) {
        const std::string sent = dir.path() + "/sent.bin";
        testing::write_host_file(sent, welcome.bytes);
        CallerPty base_pty;
        const Child base = start_baseline(board, base_pty.name(), sent, true, peak_file);
        read_until(base_pty.fd(), "", welcome.bytes.size(), LIMIT_MS);
        base_pty.type("\r");
        reap(base.pid);
        *baseline_kb = peak_kb_in(peak_file);
    }
    return peak;
}

void memory() {
    // The peak moves by a few hundred kB from one visit to the next (where the kernel's and
    // the C library's pages fall): the median of three visits each.
    std::vector<double> big, small, base;
    for (int round = 0; round < 3; ++round) {
        long base_kb = 0;
        big.push_back(static_cast<double>(visit_peak_kb(SCREEN_BYTES, &base_kb)));
        base.push_back(static_cast<double>(base_kb));
        small.push_back(static_cast<double>(visit_peak_kb(SMALL_SCREEN_BYTES, nullptr)));
    }
    const double ours = median(big);
    const double theirs = median(base);
    report({"peak resident memory of a visit", format("%.2f MB", ours / 1024),
            format("%.2f MB", theirs / 1024), format("%.2fx", ours / theirs), "< 4 MB",
            ours < 4 * 1024});
    // The screen grows by 1.75 MiB; memory that followed the file would show it whole.
    const double growth = ours - median(small);
    report({"  growth from a 256 KiB to a 2 MiB screen", format("%+.0f kB", growth), "-", "-",
            "< 256 kB", growth < 256});
}

// --- 200 nodes at once ---------------------------------------------------------------------

struct NodeResults {
    std::mutex m;
    std::vector<double> visit_ms;
    int failures = 0;
};

void node_visits(const Board& board, int node, int visits, NodeResults& results) {
    for (int v = 0; v < visits; ++v) {
        int ends[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
            std::lock_guard lock(results.m);
            ++results.failures;
            return;
        }
        const Child trevnti = start_trevnti(board, "fd:3", false, node, ends[1]);
        ::close(ends[1]);
        // Category 1, then its door 1.
        Received prompt = read_until(ends[0], COMMAND_PROMPT, 0, LIMIT_MS);
        if (prompt.complete) write_all(ends[0], "1\r");
        if (prompt.complete) prompt = read_until(ends[0], COMMAND_PROMPT, 0, LIMIT_MS);
        if (prompt.complete) write_all(ends[0], "1\r");
        read_until(ends[0], "", 0, LIMIT_MS);
        const int code = reap(trevnti.pid);
        const double ms = ms_between(trevnti.started, Clock::now());
        ::close(ends[0]);
        std::lock_guard lock(results.m);
        if (!prompt.complete || code != 0)
            ++results.failures;
        else
            results.visit_ms.push_back(ms);
    }
}

// Every entry whole: the launch entry with its time, blanks to 62 characters, CR LF; one a
// visit.
bool caller_log_whole(const std::string& log, std::size_t visits, std::string& why) {
    constexpr std::size_t ENTRY = 64, TEXT = 62;
    const std::string_view launch = "      Opened Door (Fortune Cookie) at ";
    if (log.size() != visits * ENTRY) {
        why = std::to_string(log.size()) + " bytes for " + std::to_string(visits) + " visits";
        return false;
    }
    for (std::size_t at = 0; at < log.size(); at += ENTRY) {
        const std::string_view entry(log.data() + at, ENTRY);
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

bool users_whole(const std::string& users, int nodes, std::string& why) {
    if (users.size() != static_cast<std::size_t>(3 + nodes) * kit::UserRecord::size) {
        why = "USERS has " + std::to_string(users.size()) + " bytes";
        return false;
    }
    for (int node = 1; node <= nodes; ++node) {
        char name[32];
        std::snprintf(name, sizeof name, "CALLER %03d", node);
        const std::size_t at = static_cast<std::size_t>(2 + node) * kit::UserRecord::size;
        if (users.compare(at, std::strlen(name), name) != 0) {
            why = std::string("the record of ") + name + " is broken";
            return false;
        }
    }
    return true;
}

void many_nodes(const Settings& s) {
    testing::TempDir dir;
    Board board(SAMPLE_BBS, dir.path());
    board.add_nodes(NODES);
    NodeResults results;
    std::vector<std::thread> nodes;
    const Clock::time_point t0 = Clock::now();
    for (int node = 1; node <= NODES; ++node)
        nodes.emplace_back([&, node] { node_visits(board, node, s.visits_per_node, results); });
    for (std::thread& t : nodes) t.join();
    const double seconds = ms_between(t0, Clock::now()) / 1000;
    const std::size_t visits = results.visit_ms.size();

    std::string why;
    const bool log_ok = caller_log_whole(
        testing::read_host_file(board.root() + "/PCB/CALLER"),
        static_cast<std::size_t>(NODES) * static_cast<std::size_t>(s.visits_per_node), why);
    const bool users_ok =
        users_whole(testing::read_host_file(board.root() + "/PCB/USERS"), NODES, why);
    const bool all = results.failures == 0 && log_ok && users_ok;
    report({"200 nodes: door visits a second",
            format("%.0f", static_cast<double>(visits) / seconds), "-", "-", "-",
            results.failures == 0});
    report({"200 nodes: a door visit, p50", format("%.1f ms", percentile(results.visit_ms, 50)),
            "-", "-", "-", true});
    report({"200 nodes: a door visit, p99", format("%.1f ms", percentile(results.visit_ms, 99)),
            "-", "-", "-", true});
    report({"200 nodes: caller log and USERS whole",
            all ? "yes" : (results.failures ? std::to_string(results.failures) + " failed" : why),
            "-", "-", "exactly", all});
}

} // namespace

int main(int argc, char** argv) {
    Settings s;
    std::string only; // one group: display, idle, start-up, memory, nodes
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--quick") {
            s.throughput_rounds = 2;
            s.startup_rounds = 5;
            s.idle_seconds = 2;
            s.visits_per_node = 1;
        } else if (arg == "--only" && i + 1 < argc) {
            only = argv[++i];
        }
    }
    auto runs = [&only](std::string_view group) { return only.empty() || only == group; };
    std::printf("Whole-program benchmarks (median of per-round ratios)\n");
    std::printf("  %-44s %14s %16s %8s %12s\n", "what", "TREVNTI", "baseline", "ratio", "target");
    if (runs("display")) {
        throughput(s, "INTERRUPT", "2 MiB ANSI screen non-stop, interrupt driver");
        throughput(s, "BIOS", "2 MiB ANSI screen non-stop, direct driver");
    }
    if (runs("idle")) idle(s);
    if (runs("start-up")) {
        startup(s, false);
        startup(s, true);
    }
    if (runs("memory")) memory();
    if (runs("nodes")) many_nodes(s);
    int missed = 0;
    for (const Line& l : table) missed += l.met ? 0 : 1;
    std::printf("%d of %zu lines meet their target\n", static_cast<int>(table.size()) - missed,
                table.size());
    return 0;
}
