// The clock in the units the kit counts in, and waiting without using the processor.
#pragma once

#include <cstdint>

namespace trevanti::kit {

class Kit;

int minute_of_day(Kit& kit);          // 0..1439
std::int32_t second_of_day(Kit& kit); // 0..86399
std::int32_t ms_of_day(Kit& kit);     // hundredths count as 10 ms
// Waits up to 10 ms for input from the caller or the node's keyboard.
void give_up_slice(Kit& kit);
// Waits n milliseconds; passing midnight ends the wait early.
void delay_ms(Kit& kit, std::uint32_t ms);

} // namespace trevanti::kit
