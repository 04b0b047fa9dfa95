/*
 * Builds batch file lines from node and door settings. The drop-file loop is made from the
 * ordinary node loop by line position, so a change to one affects the other. Command lines and
 * information-file paths share one macro routine and differ only in the length they allow.
 */
#include "shared/batch_files.h"

#include "shared/dos_directory.h"

namespace trevanti {

namespace {

// Replaces the first occurrence of macro, keeping at most 80 characters.
void replace_first(std::string& text, std::string_view macro, std::string_view value) {
    const std::size_t at = text.find(macro);
    if (at != std::string::npos) text.replace(at, macro.size(), value);
}

// "$N$", "$ND$" and "$NB$", each at its first occurrence and in that order, the text cut to
// max characters after each insertion.
std::string substitute_node_macros(std::string_view text, const NodeConfig& cfg, std::size_t max) {
    std::string result(text.substr(0, max));
    // Empty for node 1, so "BOARD$NB$" becomes "BOARD" there and "BOARD2" on node 2, the same
    // names that DefaultBoardBatch gives.
    const std::string_view node_above_one =
        NodeNumberAboveOne(cfg.NodeNumber) ? NodeNumberDigits(cfg.NodeNumber) : "";
    const std::pair<std::string_view, std::string_view> macros[] = {
        {"$N$", cfg.NodeNumber}, {"$ND$", cfg.NodeDirectory}, {"$NB$", node_above_one}};
    // The order matters: a value put in early can itself hold a later macro, which is then
    // replaced too. A cut can split a later macro, which then stays as plain text.
    for (const auto& [macro, value] : macros) {
        replace_first(result, macro, value);
        if (result.size() > max) result.resize(max);
    }
    return result;
}

} // namespace

std::string DefaultBoardBatch(int node_number) {
    return node_number == 1 ? std::string("BOARD") : "BOARD" + std::to_string(node_number);
}

// Each pass deletes the old RUNDOOR.BAT before the menu runs, so finding one afterwards means that
// this pass chose a door. Without that deletion, leaving the menu would run the last door again.
std::vector<std::string> NodeDoorBatchLines(std::string_view node_dir, std::string_view product_dir,
                                            int node_number, std::string_view board_batch,
                                            char current_drive) {
    const std::string p = WithFinalBackslash(node_dir);
    const DriveDirectory product = SplitDriveDirectory(
        product_dir.empty() ? "\\" : WithFinalBackslash(product_dir), current_drive);
    const DriveDirectory node = SplitDriveDirectory(p, current_drive);
    // Drive and directory go on separate lines because CD alone does not change the current drive.
    const std::string d1 = std::string(1, product.Drive) + ":";
    const std::string d2 = std::string(1, node.Drive) + ":";
    const std::string n = std::to_string(node_number);
    return {
        "@ECHO OFF",
        "SET TREVNTI=",
        ":BEGIN",
        d1,
        "CD" + product.Directory,
        "IF EXIST " + p + "RUNDOOR.BAT DEL " + p + "RUNDOOR.BAT",
        "TREVNTI TR" + n + ".CNF " + d2 + node.Directory,
        "IF NOT EXIST " + p + "RUNDOOR.BAT GOTO QUIT",
        d2,
        "CD" + node.Directory,
        "CALL RUNDOOR",
        "SET TREVNTI=N",
        "GOTO BEGIN",
        ":QUIT",
        "SET TREVNTI=",
        d2,
        "CD" + node.Directory,
        std::string(board_batch),
    };
}

std::vector<std::string> DropFileNodeBatchLines(std::string_view node_dir,
                                                std::string_view product_dir, int node_number,
                                                char current_drive) {
    constexpr std::size_t MENU_LINE = 6, LOOP_LINES = 15;
    std::vector<std::string> lines =
        NodeDoorBatchLines(node_dir, product_dir, node_number, "", current_drive);
    lines[MENU_LINE] = "TREVNTI TR" + std::to_string(node_number) + ".CNF %1";
    lines.resize(LOOP_LINES);
    return lines;
}

// The result points into the caller's text and is valid only as long as that is. Only spaces are
// trimmed, and a text of nothing but spaces gives an empty view.
std::string_view NodeNumberDigits(std::string_view node_number) {
    const std::size_t first = node_number.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    return node_number.substr(first, node_number.find_last_not_of(' ') - first + 1);
}

bool NodeNumberAboveOne(std::string_view node_number) {
    node_number = NodeNumberDigits(node_number);
    if (node_number.empty()) return false;
    bool above_one = false;
    std::uint32_t value = 0;
    for (char c : node_number) {
        if (c < '0' || c > '9') return false;
        // The value stops growing once it is above 1, so a long number cannot overflow. The loop
        // still runs to the end, so that "12a" is refused.
        if (!above_one) value = value * 10 + static_cast<std::uint32_t>(c - '0');
        above_one = above_one || value > 1;
    }
    return above_one;
}

std::string SubstituteCommandLine(std::string_view line, const NodeConfig& cfg) {
    return substitute_node_macros(line, cfg, PString<80>::CAPACITY);
}

std::string SubstituteInfoFilePath(std::string_view path, const NodeConfig& cfg) {
    // With npos as the limit, neither the first cut nor the later ones shorten anything.
    return substitute_node_macros(path, cfg, std::string::npos);
}

std::vector<std::string> RunDoorBatchLines(const NodeConfig& cfg, const DoorRecord& door,
                                           bool local_call) {
    // The pairs are nested: watchdog on, port unlocked, the door's commands, port locked, watchdog
    // off. Each command follows its own directory line, since the door may have changed the
    // directory.
    const bool watchdog = door.is_watchdog_used() && !local_call;
    const bool port = door.is_port_locked();
    std::vector<std::string> lines;
    if (watchdog) {
        lines.push_back(cfg.WatchdogDirCommand.str());
        lines.push_back(cfg.WatchdogOnCommand.str());
    }
    if (port) {
        lines.push_back(cfg.PortLockDirCommand.str());
        lines.push_back(cfg.PortUnlockCommand.str());
    }
    // Emptiness is tested before the macros are replaced, so a line holding only "$NB$" still adds
    // an empty line on node 1.
    for (const PString<80>& command : door.CommandLines) {
        if (!command.empty()) lines.push_back(SubstituteCommandLine(command, cfg));
    }
    if (port) {
        lines.push_back(cfg.PortLockDirCommand.str());
        lines.push_back(cfg.PortLockCommand.str());
    }
    if (watchdog) {
        lines.push_back(cfg.WatchdogDirCommand.str());
        lines.push_back(cfg.WatchdogOffCommand.str());
    }
    return lines;
}

} // namespace trevanti
