// TREVNTI as a node runs it, measured from outside against the machine's limit in the same
// run: a display file shown non-stop with both drivers, headless and with the node's console
// on a pseudo-terminal, against cat; the idle prompt, the start-up and the memory of a visit
// against a small C program (bench/baseline.c) that reads the same files and writes the same
// bytes; door visits of one node alone and of 200 nodes at once (each node's caller a process
// of its own, bench/node_caller.c), sharing one caller log and one USERS file, against a small
// C program doing the same visit with the same files, locks and flushes
// (bench/visit_baseline.c). TREVNTI and its baseline run in alternate rounds; each line
// prints TREVNTI's figure, the baseline's, the median of the per-round ratios with their
// range, and the target.
//
//   bench_whole_program [--quick] [--only display|idle|start-up|memory|launch|nodes]
//                       [--trevnti PATH]
#include "bench/harness.h"
#include "tests/support/temp_dir.h"

#include "kit/core/host_images.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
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
    int throughput_rounds = 11;
    int startup_rounds = 21;
    int idle_seconds = 5;
    int launch_rounds = 21;
    int node_rounds = 11;
    int visits_per_node = 2;
};

// The program measured: this build's, or another build's given by --trevnti.
std::string trevnti_bin = TREVNTI_BIN;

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

// With console, the node's console is that pseudo-terminal, as a sysop's own terminal.
std::map<std::string, std::string> node_env(const Board& board, const std::string& com,
                                            bool greeting, const ConsolePty* console = nullptr) {
    std::map<std::string, std::string> env{
        {"DOSDRIVES", "C=" + board.root()}, {"LOCALTTY", "none"}, {"COM1", com}};
    if (console) {
        env["LOCALTTY"] = console->name();
        env["TERM"] = "xterm";
        env["OVCRT"] = "1";
    }
    if (!greeting) env["TREVNTI"] = "N";
    return env;
}

// With peak_file, the program runs under trevanti_peak_rss, which writes its peak memory there.
std::vector<std::string> command(const std::string& program, const std::string& peak_file) {
    if (peak_file.empty()) return {program};
    return {PEAK_RSS_BIN, peak_file, program};
}

long peak_kb_in(const std::string& peak_file) {
    return std::atol(testing::read_native_file(peak_file).c_str());
}

Child start_trevnti(const Board& board, const std::string& com, bool greeting, int node = 1,
                    int fd3 = -1, const std::string& peak_file = "",
                    const ConsolePty* console = nullptr) {
    SpawnOptions o;
    o.argv = command(trevnti_bin, peak_file);
    o.argv.insert(o.argv.end(),
                  {"TR" + std::to_string(node) + ".CNF",
                   node == 1 && fd3 < 0 ? "C:\\PCB" : "C:\\PCB" + std::to_string(node)});
    o.cwd = board.product();
    o.env = node_env(board, com, greeting, console);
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
                       Clock::time_point& started, const ConsolePty* console = nullptr) {
    CallerPty pty;
    const Child trevnti = start_trevnti(board, pty.name(), greeting, 1, -1, "", console);
    started = trevnti.started;
    Received r = read_until(pty.fd(), marker, 0, LIMIT_MS);
    kill_and_reap(trevnti.pid);
    return r;
}

// --- Display throughput --------------------------------------------------------------------

