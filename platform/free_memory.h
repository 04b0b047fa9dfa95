// What memory the machine has free, for the kit's answer to a program asking how much it may
// still allocate.
#pragma once

#include <cstdint>
#include <optional>

namespace trevanti::platform {

// The bytes of physical memory free now; nothing when the system cannot say.
std::optional<std::uint64_t> free_memory_bytes();

} // namespace trevanti::platform
