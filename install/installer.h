// The installer's one screen: the questions, the confirmation, then per node the PCBoard
// directory and board batch questions and the node's two files.
#pragma once

#include "platform/file_system.h"
#include "toolkit/screen.h"

#include <string>

namespace trevanti::installer {

// The closing lines, centred on rows 18 and 19 once every node is set up.
inline constexpr const char* CREATED_LINE = "Configuration Files and Batch Files Created!";
inline constexpr const char* USE_TRCONFIG_LINE = "Use TRConfig to Modify the Config Files.";

enum class InstallOutcome {
    Left,    // Esc or No before anything was written
    Stopped, // Esc during a node's questions; the earlier nodes' files stay
    Created, // every node's files are written
};

// How far the installer has come, for a report when something ends it from outside.
struct InstallProgress {
    int nodes_written = 0; // nodes 1 to this one have both their files
    int node_count = 0;    // 0 until the sysop has confirmed
};

// Runs the installer on the screen, in the current directory of fs. A file that cannot be
// written stops the program with the run-time error of its DOS error code.
InstallOutcome RunInstaller(toolkit::Screen& screen, platform::FileSystem& fs,
                            InstallProgress& progress);

// Whether install may write its files into the current directory, tried with a file it
// removes again: "" when it may, else the line that says why not. Asked before the first
// question, so no answer is typed in vain.
std::string CannotWriteHere(platform::FileSystem& fs);
inline constexpr int CANNOT_WRITE_EXIT = 5;

// The line that tells the sysop, once the screen is gone, what an unfinished run left:
// nothing, or the nodes that were set up.
std::string UnfinishedLine(const InstallProgress& progress);

} // namespace trevanti::installer
