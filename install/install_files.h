// What the installer writes: the answers it holds, the directories made from them, and per
// node TR<n>.CNF in the current directory and the node's door batch TREVNTI.
#pragma once

#include "platform/file_system.h"
#include "shared/node_config.h"

#include <string>
#include <string_view>

namespace trevanti::installer {

struct InstallAnswers {
    std::string board_name;        // as typed, up to 50 characters
    std::string product_directory; // with its final "\" (ProductDirectoryWithBackslash)
    int node_count = 1;
    bool goodbye = true;
    bool stacking = true;
};

struct NodeAnswers {
    int node = 1;
    std::string pcboard_directory; // with its final "\" (PcboardDirectoryWithBackslash)
    std::string board_batch;       // "BOARD" or "BOARD" + n unless typed otherwise
};

// A directory answer as a full DOS path, upper case. One without a leading "\" after its
// drive is relative: it is completed against current_dir when it names no drive or the
// current one, against the root of its drive otherwise ("." and ".." are worked out), since
// the batch file's CD lines work only with a directory from the root. "/" counts as "\".
std::string CompleteDirectory(std::string_view answer, std::string_view current_dir);

// The product directory with its final "\"; an empty answer is the root, "\".
std::string ProductDirectoryWithBackslash(std::string_view answer, std::string_view current_dir);

// The PCBoard directory with its final "\"; an empty answer stays empty.
std::string PcboardDirectoryWithBackslash(std::string_view answer, std::string_view current_dir);

// The fourteen lines of a new node's TR<n>.CNF.
NodeConfig InstalledNodeConfig(const InstallAnswers& answers, const NodeAnswers& node);

// "TR" + n + ".CNF".
std::string NodeConfigFileName(int node);

// The node's door batch file: the PCBoard directory + "TREVNTI".
std::string NodeDoorBatchFileName(const NodeAnswers& node);

// Writes the node's TR<n>.CNF into the current directory and its door batch file, each
// whole, replacing a file of that name. Returns 0, or the DOS error code of the file that
// could not be written, named in failed.
int WriteNodeFiles(platform::FileSystem& fs, const InstallAnswers& answers, const NodeAnswers& node,
                   std::string& failed);

} // namespace trevanti::installer
