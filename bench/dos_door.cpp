// A DOS door under trdos against DOSBox alone, side by side in interleaved rounds: start-up to
// the door's first byte at the caller against DOSBox's own start-up to its prompt (and out),
// and the processor time of a door waiting in the FOSSIL receive against DOSBox idling at its
// prompt. Ratios with min/median/max.
//
//   bench_dos_door [ROUNDS]
#include "bench/harness.h"
#include "tests/support/temp_dir.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace fs = std::filesystem;
using namespace trevanti::bench;

namespace {

constexpr int DEFAULT_ROUNDS = 11;
constexpr auto SETTLE = std::chrono::milliseconds(1500);
constexpr auto IDLE_SPAN = std::chrono::milliseconds(3000);

// Starts a program with this process's environment plus extra_env, in dir, and with its standard
// descriptors on /dev/null, so nothing it prints disturbs the report. Other descriptors stay as
// they are: one without close-on-exec keeps its number in the new program. The first argument is
// looked up along PATH. The child ends with 126 when dir can't be entered and with 127 when the
// program can't be started.
pid_t spawn(const std::vector<std::string>& args, const std::vector<std::string>& extra_env,
            const std::string& dir, int keep_fd = -1) {
    std::vector<std::string> env_text;
    for (char** e = environ; *e; ++e) env_text.emplace_back(*e);
    env_text.insert(env_text.end(), extra_env.begin(), extra_env.end());
    const pid_t pid = fork();
    if (pid == 0) {
        if (::chdir(dir.c_str()) != 0) _exit(126);
        const int quiet = ::open("/dev/null", O_RDWR);
        ::dup2(quiet, 0);
        ::dup2(quiet, 1);
        ::dup2(quiet, 2);
        (void)keep_fd;
        // The copies are never freed, because execvpe replaces the whole memory of the child and a
        // failure ends it at once.
        std::vector<char*> argv, envp;
        for (const auto& a : args) argv.push_back(::strdup(a.c_str()));
        argv.push_back(nullptr);
        for (auto& e : env_text) envp.push_back(e.data());
        envp.push_back(nullptr);
        ::execvpe(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    return pid;
}

// Processor seconds of a process and of its children still running.
double cpu_seconds(pid_t pid) {
    double total = 0;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), {});
    // The program's name stands in parentheses and may itself hold blanks or parentheses, so
    // counting starts after the last one. Two characters on is the state, which is field 3, and
    // hence the loop starts at 3.
    const auto close = text.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream fields(text.substr(close + 2));
    std::string f;
    long utime = 0, stime = 0;
    for (int i = 3; fields >> f; ++i) {
        if (i == 14) utime = std::stol(f);
        if (i == 15) {
            stime = std::stol(f);
            break;
        }
    }
    // The kernel counts in clock ticks: at 100 ticks a second, 250 of user time and 50 of system
    // time make 3 seconds.
    total = static_cast<double>(utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
    // Each child is asked in the same way, so grandchildren count too. A process that has gone
    // meanwhile adds 0.
    std::ifstream children("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) +
                           "/children");
    pid_t child;
    while (children >> child) total += cpu_seconds(child);
    return total;
}

// Asks the process to stop and waits until it has, so that it is reaped and takes no processor
// time from the next measurement.
void end(pid_t pid) {
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
}

struct Setup {
    std::string trdos, doors, conf;
    // The one directory serves as working directory, HOME and drive C, and it has to outlive the
    // programs started in it.
    trevanti::testing::TempDir dir;
};

// DOSBox alone: to its prompt and out again.
double dosbox_startup(const Setup& s) {
    const auto start = Clock::now();
    const pid_t pid = spawn(
        {"dosbox", "-conf", s.conf, "-c", "exit"},
        {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy", "HOME=" + s.dir.path()}, s.dir.path());
    ::waitpid(pid, nullptr, 0);
    return ms_between(start, Clock::now());
}

// trdos with the FOSSIL door, to the door's first byte at the caller; the door is left
// waiting for a key for idle_for, and its processor time over that span is in idle_cpu.
double door_startup(const Setup& s, std::chrono::milliseconds idle_for, double* idle_cpu) {
    // The socket pair stands for the caller's line: sv[1] goes to the door, and sv[0] stays here
    // as the caller. It is made without close-on-exec, so the number put in TRCTTY is still open
    // in trdos.
    int sv[2];
    ::socketpair(AF_UNIX, SOCK_STREAM, 0, sv);
    const auto start = Clock::now();
    const pid_t pid = spawn({s.trdos, s.dir.path() + "/FOSSDOOR.COM"},
                            {"DOSDRIVES=C=" + s.dir.path(), "TRCTTY=fd:" + std::to_string(sv[1]),
                             "TMPDIR=" + s.dir.path()},
                            s.dir.path(), sv[1]);
    ::close(sv[1]);
    // The wait ends at the first byte, or after 30 seconds at the latest. The byte is left unread,
    // as only its arrival is of interest.
    pollfd p{sv[0], POLLIN, 0};
    ::poll(&p, 1, 30000);
    const double ms = ms_between(start, Clock::now());
    // Without idle_cpu the door is ended straight after the start-up figure is taken, which saves
    // the settling time and the idle span.
    if (idle_cpu != nullptr) {
        std::this_thread::sleep_for(SETTLE);
        // The difference of two readings leaves the start-up work out. Divided by the seconds that
        // really passed, it is a share of one core: 0.06 s over 3 s gives 0.02.
        const double before = cpu_seconds(pid);
        const auto from = Clock::now();
        std::this_thread::sleep_for(idle_for);
        *idle_cpu = (cpu_seconds(pid) - before) / (ms_between(from, Clock::now()) / 1000.0);
    }
    ::close(sv[0]);
    end(pid);
    return ms;
}

// Measured like the waiting door, with the same settling time and span, so that the two shares can
// be divided by each other. No command is given, so DOSBox stays at its prompt until it is ended.
double dosbox_idle(const Setup& s) {
    const pid_t pid = spawn(
        {"dosbox", "-conf", s.conf},
        {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy", "HOME=" + s.dir.path()}, s.dir.path());
    std::this_thread::sleep_for(SETTLE);
    const double before = cpu_seconds(pid);
    const auto from = Clock::now();
    std::this_thread::sleep_for(IDLE_SPAN);
    const double share = (cpu_seconds(pid) - before) / (ms_between(from, Clock::now()) / 1000.0);
    end(pid);
    return share;
}

// Takes its own copy of the ratios, since it sorts them. The median alone decides about the goal:
// 0.9, 1.1 and 1.5 against 1.2 is met, though the largest lies above it.
void report(const char* what, std::vector<double> ratios, double goal) {
    std::sort(ratios.begin(), ratios.end());
    std::printf("%-48s %.2fx / %.2fx / %.2fx  (goal <= %.1fx: %s)\n", what, ratios.front(),
                median(ratios), ratios.back(), goal, median(ratios) <= goal ? "met" : "MISSED");
}

} // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : DEFAULT_ROUNDS;
    // A machine without DOSBox counts as skipped and not as failed, hence exit code 0.
    if (std::system("command -v dosbox >/dev/null") != 0) {
        std::printf("bench_dos_door: dosbox is not installed; skipped\n");
        return 0;
    }
    Setup s;
    s.trdos = TRDOS_BIN;
    s.conf = fs::path(TRDOS_BIN).parent_path() / "dos" / "trdos.conf";
    fs::copy_file(std::string(TEST_DOORS) + "/FOSSDOOR.COM", s.dir.path() + "/FOSSDOOR.COM");
    // These two hold one ratio per round, each from figures taken close together. The four below
    // keep the plain figures, which are used for the printed medians only.
    std::vector<double> startup, idle;
    std::vector<double> door_ms, box_ms, door_cpu, box_cpu;
    for (int round = 0; round < rounds; ++round) {
        // Interleaved, so a change of the machine's load falls on both sides alike.
        const double box = dosbox_startup(s);
        double cpu = 0;
        // Idling is measured in the first five rounds only: settling and span take 4.5 seconds on
        // each side, so about 9 seconds a round.
        const double door = door_startup(s, IDLE_SPAN, round < 5 ? &cpu : nullptr);
        box_ms.push_back(box);
        door_ms.push_back(door);
        startup.push_back(door / box);
        if (round < 5) {
            const double box_share = dosbox_idle(s);
            door_cpu.push_back(cpu);
            box_cpu.push_back(box_share);
            idle.push_back(cpu / box_share);
        }
    }
    std::printf("DOS door under trdos against DOSBox alone, %d rounds (idle: %d)\n", rounds,
                std::min(rounds, 5));
    std::printf("  start-up: door's first byte %.0f ms, DOSBox to its prompt and out %.0f ms "
                "(medians)\n",
                median(door_ms), median(box_ms));
    std::printf("  idle: door waiting for a key %.1f%% of a core, DOSBox at its prompt %.1f%% "
                "(medians)\n",
                100 * median(door_cpu), 100 * median(box_cpu));
    report("start-up to the door's first byte (min/med/max)", startup, 1.2);
    report("idle, door waiting in the FOSSIL receive", idle, 1.2);
    return 0;
}
