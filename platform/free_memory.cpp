/*
 * Works out free physical memory as available pages times page size.
 */
#include "platform/free_memory.h"

#include <unistd.h>

namespace trevanti::platform {

std::optional<std::uint64_t> free_memory_bytes() {
    const long pages = ::sysconf(_SC_AVPHYS_PAGES);
    const long page_size = ::sysconf(_SC_PAGESIZE);
    // sysconf gives -1 on failure, which the casts would make huge.
    if (pages <= 0 || page_size <= 0) return std::nullopt;
    return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page_size);
}

} // namespace trevanti::platform
