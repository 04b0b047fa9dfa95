// The one way out for errors the kit cannot recover from: logged to $door.err, shown on
// both screens and in the caller log, exit code 99, nothing written back to the host.
#pragma once

#include <cstdint>
#include <string_view>

namespace trevanti::kit {

class Kit;

inline constexpr int FATAL_EXIT_CODE = 99;
inline constexpr char DOOR_ERROR_LOG[] = "$door.err";

// Open-failure numbers of "[$5W$] Can't open: $3$".
inline constexpr std::uint16_t OPEN_FAILURE_KIT_CONFIG = 10000;
inline constexpr std::uint16_t OPEN_FAILURE_READ_RECORD = 9999;
inline constexpr std::uint16_t OPEN_FAILURE_WRITE_RECORD = 9998;
inline constexpr std::uint16_t OPEN_FAILURE_PCBOARD_DAT = 108;
inline constexpr std::uint16_t OPEN_FAILURE_PCBOARD_SYS = 112;
inline constexpr std::uint16_t OPEN_FAILURE_FILE_SECURITY = 701;

[[noreturn]] void fatal_error(Kit& kit, std::string_view text);
// what, when known, names what failed; it goes only into the report on standard error.
[[noreturn]] void fatal_report(Kit& kit, std::string_view message, std::string_view what = {});
// Can't open the current file: names it with the number of the place that needed it.
[[noreturn]] void open_failure(Kit& kit, std::uint16_t number);

// "Runtime error: N PC=SSSS:OOOO" through the fatal report.
[[noreturn]] void exit_hook(Kit& kit, int code, std::uint32_t site, std::string_view what = {});
// Makes run-time errors (and the faults that stand for them) end through exit_hook.
void install_exit_hook(Kit& kit);
void remove_exit_hook();

} // namespace trevanti::kit
