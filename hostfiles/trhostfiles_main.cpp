// trhostfiles DIR NODES [--remote]: a fresh set of PCBoard host files for a board of NODES
// nodes in DIR, for a node of one's own to start from. Existing files are never written
// over: the program says which one is there and writes nothing.
#include "hostfiles/board_files.h"

#include "hostfiles/board_place.h"
#include "platform/ascii.h"
#include "platform/clock.h"
#include "platform/dos_path.h"
#include "platform/program_info.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

using namespace trevanti;

namespace {

// The limits, names and minutes in this text repeat values set in board_files, so a change there
// needs one here.
constexpr char HELP[] =
    "Usage: trhostfiles DIR NODES [--remote]\n"
    "Makes fresh PCBoard host files in DIR for a board of NODES nodes (1 to 99):\n"
    "  DIR/USERS            the sysop (1, JOHN SYSOP), a test caller (2, MARY JONES)\n"
    "  DIR/LOGOFF, DIR/FSEC the log-off screen and the file-security list\n"
    "  PCBOARD.DAT          each node's board settings, with DIR's paths\n"
    "  PCBOARD.SYS          each node's caller: MARY JONES, on now for 60 minutes\n"
    "  BOARD.BAT, BOARDn.BAT each node's board batch\n"
    "Node 1 is DIR itself, node n is DIR/NODEn. DIR is a Linux path or a DOS path\n"
    "(C:\\PCB) on the drive map DOSDRIVES; PCBOARD.DAT names its files as DOS paths\n"
    "on that map. The caller is at the node's console, or online with --remote.\n"
    "A file that is there already is never written over: nothing is written then.\n"
    "\n"
    "  --help     show this help and exit\n"
    "  --version  show the version and exit\n"
    "\n"
    "See trhostfiles(1).\n";

// Returns 2 for a wrong command line, which main passes on as the exit status; failures after that
// point give 1.
int usage(const char* why) {
    std::fprintf(stderr, "trhostfiles: %s\nUsage: trhostfiles DIR NODES [--remote]\n", why);
    return 2;
}

// Text that is not accepted as a number counts as 0, which the range check in main then refuses.
int node_count(const std::string& text) {
    return static_cast<int>(platform::decimal_digits(text, 2).value_or(0));
}

} // namespace

// Arguments are checked first, then the directory is placed on the drive map, the files are built
// in memory, and only then is the disk written. Each stage ends the program on failure, so the
// later ones can rely on its result.
int main(int argc, char** argv) {
    if (const std::optional<int> answered =
            platform::program_standard_option(argc, argv, {"trhostfiles", HELP}))
        return *answered;
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() < 2 || args.size() > 3) return usage("a directory and a number of nodes");
    if (args.size() == 3 && args[2] != "--remote")
        return usage(("unknown option " + args[2]).c_str());
    const int nodes = node_count(args[1]);
    if (nodes < 1 || nodes > hostfiles::HOSTFILES_NODES_MAX)
        return usage("NODES is a number from 1 to 99");

    // Without DOSDRIVES the default drive map is used.
    const char* map = std::getenv("DOSDRIVES");
    const platform::DriveMap drives = map ? platform::DriveMap::parse(map) : platform::DriveMap();
    std::error_code ec;
    // The error_code form does not throw when the current directory cannot be read.
    const std::string cwd = std::filesystem::current_path(ec).string();
    const hostfiles::BoardPlace place = hostfiles::HostFilesBoardPlace(drives, cwd, args[0]);
    if (!place.error.empty()) {
        std::fprintf(stderr, "trhostfiles: %s\n", place.error.c_str());
        return 1;
    }
    hostfiles::BoardRequest request;
    request.dos_dir = place.dos_dir;
    request.host_dir = place.host_dir;
    request.nodes = nodes;
    // A third argument can only be --remote here, as anything else was refused above, so the count
    // is enough.
    request.remote = args.size() == 3;
    platform::SystemClock clock;
    // The clock is read once, so the caller records of all nodes carry the same logon time.
    request.now = clock.now();
    std::string error;
    const std::vector<hostfiles::BoardFile> files = hostfiles::HostFilesForBoard(request, error);
    // A valid request gives at least the three shared files, so an empty list can only mean that a
    // DOS path was too long.
    if (files.empty()) {
        std::fprintf(stderr, "trhostfiles: %s\n", error.c_str());
        return 1;
    }
    const hostfiles::WriteOutcome written = hostfiles::HostFilesWriteNew(files);
    if (!written.ok) {
        std::fprintf(stderr, "trhostfiles: %s\n", written.error.c_str());
        return 1;
    }
    std::printf("Host files of a board of %d node%s in %s, %s on the drive map:\n", nodes,
                nodes == 1 ? "" : "s", place.host_dir.c_str(), place.dos_dir.c_str());
    // The list is printed only after every file was written, in the order of writing.
    for (const hostfiles::BoardFile& f : files)
        std::printf("  %-44s %s\n", f.dos_path.c_str(), f.what.c_str());
    // A failed flush gives status 1 although the host files are already in place.
    return std::fflush(stdout) == 0 ? 0 : 1;
}
