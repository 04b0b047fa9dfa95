#include "shared/mbf.h"

#include <cmath>
#include <limits>

namespace trevanti {

namespace {

constexpr int MBF_BIAS = 128; // value = 0.1mmm (binary) x 2^(exponent - 128)

} // namespace

std::int32_t mbf_double_to_int(const std::uint8_t mbf[8]) {
    const int exponent = mbf[7];
    if (exponent == 0) return 0;
    const bool negative = (mbf[6] & 0x80) != 0;
    const int magnitude_bits = exponent - MBF_BIAS; // the value lies in [2^(bits-1), 2^bits)
    if (magnitude_bits <= 0) return 0;
    if (magnitude_bits > 31) {
        // 2^31 and more; of the negatives only -2^31 itself fits, and saturation gives it.
        return negative ? std::numeric_limits<std::int32_t>::min()
                        : std::numeric_limits<std::int32_t>::max();
    }
    // Forty mantissa bits with the hidden leading one restored.
    const std::uint64_t mantissa = (std::uint64_t{static_cast<std::uint8_t>(mbf[6] | 0x80)} << 32) |
                                   (std::uint64_t{mbf[5]} << 24) | (std::uint64_t{mbf[4]} << 16) |
                                   (std::uint64_t{mbf[3]} << 8) | std::uint64_t{mbf[2]};
    const auto whole = static_cast<std::int64_t>(mantissa >> (40 - magnitude_bits));
    return static_cast<std::int32_t>(negative ? -whole : whole);
}

double mbf_single_to_double(const std::uint8_t mbf[4]) {
    const int exponent = mbf[3];
    if (exponent == 0) return 0.0;
    const bool negative = (mbf[2] & 0x80) != 0;
    const std::uint32_t mantissa = (std::uint32_t{static_cast<std::uint8_t>(mbf[2] | 0x80)} << 16) |
                                   (std::uint32_t{mbf[1]} << 8) | std::uint32_t{mbf[0]};
    const double value = std::ldexp(static_cast<double>(mantissa), exponent - MBF_BIAS - 24);
    return negative ? -value : value;
}

std::array<std::uint8_t, 8> int_to_mbf_double(std::int32_t value) {
    std::array<std::uint8_t, 8> out{};
    if (value == 0) return out;
    const bool negative = value < 0;
    std::uint64_t magnitude = negative ? static_cast<std::uint64_t>(-std::int64_t{value})
                                       : static_cast<std::uint64_t>(value);
    int bits = 0;
    for (std::uint64_t m = magnitude; m != 0; m >>= 1) ++bits;
    // Leading one at bit 55, the top of the 56-bit mantissa; it is replaced by the sign.
    std::uint64_t mantissa = magnitude << (56 - bits);
    mantissa &= ~(std::uint64_t{1} << 55);
    for (int i = 0; i < 7; ++i) out[i] = static_cast<std::uint8_t>(mantissa >> (8 * i));
    if (negative) out[6] |= 0x80;
    out[7] = static_cast<std::uint8_t>(MBF_BIAS + bits);
    return out;
}

} // namespace trevanti
