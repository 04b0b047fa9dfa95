// trdos: runs a DOS door under the distribution's DOSBox, headless, with COM1 carried to and
// from this node's caller and our FOSSIL driver loaded first. The door's ERRORLEVEL is the
// exit status.
//
//   trdos PROGRAM [ARGS]
#include "dos/dos_line.h"
#include "dos/dos_run.h"
#include "platform/emulator_link.h"
#include "platform/line_carrier.h"
#include "platform/private_view.h"
#include "platform/process.h"
#include "platform/program_info.h"
#include "platform/runtime_error.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

using namespace trevanti;
namespace fs = std::filesystem;

namespace {

constexpr int REFUSED = 1;
constexpr int USAGE_EXIT = 1;
// How long a door may go on after its caller hung up, and the emulator after SIGTERM.
constexpr int HANGUP_GRACE_MS = 10000;
constexpr int TERM_GRACE_MS = 2000;
// How long the emulator may take to connect its serial line.
constexpr int CONNECT_WAIT_MS = 30000;
constexpr int SIGNAL_EXIT_BASE = 128;

void say(const std::string& text) {
    std::cerr << text << '\n';
}

constexpr platform::ProgramInfo PROGRAM{
    "trdos", "Usage: trdos PROGRAM [ARGS]\n"
             "The DOS runner: runs the DOS program (a native path) with its arguments\n"
             "under DOSBox, headless, in the current directory, with the drives of\n"
             "DOSDRIVES mounted as the same letters and COM1 carried to and from this\n"
             "node's caller through Trevanti's FOSSIL driver. The program's ERRORLEVEL is\n"
             "the exit status.\n"
             "trshell runs every DOS program of a node's batch through it.\n"
             "\n"
             "  --help     show this help and end\n"
             "  --version  show the version and end\n"
             "\n"
             "Environment: DOSDRIVES (the drive map; Z is DOSBox's own), PATH (where dosbox\n"
             "is found), TMPDIR (where the run's private folder goes), and the caller's line\n"
             "as the door menu recorded it for this node. See trdos(1).\n"};

std::string program_name(const std::string& path) {
    const fs::path p(path);
    return p.filename().string();
}

// The folder this program lives in: its driver and configuration are installed beside it.
fs::path own_folder() {
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path(".") : exe.parent_path();
}

std::string find_on_path(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::stringstream entries(path ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(entries, dir, ':')) {
        if (dir.empty()) continue;
        const std::string candidate = dir + "/" + name;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return {};
}

// The runner's private folder: its files, the emulator's home, gone when the run ends.
class PrivateFolder {
  public:
    explicit PrivateFolder(std::string& error) {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/trdos-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) {
            error = std::string("cannot make a private folder: ") + std::strerror(errno);
            return;
        }
        path_ = pattern;
    }
    ~PrivateFolder() {
        std::error_code ec;
        if (!path_.empty()) fs::remove_all(path_, ec);
    }
    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;
    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

bool write_file(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
    return static_cast<bool>(out.flush());
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The entry of dir that DOS would open as name (any case), else name as it would be made.
std::string entry_named(const fs::path& dir, const std::string& name) {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(dir, ec)) {
        const std::string found = entry.path().filename().string();
        if (dos::dos_upper(found) == name) return (dir / found).string();
    }
    return (dir / name).string();
}

// Ends the emulator: SIGTERM, then SIGKILL when it does not go.
void end_emulator(pid_t pid, int pidfd) {
    ::kill(pid, SIGTERM);
    if (pidfd < 0 || !platform::wait_pidfd(pidfd, TERM_GRACE_MS)) ::kill(pid, SIGKILL);
}

} // namespace

int main(int argc, char** argv) {
    if (const std::optional<int> answered = platform::program_standard_option(argc, argv, PROGRAM))
        return *answered;
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) {
        std::cerr << PROGRAM.help;
        return USAGE_EXIT;
    }
    const std::string program = args[0];
    const std::string name = program_name(program);
    const std::vector<std::string> door_args(args.begin() + 1, args.end());
    const auto refuse = [&](const std::string& why) {
        say("Cannot run DOS program " + name + why);
        return REFUSED;
    };

    const char* map_text = std::getenv("DOSDRIVES");
    const platform::DriveMap drives =
        map_text ? platform::DriveMap::parse(map_text) : platform::DriveMap();
    if (drives.root(dos::EMULATOR_DRIVE))
        return refuse(": DOSDRIVES maps drive Z, which is DOSBox's own");
    const std::optional<dos::CallerLine> caller = dos::recorded_caller_line();
    if (!caller) return refuse(" for a local caller");
    const std::string dosbox = find_on_path("dosbox");
    if (dosbox.empty()) return refuse(": dosbox is not installed");

    std::error_code ec;
    const std::string cwd = fs::current_path(ec).string();
    const std::string door_dir = platform::dos_current_directory(drives, cwd);
    const std::string absolute = fs::absolute(program, ec).lexically_normal().string();
    const std::string door_program =
        platform::dos_current_directory(drives, fs::path(absolute).parent_path().string()) + "\\" +
        fs::path(absolute).filename().string();
    const char private_drive = dos::spare_drive(drives);
    if (private_drive == 0) return refuse(": no drive letter is left for the runner");

