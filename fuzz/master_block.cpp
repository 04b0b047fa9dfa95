// A master environment block holds whatever other programs left in it: any bytes read as
// entries without fault, and a change keeps the block's size and, when it succeeds, leaves
// the new entry in the block.
#include "platform/master_environment.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    // The first byte picks how much of the rest is the block; the remainder is the value.
    if (bytes.empty()) return 0;
    const std::size_t cut =
        std::min<std::size_t>(bytes.size() - 1, static_cast<unsigned char>(bytes[0]) * 4U);
    std::string block(bytes.substr(1, cut));
    const std::string value(bytes.substr(1 + cut).substr(0, bytes.substr(1 + cut).find('\0')));
    if (trevanti::platform::env_block_used(block) > block.size()) std::abort();
    const auto entries = trevanti::platform::env_block_entries(block);
    for (const std::string& e : entries)
        if (e.empty() || e.find('\0') != std::string::npos) std::abort();
    const std::size_t before = block.size();
    const bool ok = trevanti::platform::env_block_set(block, "PCBDOOR=", value);
    if (block.size() != before) std::abort();
    if (ok && !value.empty()) {
        const auto after = trevanti::platform::env_block_entries(block);
        if (after.empty() || after.back() != "PCBDOOR=" + value) std::abort();
    }
    if (!ok && block != bytes.substr(1, cut)) std::abort(); // a refusal changes nothing
    return 0;
}
