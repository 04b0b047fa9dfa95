// The clock in the units the kit counts in, and waiting without using the processor.
#pragma once

#include <cstdint>

namespace trevanti::kit {

class Kit;

int minute_of_day(Kit& kit);          // 0..1439
std::int32_t second_of_day(Kit& kit); // 0..86399
std::int32_t ms_of_day(Kit& kit);     // hundredths count as 10 ms
// Waits for input from the caller or the node's keyboard, or until the next second of the
// clock begins, when a waiting loop acts next (its time checks, a bell, a time-out); never
// longer than at_most_ms. What is queued for the caller is handed to the line first.
void give_up_slice(Kit& kit, std::uint32_t at_most_ms = 1000);
// Waits n milliseconds; passing midnight ends the wait early.
void delay_ms(Kit& kit, std::uint32_t ms);

} // namespace trevanti::kit
