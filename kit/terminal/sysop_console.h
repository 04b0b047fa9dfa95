// The sysop's console: the status area at the bottom of the node's screen, the function
// keys that act on the call, the operator page, the chat, the DOS shell and the node list.
#pragma once

#include "screen/keys.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace trevanti::kit {

class Kit;

// Modes of the status area.
inline constexpr std::uint8_t STATUS_CALL = 0;
inline constexpr std::uint8_t STATUS_KEY_HELP = 1;
inline constexpr std::uint8_t STATUS_AREAS = 2;
inline constexpr std::uint8_t STATUS_CALLER = 3;

// Scan codes of the keys the console acts on.
namespace scan = screen::scan;

// Records of the host's node status file.
inline constexpr std::uint16_t NODE_RECORD_SIZE = 53;
inline constexpr std::int16_t NODE_RECORD_BUFFER = 20;

// The highest conference number this system knows; callers belong to none of them.
inline constexpr int HIGHEST_CONFERENCE = 0;

// At the end of the call's start-up: room for the status area, drawn in mode 0.
void status_init(Kit& kit);
void status_line(Kit& kit, std::uint8_t mode);
// The status area drawn again in the mode it shows.
void redraw_status(Kit& kit);
void status_clear(Kit& kit);
void set_activity(Kit& kit, char code);
// An extended key of the node's keyboard (its scan code); the status area is drawn after it.
void sysop_key(Kit& kit, std::uint8_t scan_code);
// The caller's page (the menu has asked for the reason).
void operator_page(Kit& kit);
void sysop_chat(Kit& kit);
void dos_shell(Kit& kit);
// Lists the nodes of the host's node status file.
void node_status(Kit& kit);
// Announces the nodes whose status record asks this node for a chat.
void check_chat_requests(Kit& kit);

// The 70 marks of the areas line from conference offset on: "M" for 0, the tens digit on
// multiples of 10 (the hundreds digit in the mark before), "." between, blank past highest.
std::string conference_marks(std::uint16_t offset, int highest);
// What a node status letter means, fitted to 21 characters.
std::string node_status_text(char letter);

} // namespace trevanti::kit