    std::string error;
    PrivateFolder folder(error);
    if (folder.path().empty()) return refuse(": " + error);
    const fs::path own = own_folder();
    for (const char* file : {dos::DRIVER_NAME, dos::WAIT_NAME, dos::CONFIG_NAME}) {
        fs::copy_file(own / file, fs::path(folder.path()) / file, ec);
        if (ec) return refuse(std::string(": ") + file + ": " + ec.message());
    }
    if (!write_file(folder.path() + "/" + dos::BATCH_NAME,
                    dos::wrapper_batch(private_drive, door_dir, door_program, door_args)))
        return refuse(": cannot write its batch");

    platform::install_call_signals();
    std::unique_ptr<platform::EmulatorLink> link = platform::EmulatorLink::listen(error);
    if (!link) return refuse(": " + error);
    std::unique_ptr<platform::SerialLine> line = platform::SerialLine::open(caller->name, error);
    if (!line) return refuse(": " + error);

    // A node's information file under the name the door opens (DORINFO10.DEF is DORINFO1.DEF
    // to DOS), seen by this emulator only: another node's file of that name stays unread.
    platform::PrivateView view;
    std::optional<platform::PlaceHolder> place;
    if (const char* info = std::getenv(dos::INFO_FILE_VARIABLE); info && *info) {
        const fs::path file(info);
        if (const std::optional<std::string> short_name =
                dos::dos_short_name(file.filename().string());
            short_name && fs::is_regular_file(file, ec)) {
            const std::string shown = entry_named(file.parent_path(), *short_name);
            if (!fs::exists(shown, ec)) place.emplace(shown);
            view.show(file.string(), shown);
        }
    }

    platform::ProgramStart start;
    start.path = dosbox;
    if (!view.empty()) start.setup = &view;
    start.argv = {"dosbox"};
    const std::vector<std::string> emulator_args = dos::emulator_arguments(
        folder.path() + "/" + dos::CONFIG_NAME, link->port(), drives, private_drive, folder.path());
    start.argv.insert(start.argv.end(), emulator_args.begin(), emulator_args.end());
    start.env = dos::emulator_environment(folder.path());
    const int quiet = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    start.stdin_fd = quiet;
    start.stdout_fd = quiet;
    start.stderr_fd = quiet;
    const platform::StartedProgram started = platform::start_program(start);
    ::close(quiet);
    if (started.pid < 0) return refuse(std::string(": dosbox: ") + std::strerror(started.error));
    const int pidfd = platform::open_pidfd(started.pid);

    // The emulator's serial line connects while it starts.
    int emulator = -1;
    for (int waited = 0; emulator < 0 && waited < CONNECT_WAIT_MS;) {
        if (platform::hangup_requested()) break;
        std::array<pollfd, 2> waits{{{link->listen_fd(), POLLIN, 0}, {pidfd, POLLIN, 0}}};
        const int step = 100;
        if (::poll(waits.data(), pidfd >= 0 ? 2 : 1, step) == 0) waited += step;
        if ((waits[1].revents & POLLIN) != 0) break; // it ended before it connected
        emulator = link->accept_from(started.pid);
    }
    int status = REFUSED;
    if (emulator >= 0) {
        ::fcntl(emulator, F_SETFL, ::fcntl(emulator, F_GETFL) | O_NONBLOCK);
        dos::CallerCharset charset(caller->utf8);
        platform::CarrierHooks hooks;
        hooks.to_caller = [&](std::string& bytes) { charset.to_caller(bytes); };
        hooks.to_program = [&](std::string& bytes) { charset.to_program(bytes); };
        hooks.stop = [] { return platform::hangup_requested(); };
        const platform::CarryEnd end = platform::carry(*line, emulator, pidfd, hooks);
        ::close(emulator); // a hung-up caller: DSR drops for the door
        if (end == platform::CarryEnd::LineGone &&
            (pidfd < 0 || !platform::wait_pidfd(pidfd, HANGUP_GRACE_MS))) {
            say("trdos: " + name + " did not end after the caller hung up; ending it");
            end_emulator(started.pid, pidfd);
        }
    } else if (!platform::hangup_requested()) {
        say("trdos: DOSBox did not connect its serial line");
    }
    if (platform::hangup_requested())
        end_emulator(started.pid, pidfd);
    else if (emulator < 0)
        end_emulator(started.pid, pidfd);
    const int emulator_status = platform::wait_program(started.pid);
    if (pidfd >= 0) ::close(pidfd);
    line->restore();
    if (const std::optional<int> level =
            dos::read_level(read_file(folder.path() + "/" + dos::LEVEL_NAME)))
        status = *level;
    else if (emulator_status > SIGNAL_EXIT_BASE)
        status = emulator_status;
    return status;
}
