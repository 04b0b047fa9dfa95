// The host's node status file: the list of the nodes (Alt-M) and the chat requests of other
// nodes for this one.
#pragma once

#include <cstdint>
#include <string>

namespace trevanti::kit {

class Kit;

// Records of the host's node status file.
inline constexpr std::uint16_t NODE_RECORD_SIZE = 53;
inline constexpr std::int16_t NODE_RECORD_BUFFER = 20;

// Lists the nodes of the host's node status file.
void node_status(Kit& kit);
// Announces the nodes whose status record asks this node for a chat.
void check_chat_requests(Kit& kit);

// What a node status letter means, fitted to 21 characters.
std::string node_status_text(char letter);

} // namespace trevanti::kit
