// What one half of the kit asks of the other goes through these tables in the kit context:
// the core and the caller side show text to the caller and read from the caller through the
// terminal's steps, the terminal side asks the caller side whether a file may be shown. Each
// half fills its own table (connect_terminal, connect_caller) when the kit is put together,
// so neither half includes the other.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace trevanti::kit {

class Kit;

// The terminal side's steps, each as the function of the same name there.
struct TerminalSteps {
    void (*out_line)(Kit&, std::string_view) = nullptr;
    void (*out_macro_text)(Kit&, std::string_view) = nullptr;
    void (*out_macro_line)(Kit&, std::string_view) = nullptr;
    void (*out_newline)(Kit&) = nullptr;
    void (*out_bell)(Kit&) = nullptr;
    void (*erase_output_line)(Kit&, int extra) = nullptr;
    void (*send_default_colour)(Kit&) = nullptr;
    void (*print_text)(Kit&, std::string_view) = nullptr;
    std::string (*expand_macros)(Kit&, std::string_view) = nullptr;
    void (*read_line)(Kit&, std::string& line, std::size_t max, bool echo) = nullptr;
    void (*pause_if_needed)(Kit&) = nullptr;
    void (*force_redisplay)(Kit&) = nullptr;
    void (*check_carrier)(Kit&) = nullptr;
    void (*start_charset)(Kit&) = nullptr;
    void (*status_init)(Kit&) = nullptr;
    void (*status_clear)(Kit&) = nullptr;
    void (*show_file)(Kit&, std::string_view name) = nullptr;
};

// The caller side's steps, each as the function of the same name there.
struct CallerSteps {
    bool (*check_file_access)(Kit&, std::string_view file, std::string_view list) = nullptr;
};

} // namespace trevanti::kit
