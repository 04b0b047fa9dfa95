// Counters and reals in Microsoft Binary Format, as the host's BASIC heritage stores them.
#pragma once

#include <array>
#include <cstdint>

namespace trevanti {

// An 8-byte MBF double (byte 7 exponent, byte 6 sign and top mantissa bits) truncated toward
// zero. Only the exponent and bytes 2 to 6 are looked at. Values beyond the 32-bit range
// saturate to INT32_MAX or INT32_MIN.
std::int32_t mbf_double_to_int(const std::uint8_t mbf[8]);

// A 4-byte MBF single (byte 3 exponent, byte 2 sign and top mantissa bits).
double mbf_single_to_double(const std::uint8_t mbf[4]);

// The exact MBF double of a 32-bit integer (bytes 0 and 1 always zero).
std::array<std::uint8_t, 8> int_to_mbf_double(std::int32_t value);

} // namespace trevanti
