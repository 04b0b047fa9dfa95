// The file-security list's pattern match of a file name against `?` and `*`.
#pragma once

#include <string_view>

namespace trevanti::kit {

// "*.*" matches every name; "*." a name without a dot or with its first dot after position 9.
// Any other pattern is compared with the name cut to 12 characters and upper-cased; the
// pattern itself is taken as it stands (the list reader has upper-cased it).
bool wildcard_match(std::string_view pattern, std::string_view name);

} // namespace trevanti::kit
