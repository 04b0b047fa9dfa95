/*
 * Writes events to the caller log as fixed-width entries; show_and_log can show the text to the
 * caller first, then passes it indented to log_line.
 */
#include "kit/core/call_log.h"

#include "kit/core/kit.h"
#include "kit/core/kit_text.h"
#include "shared/text_lines.h"

#include <string>

namespace trevanti::kit {

namespace {
constexpr std::size_t LOGGED_TEXT_MAX = 128;
constexpr std::string_view LOG_INDENT = "      ";
} // namespace

void log_line(Kit& kit, std::string_view text) {
    // Names and texts from the host or the caller never break the 64-byte entries.
    std::string entry = BlankControlCharacters(kit.expand(text));
    // Printed before the log checks, so the printer gets the unpadded entry even when no log can
    // be opened.
    if (kit.pcboard_sys.flag(sys::PRINTER)) kit.terminal.print_text(kit, entry + "\r\n");
    if (kit.caller.caller_log_name.empty()) return;
    KitText log(kit.dos);
    log.assign(kit.caller.caller_log_name.view());
    if (log.append() != 0) return;
    // Pads or cuts to 62, so an indented text keeps 56 characters.
    entry.resize(LOG_ENTRY_WIDTH, ' ');
    log.write_line(entry);
    log.close();
}

void show_and_log(Kit& kit, std::string_view text, bool show) {
    text = text.substr(0, LOGGED_TEXT_MAX);
    if (show) kit.terminal.out_macro_line(kit, "$WHITE$" + std::string(text));
    log_line(kit, std::string(LOG_INDENT) + std::string(text));
}

} // namespace trevanti::kit
