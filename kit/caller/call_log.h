// The host's caller log: one entry of exactly 62 characters and CR LF per event, shared by
// every node.
#pragma once

#include <string_view>

namespace trevanti::kit {

class Kit;

inline constexpr std::size_t LOG_ENTRY_WIDTH = 62;

void log_line(Kit& kit, std::string_view text);

} // namespace trevanti::kit
