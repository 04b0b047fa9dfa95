// The batch files that carry a door run: the node's door batch loop and the run-door batch,
// with the node macros of a door's command lines. Builders return the lines without line ends.
#pragma once

#include "shared/node_config.h"
#include "shared/pstring.h"
#include "shared/records.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace trevanti {

// "BOARD" for node 1, "BOARD" + n for the others.
std::string DefaultBoardBatch(int node_number);

// The node's door batch file TREVNTI (18 lines). node_dir is the node's host directory and
// product_dir the product directory, each with or without the final "\" (an empty product
// directory stands for the root); current_drive is used for a directory without a drive.
std::vector<std::string> NodeDoorBatchLines(std::string_view node_dir, std::string_view product_dir,
                                            int node_number, std::string_view board_batch,
                                            char current_drive);

// The node batch of a board that starts the menu with a drop file (trshell BATCH DROPFILE):
// the same loop, the menu line passing the drop file on ("TREVNTI TR<n>.CNF %1"), and no
// board line; when the batch ends, the board takes the caller back (15 lines).
std::vector<std::string> DropFileNodeBatchLines(std::string_view node_dir,
                                                std::string_view product_dir, int node_number,
                                                char current_drive);

// NodeNumber without the blanks around it, which a hand-edited TR<n>.CNF may hold ("2 ").
std::string_view NodeNumberDigits(std::string_view node_number);
// True when those are nothing but decimal digits (at least one) of a value above 1; "02" and
// " 2" count as 2, while "2a" and "" do not count.
bool NodeNumberAboveOne(std::string_view node_number);

// One door command line with "$N$", "$ND$" and "$NB$" replaced, each at its first
// occurrence and in that order, the line cut to 80 characters after each insertion.
std::string SubstituteCommandLine(std::string_view line, const NodeConfig& cfg);

// A door's information-file path with the same three macros replaced by the same rule, so
// that one door record serves every node ("C:\NODE$N$\"); the path is not cut.
std::string SubstituteInfoFilePath(std::string_view path, const NodeConfig& cfg);

// RUNDOOR.BAT: the watchdog lines (not on a local call) and the port lines around the
// door's non-empty command lines.
std::vector<std::string> RunDoorBatchLines(const NodeConfig& cfg, const DoorRecord& door,
                                           bool local_call);

} // namespace trevanti
