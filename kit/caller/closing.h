// The orderly end of a call: the caller's data back to the host, the port released.
#pragma once

#include <cstdint>

namespace trevanti::kit {

class Kit;

inline constexpr int CLOSED_EXIT_CODE = 0;

// Never returns: the program ends with exit code 0.
[[noreturn]] void close_call(Kit& kit);
void log_off(Kit& kit);
void log_minutes_used(Kit& kit, std::int32_t minutes);

} // namespace trevanti::kit
