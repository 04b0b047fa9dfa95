// One board's nodes on two machines sharing a GlusterFS volume (the recipe of
// docs/multi-machine.md), against the same nodes on this machine's own disk in the same run:
// the split fifty-node caller-log and USERS test ten times (nothing may be lost), then door
// visits of fifty nodes, half on each machine, with the volume's calls per visit by kind, which
// are the round trips over the network a visit costs.
//
//   bench_multi_machine [--quick]
#include "bench/harness.h"
#include "kit/caller/caller_steps.h"
#include "kit/caller/record_io.h"
#include "kit/core/kit.h"
#include "kit/terminal/terminal_steps.h"
#include "platform/clock.h"
#include "platform/environment.h"
#include "platform/posix_file_system.h"
#include "screen/headless_console.h"
#include "tests/support/fifty_nodes.h"
#include "tests/support/gluster_cluster.h"
#include "tests/support/processes.h"
#include "tests/support/temp_dir.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

using namespace trevanti;
using namespace trevanti::bench;

namespace {

constexpr int NODES = 50;
constexpr double VISIT_RATIO_GOAL = 5.0;

struct Settings {
    int loss_runs = 10;
    int visits_per_node = 4;
};

bool all_met = true;

void report(const std::string& what, const std::string& figure, const std::string& goal, bool met) {
    std::printf("  %-52s %18s %14s  %s\n", what.c_str(), figure.c_str(), goal.c_str(),
                goal.empty() ? "" : (met ? "met" : "NOT MET"));
    std::fflush(stdout);
    if (!goal.empty() && !met) all_met = false;
}

std::string format(const char* fmt, double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, fmt, v);
    return buf;
}

// Runs work in a child process that is on machine 0; true when it answered true.
bool on_machine_0(testing::GlusterCluster& cluster, const std::function<bool()>& work) {
    return testing::run_in_processes(1, [&](int) { return cluster.enter(0) && work() ? 0 : 1; });
}

// The fifty-node test of make test, split over the two machines, `runs` times on fresh
// boards: the entries and records it lost, tore or doubled in all.
int losses_over_runs(testing::GlusterCluster& cluster, int runs) {
    int lost = 0;
    for (int run = 0; run < runs; ++run) {
        const std::string board = "split" + std::to_string(run);
        const std::string dir = cluster.mount_path() + "/" + board;
        if (!on_machine_0(cluster, [&] {
                if (::mkdir(dir.c_str(), 0755) != 0) return false;
                testing::write_native_file(dir + "/USERS", testing::fifty_empty_user_records());
                return true;
            }))
            return -1;
        const testing::FiftyNodesResult r = testing::fifty_nodes_log_and_save(
            20,
            [&](int node) -> kit::Kit& {
                if (!cluster.enter(node % 2)) ::_exit(2);
                auto* fs = new platform::PosixFileSystem(platform::DriveMap::parse("C=" + dir));
                auto* clock =
                    new platform::TestClock(platform::LocalTime{2026, 12, 22, 9, 5, 7, 0, 2});
                auto* env = new platform::TestEnvironment;
                auto* console = new screen::HeadlessConsole;
                auto* kit = new kit::Kit(kit::KitPlatform{*fs, *clock, *env, *console});
                kit::connect_terminal(*kit);
                kit::connect_caller(*kit);
                return *kit;
            },
            kit::write_record,
            [&](const std::string& name) {
                std::string path = cluster.brick_path();
                path.append("/").append(board).append("/").append(name);
                return testing::read_native_file(path);
            });
        if (!r.all_exited_0) return -1;
        const int expected = testing::FIFTY_NODES * 20;
        lost += (expected - r.distinct) + (r.whole - r.distinct) + std::max(r.torn, 0) +
                (testing::FIFTY_NODES - r.users_last);
    }
    return lost;
}

struct VisitRun {
    double p50_ms = 0, p90_ms = 0, per_second = 0;
    int visits = 0, failures = 0;
    bool whole = false;
    std::string why;
};

