/*
 * Turns the directories typed into the installer into full DOS paths and writes the two files each
 * node needs. CompleteDirectory does the path work, and the two functions that add the final
 * backslash differ in what an empty answer becomes. WriteNodeFiles expects answers that have
 * already been through them, since it joins the batch file's name straight onto the node's
 * directory. It saves the node's configuration first and the door batch second, stopping at the
 * first error and naming the file that failed.
 */
#include "install/install_files.h"

#include "platform/ascii.h"
#include "platform/dos_path.h"
#include "shared/batch_files.h"
#include "shared/dos_directory.h"
#include "shared/text_lines.h"
#include "shared/whole_file.h"

#include <vector>

namespace trevanti::installer {

namespace {

// "X:\" followed by the components of base and then of rest, "." and ".." worked out as
// DOS does (never past the root).
std::string join_components(char drive, std::string_view base, std::string_view rest) {
    std::string out = std::string(1, drive) + ":";
    const std::size_t root = out.size();
    const auto add = [&out, root](std::string_view text) {
        std::size_t start = 0;
        // Also runs when start equals the length, which substr allows; the empty piece this gives,
        // like those from leading or doubled backslashes, is skipped below. With base
        // "\TREV\DOORS" and rest "..\PCB" on drive C the result is "C:\TREV\PCB".
        while (start <= text.size()) {
            const std::size_t end = std::min(text.find('\\', start), text.size());
            const std::string_view part = text.substr(start, end - start);
            if (!part.empty() && !platform::dos_dot_component(out, part, root, '\\'))
                out += "\\" + std::string(part);
            start = end + 1;
        }
    };
    add(base);
    add(rest);
    return out.size() == root ? out + "\\" : out;
}

} // namespace

std::string CompleteDirectory(std::string_view answer, std::string_view current_dir) {
    std::string path(answer);
    for (char& c : path)
        if (c == '/') c = '\\';
    const bool drive_given = platform::dos_has_drive(path);
    const std::string_view rest = std::string_view(path).substr(drive_given ? 2 : 0);
    // A path from the root goes back as typed apart from case and slashes: no drive is added and
    // "." or ".." stay in it, so "/pcb/node1" gives "\PCB\NODE1".
    if (!rest.empty() && rest.front() == '\\') return platform::ascii_upper(path);

    const char current_drive =
        platform::dos_has_drive(current_dir) ? platform::ascii_upper(current_dir[0]) : 'C';
    const char drive = drive_given ? platform::ascii_upper(path[0]) : current_drive;
    // The current directory without its drive; another drive is taken at its root.
    std::string_view base;
    // Without a drive in current_dir, current_drive is just the fallback C, so base stays empty
    // and a relative answer without a drive counts from the root of C.
    if (drive == current_drive && platform::dos_has_drive(current_dir))
        base = current_dir.substr(2);
    return platform::ascii_upper(join_components(drive, base, rest));
}

std::string ProductDirectoryWithBackslash(std::string_view answer, std::string_view current_dir) {
    // Tested first because CompleteDirectory would turn an empty answer into the current
    // directory.
    if (answer.empty()) return "\\";
    return WithFinalBackslash(CompleteDirectory(answer, current_dir));
}

std::string PcboardDirectoryWithBackslash(std::string_view answer, std::string_view current_dir) {
    if (answer.empty()) return {};
    return WithFinalBackslash(CompleteDirectory(answer, current_dir));
}

NodeConfig InstalledNodeConfig(const InstallAnswers& answers, const NodeAnswers& node) {
    NodeConfig cfg;
    cfg.PortDriver = "INTERRUPT";
    cfg.BoardName = answers.board_name;
    cfg.Reserved3 = "";
    cfg.Reserved4 = 0;
    cfg.WatchdogDirCommand = "CD\\PCB";
    cfg.WatchdogOnCommand = "WATCHDG1 ON";
    cfg.WatchdogOffCommand = "WATCHDG1 OFF";
    cfg.PortLockDirCommand = "CD\\PCB";
    cfg.PortUnlockCommand = "PORTER HST /U";
    cfg.PortLockCommand = "PORTER HST /L";
    cfg.NodeNumber = std::to_string(node.node);
    cfg.GoodbyeEnabled = answers.goodbye ? "Y" : "N";
    cfg.StackingEnabled = answers.stacking ? "Y" : "N";
    cfg.NodeDirectory = node.pcboard_directory;
    return cfg;
}

std::string NodeConfigFileName(int node) {
    return "TR" + std::to_string(node) + ".CNF";
}

std::string NodeDoorBatchFileName(const NodeAnswers& node) {
    return node.pcboard_directory + "TREVNTI";
}

int WriteNodeFiles(platform::FileSystem& fs, const InstallAnswers& answers, const NodeAnswers& node,
                   std::string& failed) {
    const std::string config = NodeConfigFileName(node.node);
    if (const int error = WriteNodeConfig(fs, config, InstalledNodeConfig(answers, node))) {
        failed = config;
        return error;
    }
    const std::string current = fs.current_directory();
    const char current_drive = current.empty() ? 'C' : current[0];
    const std::string batch = NodeDoorBatchFileName(node);
    const std::vector<std::string> lines =
        NodeDoorBatchLines(node.pcboard_directory, answers.product_directory, node.node,
                           node.board_batch, current_drive);
    // A failure here leaves the configuration file written above in place.
    if (const int error = WriteWholeFile(fs, batch, JoinCrLf(lines))) {
        failed = batch;
        return error;
    }
    return 0;
}

} // namespace trevanti::installer
