// The caller's time: minutes used and left, the host's scheduled event, and the limits
// that end a call.
#pragma once

#include <cstdint>

namespace trevanti::kit {

class Kit;

std::int32_t minutes_on(Kit& kit);
// Also kept as the minutes left of the caller record; may be zero or negative.
std::int32_t time_left(Kit& kit);
std::int32_t minutes_to_event(Kit& kit);
bool check_event(Kit& kit, bool warn);
void add_credit(Kit& kit, std::int32_t seconds);
void check_time_limit(Kit& kit);
void warn_disconnect(Kit& kit);
// A limit below 1 resets the count.
void count_input_error(Kit& kit, int limit);

} // namespace trevanti::kit