// Fifty nodes' callers at once (bench/node_caller.c), each making its visits to category 1
// and its door 1; in_child(node) runs first in each caller's process. read_back(name) gives
// a file of the board as the server holds it.
VisitRun door_visits(const Board& like, const std::string& root, int visits_per_node,
                     const std::function<bool(int node)>& in_child,
                     const std::function<std::string(const std::string&)>& read_back,
                     const std::string& results) {
    std::vector<Child> callers;
    const Clock::time_point t0 = Clock::now();
    for (int node = 1; node <= NODES; ++node) {
        const std::string n = std::to_string(node);
        SpawnOptions o;
        o.argv = {NODE_CALLER_BIN, results,     std::to_string(visits_per_node),
                  root + "/TREV",  TREVNTI_BIN, "TR" + n + ".CNF",
                  "C:\\PCB" + n};
        o.env = {
            {"DOSDRIVES", "C=" + root}, {"LOCALTTY", "none"}, {"COM1", "fd:3"}, {"TREVNTI", "N"}};
        if (in_child) o.in_child = [&in_child, node] { return in_child(node); };
        callers.push_back(spawn(o));
    }
    int failed = 0;
    for (const Child& c : callers) failed += reap(c.pid) != 0 ? 1 : 0;
    const double seconds = ms_between(t0, Clock::now()) / 1000;
    const Visits v = read_visits(results);
    VisitRun run;
    run.visits = static_cast<int>(v.visit_ms.size());
    run.failures = v.failures + failed;
    run.p50_ms = percentile(v.visit_ms, 50);
    run.p90_ms = percentile(v.visit_ms, 90);
    run.per_second = static_cast<double>(run.visits) / seconds;
    const auto expected =
        static_cast<std::size_t>(NODES) * static_cast<std::size_t>(visits_per_node);
    run.whole = run.failures == 0 && run.visits == static_cast<int>(expected) &&
                caller_log_whole(read_back("PCB/CALLER"), expected, run.why) &&
                users_whole(like, read_back("PCB/USERS"), NODES, run.why);
    return run;
}

void report_visits(const std::string& where, const VisitRun& run) {
    report(where + ": door visits a second", format("%.1f", run.per_second), "", true);
    report(where + ": a door visit, p50 (p90)",
           format("%.0f ms", run.p50_ms) + format(" (%.0f)", run.p90_ms), "", true);
    report(where + ": caller log and USERS whole",
           run.whole ? "yes" : (run.failures ? std::to_string(run.failures) + " failed" : run.why),
           "exactly", run.whole);
}

} // namespace

int main(int argc, char** argv) {
    Settings s;
    for (int i = 1; i < argc; ++i)
        if (std::string(argv[i]) == "--quick") {
            s.loss_runs = 2;
            s.visits_per_node = 1;
        }
    std::printf("Nodes on two machines sharing a GlusterFS volume\n");

    testing::GlusterCluster cluster;
    const std::string why =
        cluster.start(testing::GlusterRecipe::from_guide(SOURCE_DIR "/docs/multi-machine.md"),
                      testing::GlusterMounts::Recipe);
    if (!why.empty()) {
        std::printf("  skipped: GlusterFS cannot run here: %s\n", why.c_str());
        return 0;
    }
    report("setting up the server and both machines", format("%.1f s", cluster.start_seconds()), "",
           true);

    const int lost = losses_over_runs(cluster, s.loss_runs);
    report("split 50-node test, " + std::to_string(s.loss_runs) + " runs: entries and records lost",
           lost < 0 ? "could not run" : std::to_string(lost), "0", lost == 0);

    // The same board on this machine's disk and on the volume.
    testing::TempDir local_dir;
    Board local(SAMPLE_BBS, local_dir.path());
    local.add_nodes(NODES);
    const VisitRun here = door_visits(
        local, local.root(), s.visits_per_node, {},
        [&](const std::string& name) {
            return testing::read_native_file(local.root() + "/" + name);
        },
        local_dir.path() + "/visits-here");
    report_visits("50 nodes, local disk", here);

    // At the volume's root, as the guide has it: C= is the mount point.
    const std::string shared = cluster.mount_path();
    if (!on_machine_0(cluster, [&] {
            Board board(SAMPLE_BBS, shared);
            board.add_nodes(NODES);
            return true;
        })) {
        report("the board on the volume", "could not be made", "made", false);
        return 1;
    }
    cluster.calls_since_last(); // counting starts here
    const VisitRun there = door_visits(
        local, shared, s.visits_per_node, [&](int node) { return cluster.enter(node % 2); },
        [&](const std::string& name) {
            return testing::read_native_file(cluster.brick_path() + "/" + name);
        },
        local_dir.path() + "/visits-there");
    const std::map<std::string, long long> calls = cluster.calls_since_last();
    report_visits("50 nodes split over two machines", there);
    const double ratio = here.p50_ms > 0 ? there.p50_ms / here.p50_ms : 0;
    report("a door visit, split over local disk (p50)", format("%.1fx", ratio),
           format("<= %.0fx", VISIT_RATIO_GOAL), ratio > 0 && ratio <= VISIT_RATIO_GOAL);

    // Where the time goes: the volume's calls per visit, most first.
    std::vector<std::pair<long long, std::string>> by_count;
    long long total = 0;
    for (const auto& [fop, n] : calls) {
        by_count.emplace_back(n, fop);
        total += n;
    }
    std::sort(by_count.rbegin(), by_count.rend());
    const double visits = std::max(1, there.visits);
    report("round trips to the volume per visit",
           format("%.1f", static_cast<double>(total) / visits), "", true);
    for (const auto& [n, fop] : by_count)
        if (n > 0) report("  " + fop, format("%.1f", static_cast<double>(n) / visits), "", true);
    return all_met ? 0 : 1;
}
