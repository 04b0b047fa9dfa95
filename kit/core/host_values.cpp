/*
 * Nets the caller's daily download allowance against the bytes already taken, both read from the
 * host records held in the kit.
 */
#include "kit/core/host_values.h"

#include "kit/core/kit.h"
#include "shared/mbf.h"

namespace trevanti::kit {

namespace {
constexpr std::int64_t KBYTES_LEFT_MAX = 65535;
} // namespace

std::uint16_t kbytes_left(const Kit& kit) {
    const std::int16_t allowed = kit.pcboard_sys.int16(sys::KBYTES_ALLOWED);
    const std::int64_t today =
        allowed == UNLIMITED_KBYTES ? 0 : mbf_double_to_int(kit.user.at(usr::BYTES_TODAY));
    // With 100 allowed, 20 extra and 51300 bytes today, 122880 - 51300 = 71580 bytes remain, which
    // gives 69.
    const std::int64_t limit =
        (static_cast<std::int64_t>(allowed) + kit.user.word(usr::EXTRA_KBYTES)) * 1024;
    // Wide arithmetic: a saturated counter must not overflow the difference.
    const std::int64_t left = (limit - today) / 1024;
    if (left < 0) return 0;
    if (left >= KBYTES_LEFT_MAX) return static_cast<std::uint16_t>(KBYTES_LEFT_MAX);
    return static_cast<std::uint16_t>(left);
}

} // namespace trevanti::kit
