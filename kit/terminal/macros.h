// Text macros and colour words filled in from the caller's data.
#pragma once

#include <string>
#include <string_view>

namespace trevanti::kit {

class Kit;

inline constexpr std::size_t MACRO_COUNT = 68;

// Replaces macros and colour words; the result is at most 255 characters.
std::string expand_macros(Kit& kit, std::string_view text);

} // namespace trevanti::kit
