// trdos: runs a DOS door under the distribution's DOSBox, headless, with COM1 carried to and
// from this node's caller and our FOSSIL driver loaded first. The door's ERRORLEVEL is the
// exit status.
//
//   trdos PROGRAM [ARGS]
#include "dos/dos_run.h"

#include "platform/ascii.h"
// Before the terminal headers: termios.h defines ECHO, a telnet option's name here.
#include "platform/clock.h"
#include "platform/emulator_session.h"
#include "platform/environment.h"
#include "platform/private_view.h"
#include "platform/process.h"
#include "platform/program_info.h"

#include "screen/local_console_tty.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

using namespace trevanti;
namespace fs = std::filesystem;

namespace {

constexpr int REFUSED = 1;
constexpr int USAGE_EXIT = 1;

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

// The runner's own files: the folder dos/ beside the program.
fs::path own_folder() {
    const std::string own = platform::own_program_directory();
    return (own.empty() ? fs::path(".") : fs::path(own)) / "dos";
}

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
        if (platform::ascii_upper(found) == name) return (dir / found).string();
    }
    return (dir / name).string();
}

// The node's console shows what the caller sees; its keys stay the sysop's.
class ShownConsole : public platform::CarriedConsole {
  public:
    explicit ShownConsole(screen::LocalConsole& console) : console_(console) {}
    void show(std::string_view cp437) override { console_.write(cp437); }
    int key_fd() const override { return -1; }
    std::string take_keys() override { return {}; }

  private:
    screen::LocalConsole& console_;
};

// What trdos was asked to run, and where.
struct DoorRun {
    std::string name; // for the messages: the program's file name
    platform::DriveMap drives;
    platform::CallerLineRecord caller;
    std::string dosbox;
    std::string door_dir;     // the current directory in DOS form
    std::string door_program; // the program's DOS path
    std::vector<std::string> args;
    char private_drive = 0;
};

// Everything that keeps a door from running, as the refusal's words after its name.
std::optional<std::string> plan(const std::vector<std::string>& args, DoorRun& run) {
    const std::string& program = args[0];
    run.name = fs::path(program).filename().string();
    run.args.assign(args.begin() + 1, args.end());
    const char* map_text = std::getenv("DOSDRIVES");
    run.drives = map_text ? platform::DriveMap::parse(map_text) : platform::DriveMap();
    if (run.drives.root(dos::EMULATOR_DRIVE))
        return ": DOSDRIVES maps drive Z, which is DOSBox's own";
    const std::optional<platform::CallerLineRecord> caller =
        platform::read_caller_line_record([](std::string_view name) {
            const char* value = std::getenv(std::string(name).c_str());
            return std::string(value != nullptr ? value : "");
        });
    if (!caller) return " for a local caller";
    run.caller = *caller;
    const char* path = std::getenv("PATH");
    run.dosbox = platform::find_on_path("dosbox", path ? path : "");
    if (run.dosbox.empty()) return ": dosbox is not installed";
    std::error_code ec;
    run.door_dir = platform::dos_current_directory(run.drives, fs::current_path(ec).string());
    const fs::path absolute = fs::absolute(program, ec).lexically_normal();
    run.door_program =
        platform::dos_current_directory(run.drives, absolute.parent_path().string()) + "\\" +
        absolute.filename().string();
    run.private_drive = dos::spare_drive(run.drives);
    if (run.private_drive == 0) return ": no drive letter is left for the runner";
    return std::nullopt;
}

// The runner's files in its private folder.
std::optional<std::string> fill_folder(const DoorRun& run, const std::string& folder) {
    std::error_code ec;
    const fs::path own = own_folder();
    for (const char* file : {dos::DRIVER_NAME, dos::WAIT_NAME, dos::CONFIG_NAME}) {
        fs::copy_file(own / file, fs::path(folder) / file, ec);
        if (ec) return std::string(": ") + file + ": " + ec.message();
    }
    if (!write_file(
            folder + "/" + dos::BATCH_NAME,
            dos::wrapper_batch(run.private_drive, run.door_dir, run.door_program, run.args)))
        return ": cannot write its batch";
    return std::nullopt;
}

// A node's information file under the name the door opens (DORINFO10.DEF is DORINFO1.DEF to
// DOS), seen by this emulator only: another node's file of that name stays unread.
void show_information_file(platform::PrivateView& view,
                           std::optional<platform::PlaceHolder>& place) {
    const char* info = std::getenv(platform::DOOR_INFO_FILE_VARIABLE);
    if (info == nullptr || *info == '\0') return;
    const fs::path file(info);
    const std::optional<std::string> short_name = dos::dos_short_name(file.filename().string());
    std::error_code ec;
    if (!short_name || !fs::is_regular_file(file, ec)) return;
    const std::string shown = entry_named(file.parent_path(), *short_name);
    if (!fs::exists(shown, ec)) place.emplace(shown);
    view.show(file.string(), shown);
}

} // namespace

int main(int argc, char** argv) {
    if (const std::optional<int> answered = platform::program_standard_option(argc, argv, PROGRAM))
        return *answered;
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) {
        std::cerr << PROGRAM.help;
        return USAGE_EXIT;
    }
    DoorRun run;
    std::optional<std::string> refusal = plan(args, run);
    std::string error;
    const platform::PrivateFolder folder("trdos", error);
    if (!refusal && folder.path().empty()) refusal = ": " + error;
    if (!refusal) refusal = fill_folder(run, folder.path());
    std::unique_ptr<platform::CallerLine> line;
    if (!refusal) {
        line = platform::CallerLine::open(run.caller, error, platform::ProgramText::Cp437);
        if (!line) refusal = ": " + error;
    }
    if (refusal) {
        say("Cannot run DOS program " + run.name + *refusal);
        return REFUSED;
    }

    platform::PrivateView view;
    std::optional<platform::PlaceHolder> place;
    show_information_file(view, place);
    const platform::ProcessEnvironment env;
    platform::SystemClock clock;
    const std::unique_ptr<screen::LocalConsole> console =
        screen::open_local_console(env, clock, run.caller.line == "stdio");
    ShownConsole shown(*console);
    platform::EmulatorSession session;
    session.start = [&](int port) {
        platform::ProgramStart start;
        start.path = run.dosbox;
        start.argv = dos::emulator_arguments(folder.path() + "/" + dos::CONFIG_NAME, port,
                                             run.drives, run.private_drive, folder.path());
        start.argv.insert(start.argv.begin(), "dosbox");
        start.env = dos::emulator_environment(folder.path());
        if (!view.empty()) start.setup = &view;
        return start;
    };
    session.console = &shown;
    const platform::EmulatorOutcome outcome = platform::run_emulator(*line, session);
    line.reset(); // the line is put back as found
    if (!outcome.error.empty()) say("trdos: " + run.name + ": " + outcome.error);
    if (outcome.signal != 0) return platform::SIGNAL_EXIT_BASE + outcome.signal;
    if (const std::optional<int> level =
            dos::read_level(read_file(folder.path() + "/" + dos::LEVEL_NAME)))
        return *level;
    return outcome.status > platform::SIGNAL_EXIT_BASE ? outcome.status : REFUSED;
}
