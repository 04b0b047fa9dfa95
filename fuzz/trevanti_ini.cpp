// Any bytes as TREVANTI.INI, for any node: read without fault; a refusal names its line, and
// settings that are taken keep to the ranges of their keys.
#include "kit/core/trevanti_ini.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string node = std::to_string(data[0] % 4);
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    const trevanti::kit::TrevantiIniResult r = trevanti::kit::read_trevanti_ini(text, node);
    if (!r.ok) {
        if (!r.error.starts_with("TREVANTI.INI ")) std::abort();
        return 0;
    }
    const trevanti::kit::TrevantiSettings& s = r.settings;
    if (s.page_start < 0 || s.page_start >= 1440 || s.page_end < 0 || s.page_end >= 1440)
        std::abort();
    if (s.keyboard_timeout < 0 || s.keyboard_timeout > 1440) std::abort();
    if (s.com_port < 1 || s.com_port > 8) std::abort();
    if (s.caller_log.size() > 50 || s.logoff_screen.size() > 50 || s.file_security.size() > 50)
        std::abort();
    for (const std::string* t : {&s.board_name, &s.sysop_name, &s.caller_log, &s.logoff_screen})
        for (char c : *t)
            if (static_cast<unsigned char>(c) < 32 && c != '\t') std::abort();
    return 0;
}
