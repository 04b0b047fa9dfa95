// Any bytes parse without fault; a parsed configuration written out and parsed again gives
// the same values, since every parsed field fits the widths the menu reads. The editor's
// reading round-trips the same way.
#include "shared/node_config.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    trevanti::NodeConfig edited;
    trevanti::ParseNodeConfigForEditor(bytes, edited);
    const std::string saved = trevanti::NodeConfigLines(edited);
    trevanti::NodeConfig reread;
    trevanti::ParseNodeConfigForEditor(saved, reread);
    if (trevanti::NodeConfigLines(reread) != saved) std::abort();

    trevanti::NodeConfig cfg;
    if (trevanti::ParseNodeConfig(bytes, cfg) != 0) return 0;
    const std::string written = trevanti::NodeConfigLines(cfg);
    trevanti::NodeConfig back;
    if (trevanti::ParseNodeConfig(written, back) != 0) std::abort();
    if (trevanti::NodeConfigLines(back) != written) std::abort();
    if (back.is_goodbye_enabled() != cfg.is_goodbye_enabled()) std::abort();
    if (back.is_stacking_enabled() != cfg.is_stacking_enabled()) std::abort();
    return 0;
}
