#include "kit/terminal/command_translation.h"

#include "kit/core/kit.h"
#include "kit/core/kit_text.h"
#include "kit/terminal/command_words.h"
#include "kit/terminal/display_file.h"
#include "kit/terminal/paging.h"
#include "platform/runtime_error.h"
#include "shared/tools.h"

#include <optional>

namespace trevanti::kit {

namespace {

// The translation table to read: its language variant when the caller has a language and the
// variant exists; "" when there is none.
std::string translation_table(Kit& kit, std::string_view table_name) {
    std::string table(table_name.substr(0, 50));
    if (table.empty()) return {};
    std::string localised = table + std::string(kit.caller.Language.view());
    if (!kit.caller.Language.empty() && kit.dos.file_exists(localised)) return localised;
    return kit.dos.file_exists(table) ? table : std::string();
}

// The replacement of the first line "level word replacement" of the table whose word is the
// command word and whose level the caller has.
std::optional<std::string> find_translation(Kit& kit, const std::string& table) {
    KitText file(kit.dos);
    file.assign(table);
    if (std::uint16_t error = file.reset(); error != 0) {
        const int code = error == TEXT_ERROR_REPORTED ? kit.dos.last_error() : error;
        platform::runtime_error(code, table + ": " + platform::error_words(code));
    }
    kit.readbas.comment = ';';
    std::optional<std::string> replacement;
    std::string line;
    while (!replacement && file.read_line(line, 128)) {
        if (std::size_t c = line.find(kit.readbas.comment); c != std::string::npos) line.resize(c);
        line = trim_right(line);
        if (line.empty()) continue;
        const std::int32_t level = text_to_number(split_word(line));
        const std::string from = split_word(line);
        if (kit.caller.Security >= level && from == kit.term.command_word.view())
            replacement = line;
    }
    file.close();
    return replacement;
}

// The command word becomes its replacement; "DISP-name rest" shows the display file and leaves
// the rest as the command.
void apply_translation(Kit& kit, const std::string& replacement) {
    TerminalState& term = kit.term;
    if (kit.caller.capture_on)
        kit.capture.write_line("[xlat: from=" + term.command_word.str() + " to=" + replacement +
                               " " + term.command_line.str() + "]");
    term.command_word = replacement;
    if (replacement.rfind("DISP-", 0) != 0) return;
    std::string rest = replacement.substr(5);
    const std::string name = split_word(rest);
    display_request(kit, name);
    if (term.line_count.output_stopped()) wait_enter(kit);
    term.command_word = rest;
}

} // namespace

void translate_command(Kit& kit, std::string_view table_name) {
    next_command(kit);
    if (!kit.term.command_word.empty()) {
        if (const std::string table = translation_table(kit, table_name); !table.empty()) {
            if (std::optional<std::string> replacement = find_translation(kit, table))
                apply_translation(kit, *replacement);
        }
    }
    push_back_command(kit);
}

} // namespace trevanti::kit