void throughput(const Settings& s, std::string_view driver, const char* label, bool attended) {
    testing::TempDir dir;
    Board board(SAMPLE_BBS, dir.path());
    board.set_driver(driver);
    board.set_greeting(ansi_screen(SCREEN_BYTES));
    const std::string sent = dir.path() + "/sent.bin";
    std::vector<double> ratios, ours, cats;
    double drawn = 0;
    for (int round = 0; round < s.throughput_rounds; ++round) {
        Clock::time_point started;
        std::optional<ConsolePty> console;
        if (attended) console.emplace();
        const Received r =
            run_to_prompt(board, true, ENTER_PROMPT, started, console ? &*console : nullptr);
        if (console) drawn += static_cast<double>(console->bytes_drawn());
        if (!r.complete) {
            std::fprintf(stderr, "TREVNTI showed %zu bytes and stopped\n", r.bytes.size());
            return;
        }
        testing::write_native_file(sent, r.bytes);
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
    const double target = attended ? 1.5 : 1.25;
    report({label, format("%.1f MB/s", median(ours)), "cat " + format("%.1f MB/s", median(cats)),
            ratio_text(ratios), format("<= %.2fx", target), median(ratios) <= target});
    if (attended)
        report({"  drawn on the console a round",
                format("%.2f MB", drawn / 1e6 / s.throughput_rounds), "-", "-", "-", true});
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

void idle(const Settings& s, bool attended) {
    testing::TempDir dir;
    Board board(SAMPLE_BBS, dir.path());
    CallerPty pty;
    std::optional<ConsolePty> console;
    if (attended) console.emplace();
    const Child trevnti =
        start_trevnti(board, pty.name(), false, 1, -1, "", console ? &*console : nullptr);
    const Received r = read_until(pty.fd(), COMMAND_PROMPT, 0, LIMIT_MS);
    const Idle ours = measure_idle(trevnti.pid, s.idle_seconds);
    kill_and_reap(trevnti.pid);

    const std::string sent = dir.path() + "/sent.bin";
    testing::write_native_file(sent, r.bytes);
    CallerPty base_pty;
    const Child base = start_baseline(board, base_pty.name(), sent, false);
    read_until(base_pty.fd(), "", r.bytes.size(), LIMIT_MS);
    const Idle theirs = measure_idle(base.pid, 2);
    kill_and_reap(base.pid);

    const std::string what = attended ? "idle at a prompt, console: " : "idle at a prompt: ";
    report({what + "processor", format("%.4f%%", ours.cpu_percent),
            format("%.4f%%", theirs.cpu_percent), "-", "< 0.02%", ours.cpu_percent < 0.02});
    report({what + "wake-ups a second", format("%.1f", ours.wakeups),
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
        testing::write_native_file(sent, r.bytes);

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
    report({greeting ? "start-up to the first prompt, greeting" : "start-up to the first prompt",
            format("%.2f ms", median(ours)), format("%.2f ms", median(theirs)), ratio_text(ratios),
            "<= 1.5x", median(ratios) <= 1.5});
}

// --- Memory of a visit ---------------------------------------------------------------------

// A whole visit: the greeting screens, category 1, its door 1.
long visit_peak_kb(std::size_t screen_bytes, long* baseline_kb, bool attended = false) {
    testing::TempDir dir;
    Board board(SAMPLE_BBS, dir.path());
    board.set_greeting(ansi_screen(screen_bytes));
    const std::string peak_file = dir.path() + "/peak";
    CallerPty pty;
    std::optional<ConsolePty> console;
    if (attended) console.emplace();
    const Child trevnti =
        start_trevnti(board, pty.name(), true, 1, -1, peak_file, console ? &*console : nullptr);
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
        testing::write_native_file(sent, welcome.bytes);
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
    std::vector<double> big, small, base, attended;
    for (int round = 0; round < 3; ++round) {
        long base_kb = 0;
        big.push_back(static_cast<double>(visit_peak_kb(SCREEN_BYTES, &base_kb)));
        base.push_back(static_cast<double>(base_kb));
        small.push_back(static_cast<double>(visit_peak_kb(SMALL_SCREEN_BYTES, nullptr)));
        attended.push_back(static_cast<double>(visit_peak_kb(SCREEN_BYTES, nullptr, true)));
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
    const double with_console = median(attended);
    report({"peak resident memory of a visit, console", format("%.2f MB", with_console / 1024),
            format("%.2f MB", theirs / 1024), format("%.2fx", with_console / theirs), "< 4 MB",
            with_console < 4 * 1024});
}

// --- Door visits: one node alone, 200 nodes at once -----------------------------------------

std::string node_dir(const Board& board, int node) {
    return board.root() + "/PCB" + std::to_string(node);
}

// What a node's visit runs: TREVNTI, or the baseline with that node's files and the bytes
// TREVNTI sent in its recorded visit.
struct VisitProgram {
    bool baseline = false;
    std::string sent_prefix; // the recorded bytes
    std::string drop_dir;    // where the door's drop file goes
};

std::vector<std::string> visit_command(const Board& board, int node, const VisitProgram& p) {
    const std::string n = std::to_string(node);
    if (!p.baseline) return {trevnti_bin, "TR" + n + ".CNF", "C:\\PCB" + n};
    const std::string host = node_dir(board, node);
    return {VISIT_BASELINE_BIN,
            p.sent_prefix,
            board.product() + "/TR" + n + ".CNF",
            host + "/PCBOARD.SYS",
            host + "/PCBOARD.DAT",
            board.root() + "/PCB/USERS",
            std::to_string(board.node_user(node)),
            board.product() + "/CATEGORY.DAT",
            board.product() + "/TR1.dat",
            board.root() + "/PCB/CALLER",
            p.drop_dir + "/dorinfo" + n + ".def",
            host + "/RUNDOOR.BAT"};
}

// Starts node n's caller, a process of its own, for that many visits; it begins when the
// other end of go is closed.
Child start_caller(const Board& board, int node, int visits, const VisitProgram& p,
                   const std::string& results, int go) {
    SpawnOptions o;
    o.fd3 = go;
    o.argv = {NODE_CALLER_BIN, results, std::to_string(visits), board.product()};
    for (std::string& a : visit_command(board, node, p)) o.argv.push_back(std::move(a));
    o.env = node_env(board, "fd:3", false);
    return spawn(o);
}

// TREVNTI's visit on node 1, once, for the bytes it sends and where its drop file goes.
VisitProgram record_visit(const Board& board, const std::string& dir) {
    VisitProgram p{true, dir + "/sent", ""};
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) std::exit(1);
    const Child trevnti = start_trevnti(board, "fd:3", false, 1, ends[1]);
    ::close(ends[1]);
    const Received first = read_until(ends[0], COMMAND_PROMPT, 0, LIMIT_MS);
    write_all(ends[0], "1\r");
    const Received second = read_until(ends[0], COMMAND_PROMPT, 0, LIMIT_MS);
    write_all(ends[0], "1\r");
    const Received last = read_until(ends[0], "", 0, LIMIT_MS);
    const int code = reap(trevnti.pid);
    ::close(ends[0]);
    if (!first.complete || !second.complete || code != 0) {
        std::fprintf(stderr, "TREVNTI's recorded visit failed (exit %d): %s\n%s\n", code,
                     (first.bytes + second.bytes + last.bytes).c_str(),
                     testing::read_native_file(board.product() + "/$door.err").c_str());
        std::exit(1);
    }
    testing::write_native_file(p.sent_prefix + ".1", first.bytes);
    testing::write_native_file(p.sent_prefix + ".2", second.bytes);
    testing::write_native_file(p.sent_prefix + ".3", last.bytes);
    for (const auto& e : std::filesystem::recursive_directory_iterator(board.root()))
        if (e.path().filename() == "dorinfo1.def") p.drop_dir = e.path().parent_path().string();
    if (p.drop_dir.empty()) {
        std::fprintf(stderr, "TREVNTI's visit left no dorinfo1.def\n");
        std::exit(1);
    }
    return p;
}

// One round: every node's caller started at once, each making its visits.
Visits visit_round(const Board& board, int nodes, int visits, const VisitProgram& p,
                   const std::string& results) {
    std::filesystem::remove(results);
    // Every caller is started, then all begin at once: no visit is timed while the benchmark
    // is still starting the later nodes' callers.
    int go[2];
    if (::pipe2(go, O_CLOEXEC) != 0) std::exit(1);
    std::vector<Child> callers;
    for (int node = 1; node <= nodes; ++node)
        callers.push_back(start_caller(board, node, visits, p, results, go[0]));
    ::close(go[0]);
    const Clock::time_point began = Clock::now();
    ::close(go[1]);
    int failed = 0;
    for (const Child& c : callers) failed += reap(c.pid) != 0 ? 1 : 0;
    const double round_ms = ms_between(began, Clock::now());
    Visits v = read_visits(results);
    v.round_ms = round_ms;
    v.failures += failed;
    const std::size_t expected = static_cast<std::size_t>(nodes) * static_cast<std::size_t>(visits);
    if (v.visit_ms.size() + static_cast<std::size_t>(v.failures) < expected)
        v.failures += static_cast<int>(expected - v.visit_ms.size());
    return v;
}

void one_node(const Settings& s) {
    testing::TempDir dir;
    Board board(SAMPLE_BBS, dir.path());
    board.add_nodes(1);
    const VisitProgram baseline = record_visit(board, dir.path());
    const std::string results = dir.path() + "/visits";
    std::vector<double> ours, theirs, ratios, visit_ratios;
    int failures = 0;
    for (int round = 0; round < s.launch_rounds; ++round) {
        const Visits t = visit_round(board, 1, 1, VisitProgram{}, results);
        const Visits b = visit_round(board, 1, 1, baseline, results);
        failures += t.failures + b.failures;
        if (t.launch_ms.empty() || b.launch_ms.empty()) continue;
        ours.push_back(t.launch_ms[0]);
        theirs.push_back(b.launch_ms[0]);
        ratios.push_back(t.launch_ms[0] / b.launch_ms[0]);
        visit_ratios.push_back(t.visit_ms[0] / b.visit_ms[0]);
    }
    report({"one launch (last key to exit)", format("%.2f ms", median(ours)),
            format("%.2f ms", median(theirs)), ratio_text(ratios), "<= 1.5x",
            failures == 0 && median(ratios) <= 1.5});
    report({"  its whole door visit", "-", "-", ratio_text(visit_ratios), "-", failures == 0});
}

void many_nodes(const Settings& s) {
    testing::TempDir dir;
    Board board(SAMPLE_BBS, dir.path());
    board.add_nodes(NODES);
    const VisitProgram baseline = record_visit(board, dir.path());
    const std::string results = dir.path() + "/visits";
    const std::string log = board.root() + "/PCB/CALLER";
    const std::size_t visits = static_cast<std::size_t>(NODES) * s.visits_per_node;
    std::vector<double> p50, p99, base_p50, base_p99, ratios, rates;
    std::vector<double> cpu, base_cpu, cpu_ratios, callers_cpu, base_callers_cpu;
    int failures = 0;
    std::string why;
    bool log_ok = true;
    for (int round = 0; round < s.node_rounds; ++round) {
        // The log of a round holds that round's launches alone.
        testing::write_native_file(log, "");
        const Visits t = visit_round(board, NODES, s.visits_per_node, VisitProgram{}, results);
        rates.push_back(static_cast<double>(t.visit_ms.size()) / (t.round_ms / 1000));
        if (log_ok) log_ok = caller_log_whole(testing::read_native_file(log), visits, why);
        const Visits b = visit_round(board, NODES, s.visits_per_node, baseline, results);
        failures += t.failures + b.failures;
        if (t.visit_ms.empty() || b.visit_ms.empty()) continue;
        p50.push_back(percentile(t.visit_ms, 50));
        p99.push_back(percentile(t.visit_ms, 99));
        base_p50.push_back(percentile(b.visit_ms, 50));
        base_p99.push_back(percentile(b.visit_ms, 99));
        ratios.push_back(p50.back() / base_p50.back());
        cpu.push_back(median(t.program_cpu_ms));
        base_cpu.push_back(median(b.program_cpu_ms));
        cpu_ratios.push_back(cpu.back() / base_cpu.back());
        callers_cpu.push_back(median(t.caller_cpu_ms));
        base_callers_cpu.push_back(median(b.caller_cpu_ms));
    }
    const bool users_ok =
        users_whole(board, testing::read_native_file(board.root() + "/PCB/USERS"), NODES, why);
    const bool all = failures == 0 && log_ok && users_ok;
    report({"200 nodes: door visits a second", format("%.0f", median(rates)), "-", "-", "-",
            failures == 0});
    report({"200 nodes: a door visit, p50", format("%.1f ms", median(p50)),
            format("%.1f ms", median(base_p50)), ratio_text(ratios), "<= 1.5x",
            median(ratios) <= 1.5});
    report({"200 nodes: a door visit, p99", format("%.1f ms", median(p99)),
            format("%.1f ms", median(base_p99)), "-", "-", true});
    // What the visits wait for: the processors all nodes share, and what the benchmark's own
    // callers take of them.
    report({"  processor time of a visit, median", format("%.2f ms", median(cpu)),
            format("%.2f ms", median(base_cpu)), ratio_text(cpu_ratios), "-", true});
    report({"  the caller's own processor time a visit", format("%.2f ms", median(callers_cpu)),
            format("%.2f ms", median(base_callers_cpu)), "-", "-", true});
    report({"200 nodes: caller log and USERS whole",
            all ? "yes" : (failures ? std::to_string(failures) + " failed" : why), "-", "-",
            "exactly", all});
}

} // namespace

int main(int argc, char** argv) {
    std::signal(SIGPIPE, SIG_IGN); // a node that ended early is counted, not fatal
    Settings s;
    std::string only; // one group: display, idle, start-up, memory, nodes
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--quick") {
            s.throughput_rounds = 3;
            s.startup_rounds = 5;
            s.idle_seconds = 2;
            s.launch_rounds = 5;
            s.node_rounds = 3;
            s.visits_per_node = 1;
        } else if (arg == "--only" && i + 1 < argc) {
            only = argv[++i];
        } else if (arg == "--trevnti" && i + 1 < argc) {
            trevnti_bin = argv[++i];
        }
    }
    auto runs = [&only](std::string_view group) { return only.empty() || only == group; };
    std::printf("Whole-program benchmarks of %s (median of per-round ratios, with their range)\n",
                trevnti_bin.c_str());
    std::printf("  load average at the start: %s\n", load_average().c_str());
    std::printf("  %-44s %14s %16s %8s %12s\n", "what", "TREVNTI", "baseline", "ratio", "target");
    if (runs("display")) {
        throughput(s, "INTERRUPT", "2 MiB ANSI screen non-stop, interrupt driver", false);
        throughput(s, "BIOS", "2 MiB ANSI screen non-stop, direct driver", false);
        throughput(s, "INTERRUPT", "the same with the console, interrupt driver", true);
        throughput(s, "BIOS", "the same with the console, direct driver", true);
    }
    if (runs("idle")) {
        idle(s, false);
        idle(s, true);
    }
    if (runs("start-up")) {
        startup(s, false);
        startup(s, true);
    }
    if (runs("memory")) memory();
    if (runs("launch")) one_node(s);
    if (runs("nodes")) many_nodes(s);
    std::printf("  load average at the end: %s\n", load_average().c_str());
    int missed = 0;
    for (const Line& l : table) missed += l.met ? 0 : 1;
    std::printf("%d of %zu lines meet their target\n", static_cast<int>(table.size()) - missed,
                table.size());
    return 0;
}
