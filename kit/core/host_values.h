// Values the kit works out from the host's records rather than reading them as stored.
#pragma once

#include <cstdint>

namespace trevanti::kit {

class Kit;

// A daily download allowance of this many K-bytes is no limit.
inline constexpr std::int16_t UNLIMITED_KBYTES = 32767;

// The highest conference number the host has for this system: the conference rule leaves
// conference 0 as the only one, and callers belong to none of them.
inline constexpr int HIGHEST_CONFERENCE = 0;

// K-bytes the caller may still download today: the daily allowance plus the extra K-bytes,
// less what was downloaded today (not counted when the allowance is unlimited), 0 to 65535.
std::uint16_t kbytes_left(const Kit& kit);

} // namespace trevanti::kit
