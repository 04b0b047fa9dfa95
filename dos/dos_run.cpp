/*
 * Turns a drive map, a door's DOS path and its arguments into the texts a DOSBox run needs, and
 * what the run leaves behind into a number. A free letter is chosen first, because the wrapper
 * batch and the emulator's command line must name the same private drive. The command line mounts
 * the drives and calls that batch, which stores the door's ERRORLEVEL in a file whose text is
 * parsed after the run. No state is kept between calls.
 */
#include "dos/dos_run.h"

#include "platform/ascii.h"

#include <charconv>
#include <cstdlib>

namespace trevanti::dos {

namespace {

constexpr int HIGHEST_LEVEL = 255;
constexpr char LEVEL_MARK = '=';

std::string drive_path(char drive, std::string_view name) {
    std::string path{drive, ':', '\\'};
    path += name;
    return path;
}

// A native directory as the emulator's mount command takes it, quoted for blanks.
std::string mount_command(char drive, const std::string& native) {
    const std::string dir = native.empty() ? "/" : native;
    return std::string("mount ") + drive + " \"" + dir + "\"";
}

} // namespace

char spare_drive(const platform::DriveMap& drives) {
    // Goes down from Y to D, so A, B and C are not given out: with C, D and Y mapped the result is
    // X.
    for (char letter = EMULATOR_DRIVE - 1; letter >= 'D'; --letter)
        if (!drives.root(letter)) return letter;
    return 0;
}

std::string wrapper_batch(char private_drive, std::string_view door_directory,
                          std::string_view program, const std::vector<std::string>& args) {
    std::string out = "@ECHO OFF\r\n";
    out += drive_path(private_drive, DRIVER_NAME) + " >NUL\r\n";
    if (door_directory.size() >= 2 && door_directory[1] == ':') {
        out += std::string(door_directory.substr(0, 2)) + "\r\n";
        out += "CD ";
        // CD does not change the current drive, hence the drive line before it: C:\DOORS\CHESS
        // gives C: and then CD \DOORS\CHESS. A bare C: gets a backslash, since CD alone only
        // prints the directory.
        out += door_directory.size() > 2 ? door_directory.substr(2) : std::string_view("\\");
        out += "\r\n";
    }
    out += program;
    for (const std::string& a : args) out += " " + a;
    out += "\r\n";
    // IF ERRORLEVEL n holds for n and above, so the first that holds from the top is the level.
    for (int level = HIGHEST_LEVEL; level >= 1; --level)
        out +=
            "IF ERRORLEVEL " + std::to_string(level) + " GOTO L" + std::to_string(level) + "\r\n";
    const std::string level_file = drive_path(private_drive, LEVEL_NAME);
    // Level 0 meets none of the tests and falls through to :L0, so that block must come first.
    // Each block jumps to END, or the next one would overwrite the file with its own number.
    for (int level = 0; level <= HIGHEST_LEVEL; ++level) {
        out += ":L" + std::to_string(level) + "\r\n";
        out += "ECHO " + std::string(1, LEVEL_MARK) + std::to_string(level) + ">" + level_file +
               "\r\n";
        out += "GOTO END\r\n";
    }
    out += ":END\r\n";
    out += drive_path(private_drive, WAIT_NAME) + "\r\n";
    return out;
}

// The number ends at the first character that is no digit, so "=12" with its line end gives 12.
// "=300", "=" and an empty text give nothing.
std::optional<int> read_level(std::string_view text) {
    const auto mark = text.find(LEVEL_MARK);
    if (mark == std::string_view::npos) return std::nullopt;
    int level = -1;
    const char* first = text.data() + mark + 1;
    const auto [end, error] = std::from_chars(first, text.data() + text.size(), level);
    if (error != std::errc() || end == first || level < 0 || level > HIGHEST_LEVEL)
        return std::nullopt;
    return level;
}

std::optional<std::string> dos_short_name(std::string_view name) {
    constexpr std::size_t BASE = 8, EXTENSION = 3;
    const auto dot = name.rfind('.');
    const std::string_view base = name.substr(0, dot);
    const std::string_view extension =
        dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
    if (base.size() <= BASE && extension.size() <= EXTENSION) return std::nullopt;
    std::string out(base.substr(0, BASE));
    if (!extension.empty()) out += "." + std::string(extension.substr(0, EXTENSION));
    return platform::ascii_upper(out);
}

std::vector<std::string> emulator_arguments(const std::string& config, int port,
                                            const platform::DriveMap& drives, char private_drive,
                                            const std::string& private_dir) {
    std::vector<std::string> args = {"-conf", config, "-c",
                                     "config -set serial serial1=nullmodem server:127.0.0.1 port:" +
                                         std::to_string(port) + " transparent:1"};
    for (const auto& [letter, root] : drives.drives()) {
        args.push_back("-c");
        args.push_back(mount_command(letter, root));
    }
    args.push_back("-c");
    args.push_back(mount_command(private_drive, private_dir));
    args.push_back("-c");
    args.push_back("call " + drive_path(private_drive, BATCH_NAME));
    // The -c commands run in the order given: the drives are mounted before the call, and this one
    // ends the emulator once the batch returns.
    args.push_back("-c");
    args.push_back("exit");
    return args;
}

std::vector<std::string> emulator_environment(const std::string& private_dir) {
    std::vector<std::string> env = {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy",
                                    "HOME=" + private_dir};
    // A variable that is not set is left out rather than passed empty.
    for (const char* keep : {"PATH", "TZ", "LANG"})
        if (const char* value = std::getenv(keep)) env.push_back(std::string(keep) + "=" + value);
    return env;
}

} // namespace trevanti::dos
