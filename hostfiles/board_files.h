// A fresh set of PCBoard host files for a board of N nodes: the board's settings
// (PCBOARD.DAT) per node with the board's own paths, the USERS file with the sysop and one
// test caller, each node's caller record (PCBOARD.SYS) with that caller logged on, and each
// node's board batch. Node 1 lives in the board's directory itself, node n in NODE<n> below
// it, as PCBoard's nodes shared one main directory.
#pragma once

#include "platform/clock.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace trevanti::hostfiles {

inline constexpr int HOSTFILES_NODES_MAX = 99;
// The DOS file layer takes no longer path.
inline constexpr std::size_t HOSTFILES_DOS_PATH_MAX = 64;

struct BoardRequest {
    std::string dos_dir;            // the board's directory as a DOS path: C:\PCB
    std::filesystem::path host_dir; // the same directory on Linux
    int nodes = 1;                  // 1 to HOSTFILES_NODES_MAX
    bool remote = false;            // the test caller is online, not at the node's console
    std::string board_name = "MY TREVANTI BOARD";
    platform::LocalTime now; // the test caller logs on at this time
};

struct BoardFile {
    std::filesystem::path native_path;
    std::string dos_path;
    std::string what; // "node 2's caller (PCBOARD.SYS)"
    std::string bytes;
};

// The node's directory as a DOS path with its final "\".
std::string HostFilesNodeDirectory(std::string_view dos_dir, int node);

// Every file of the board, in the order they are written. Empty when a DOS path would be
// longer than the file layer takes (error says which).
std::vector<BoardFile> HostFilesForBoard(const BoardRequest& request, std::string& error);

struct WriteOutcome {
    bool ok = false;
    std::string error; // the file that is there already, or what failed
};

// Writes the files, creating their directories; when any of them is there already, none is
// written, so a second run never touches what the first one made.
WriteOutcome HostFilesWriteNew(const std::vector<BoardFile>& files);

} // namespace trevanti::hostfiles
