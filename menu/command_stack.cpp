/*
 * Keeps the waiting commands as one string of words in a master environment variable, not in the
 * object, so each call finds the block and reads or writes it anew.
 */
#include "kit/terminal/output.h"
#include "menu/menu.h"
#include "platform/master_environment.h"

namespace trevanti::menu {

namespace {

constexpr char BAD_ENVIRONMENT[] = "Bad Env";

platform::EnvironmentBlock master(kit::Kit& kit) {
    return platform::FindMasterEnvironment(kit.os.env);
}

} // namespace

bool CommandStack::has_commands() {
    return !platform::GetMasterVariable(master(kit_), STACK_VARIABLE).empty();
}

std::optional<std::string> CommandStack::pop() {
    const platform::EnvironmentBlock block = master(kit_);
    const std::string value = platform::GetMasterVariable(block, STACK_VARIABLE);
    if (value.empty()) return std::nullopt;
    const std::size_t space = value.find(' ');
    const std::string rest = space == std::string::npos ? "" : value.substr(space + 1);
    // When the write fails the command is still returned and the old value stays, so the next pop
    // can give it again.
    if (!platform::SetMasterVariable(block, STACK_VARIABLE, rest))
        kit::out_line(kit_, BAD_ENVIRONMENT);
    return value.substr(0, space);
}

// Replaces what was stacked instead of adding to it. "A;B;C" is stored as "A B C", from which pop
// returns "A" and leaves "B C".
bool CommandStack::push(std::string_view line) {
    std::string value(line);
    for (char& c : value)
        if (c == ',' || c == ':' || c == ';') c = ' ';
    if (platform::SetMasterVariable(master(kit_), STACK_VARIABLE, value)) return true;
    kit::out_line(kit_, BAD_ENVIRONMENT);
    return false;
}

void CommandStack::clear() {
    platform::SetMasterVariable(master(kit_), STACK_VARIABLE, "");
}

} // namespace trevanti::menu
