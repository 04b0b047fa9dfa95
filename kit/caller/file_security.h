// The host's file-security list: which files a caller may see, and the passwords some need.
#pragma once

#include <cstdint>
#include <string_view>

namespace trevanti::kit {

class Kit;

inline constexpr char DOWNLOAD_SECURITY_REASON[] = "Insufficient Download Security for";

// True when the caller may see the file. The first record of the list whose directory and
// pattern fit the file decides; a file the list does not name is free. A list that cannot
// be opened is fatal.
bool check_file_access(Kit& kit, std::string_view file, std::string_view list);

// True when the caller's level reaches level and, if there is a password, the caller types
// it. The password typed is never shown or logged.
bool ask_access_password(Kit& kit, std::string_view label, std::uint16_t level,
                         std::string_view password, std::string_view reason);

} // namespace trevanti::kit
