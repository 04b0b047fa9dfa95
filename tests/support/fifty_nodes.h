// Fifty nodes of one board at once: each logs caller-log entries and saves its own USERS
// record after each entry; what the shared files hold afterwards.
#pragma once

#include "kit/core/call_log.h"
#include "kit/core/kit.h"
#include "tests/support/processes.h"

#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace trevanti::testing {

inline constexpr int FIFTY_NODES = 50;
inline constexpr std::uint16_t USER_RECORD_SIZE = 400;

// The USERS file the nodes start with: one empty record for each.
inline std::string fifty_empty_user_records() {
    return std::string(static_cast<std::size_t>(FIFTY_NODES) * USER_RECORD_SIZE, '\0');
}

struct FiftyNodesResult {
    bool all_exited_0 = false;
    int whole = 0;      // entries in the log that are one node's entry, whole
    int distinct = 0;   // of them, different ones (whole - distinct were written twice)
    int torn = 0;       // 64-byte places in the log holding anything else (-1: not 64-byte places)
    int users_last = 0; // USERS records that hold their node's last save
};

// How a node saves a USERS record: the kit's record writer.
using SaveRecord = void (*)(kit::Kit& kit, std::string_view name, std::uint16_t index,
                            const void* buffer, std::uint16_t size);

// node_kit(node) makes, in the node's own process, the kit it runs with (its caller log and
// USERS on drive C as C:\CALLER and C:\USERS); read_back(name) gives the shared file's bytes.
inline FiftyNodesResult
fifty_nodes_log_and_save(int entries, const std::function<kit::Kit&(int node)>& node_kit,
                         SaveRecord save,
                         const std::function<std::string(const std::string& name)>& read_back) {
    FiftyNodesResult result;
    result.all_exited_0 = run_in_processes(FIFTY_NODES, [&](int node) {
        kit::Kit& kit = node_kit(node);
        kit.caller.caller_log_name = "C:\\CALLER";
        for (int i = 0; i < entries; ++i) {
            kit::log_line(kit, "node " + std::to_string(node) + " entry " + std::to_string(i));
            std::string record = "node " + std::to_string(node) + " save " + std::to_string(i);
            record.resize(USER_RECORD_SIZE, ' ');
            save(kit, "C:\\USERS", static_cast<std::uint16_t>(node), record.data(),
                 USER_RECORD_SIZE);
        }
        return 0;
    });
    const std::string log = read_back("CALLER");
    std::map<std::string, int> seen;
    if (log.size() % 64 != 0) result.torn = -1;
    for (std::size_t at = 0; result.torn >= 0 && at + 64 <= log.size(); at += 64) {
        std::string entry = log.substr(at, 62);
        entry.erase(entry.find_last_not_of(' ') + 1);
        const bool whole = log.substr(at + 62, 2) == "\r\n" && entry.rfind("node ", 0) == 0 &&
                           entry.find(" entry ") != std::string::npos;
        if (!whole) {
            ++result.torn;
            continue;
        }
        ++result.whole;
        if (++seen[entry] == 1) ++result.distinct;
    }
    const std::string users = read_back("USERS");
    for (int node = 0; node < FIFTY_NODES; ++node) {
        const std::string last =
            "node " + std::to_string(node) + " save " + std::to_string(entries - 1) + " ";
        if (users.compare(static_cast<std::size_t>(node) * USER_RECORD_SIZE, last.size(), last) ==
            0)
            ++result.users_last;
    }
    return result;
}

} // namespace trevanti::testing
