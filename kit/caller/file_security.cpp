#include "kit/caller/file_security.h"

#include "kit/caller/fatal.h"
#include "kit/caller/wildcard.h"
#include "kit/core/call_log.h"
#include "kit/core/kit.h"
#include "kit/core/readbas.h"
#include "shared/tools.h"

#include <optional>
#include <string>

namespace trevanti::kit {

namespace {

constexpr std::size_t PASSWORD_MAX = 20;
constexpr std::size_t LEVEL_FIELD_MAX = 10; // as the number field reader takes it
constexpr char PASSWORD_PROMPT[] = "$YELLOW$Enter password for ($3$) access: ";
// Names the file, never what was typed.
constexpr char WRONG_PASSWORD[] = "Incorrect password for ($4$)!";

// Passwords the host keeps for its own transfer rules; they guard nothing here.
bool no_password(std::string_view password) {
    return password.empty() || password == "FREEFILE" || password == "NOTIME";
}

// The level field as a number of 0 to 65535 (an empty field is 0); nothing for a field that
// is no such number, which then lets nobody see the file.
std::optional<std::uint16_t> level_of(std::string_view field) {
    std::uint32_t value = 0;
    for (const char c : trim_right(field)) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<std::uint32_t>(c - '0');
        if (value > 0xFFFF) return std::nullopt;
    }
    return static_cast<std::uint16_t>(value);
}

void refuse_access(Kit& kit, std::string_view label, std::string_view reason) {
    kit.params.text3 = label;
    show_and_log(kit, std::string(reason) + " ($3$)", true);
    kit.terminal.pause_if_needed(kit);
}

} // namespace

bool check_file_access(Kit& kit, std::string_view file, std::string_view list) {
    const std::string reason = DOWNLOAD_SECURITY_REASON;
    const std::string dir = dir_part(file);
    const std::string name = name_part(file);

    openfile(kit, list);
    if (!kit.readbas.opened) {
        kit.dos.set_current_name(list); // an empty name never reached the file layer
        open_failure(kit, OPEN_FAILURE_FILE_SECURITY);
    }
    while (!rb_at_end(kit)) {
        const std::string record_dir = rb_word(kit);
        const std::string pattern = rb_word(kit);
        const std::optional<std::uint16_t> level = level_of(rb_field(kit, LEVEL_FIELD_MAX));
        std::string password = rb_word(kit);
        if (no_password(password)) password.clear();

        if (!record_dir.empty() && record_dir != dir) continue;
        const bool every_file = pattern.empty() || pattern == "*.*";
        const std::string label = every_file ? name : pattern;
        // An empty pattern stands for every file, as "*.*" does.
        if (every_file || wildcard_match(pattern, name)) {
            closefile(kit);
            if (!level) {
                refuse_access(kit, label, reason);
                return false;
            }
            return ask_access_password(kit, label, *level, password, reason);
        }
    }
    closefile(kit);
    return true;
}

bool ask_access_password(Kit& kit, std::string_view label, std::uint16_t level,
                         std::string_view password, std::string_view reason) {
    if (kit.caller.Security < static_cast<int>(level)) {
        refuse_access(kit, label, reason);
        return false;
    }
    if (password.empty()) return true;

    kit.params.text3 = label;
    kit.terminal.out_macro_text(kit, PASSWORD_PROMPT);
    std::string answer;
    kit.terminal.read_line(kit, answer, PASSWORD_MAX, false);
    kit.terminal.out_newline(kit);
    if (answer.empty() || kit.caller.CallEnded) return false;

    upcase_text(answer);
    if (answer == password) return true;
    kit.params.text4 = label;
    show_and_log(kit, WRONG_PASSWORD, true);
    kit.terminal.pause_if_needed(kit);
    return false;
}

} // namespace trevanti::kit
