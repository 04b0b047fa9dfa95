// Text screens shown to the caller line by line, in the variant that fits the caller best:
// with or without ANSI colour, for the caller's security level and language.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace trevanti::kit {

class Kit;

// Modes of display_file.
inline constexpr std::uint8_t DISPLAY_SCREEN = 1;
// Lines are always macro-expanded and a leading ";" shows as a blank.
inline constexpr std::uint8_t DISPLAY_COMMENTED = 2;

// Shows the best variant of the named screen (name cut to 50); nothing when none exists.
void display_file(Kit& kit, std::string_view name, std::uint8_t mode);
// display_file of a variant already chosen by resolve_display_name (nothing when empty).
void display_resolved_file(Kit& kit, std::string_view resolved, std::uint8_t mode);
// display_file in mode 1.
void show_file(Kit& kit, std::string_view name);
// A screen a translated command asks for: shown when it exists and the file-security list
// lets the caller see it, else the refusal is shown and logged.
void display_request(Kit& kit, std::string_view name);

// The variant display_file would show, tried in order: with "G" and the language, with
// "G", with the language, the name alone, each first with the security level in place of
// its first three letters. Empty when none exists.
std::string resolve_display_name(Kit& kit, std::string_view name);

} // namespace trevanti::kit
