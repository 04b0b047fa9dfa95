// The commands trshell carries out itself, as a table of handlers.
#pragma once

#include "shell/batch.h"
#include "shell/context.h"

namespace trevanti::shell {

// One built-in command with its names and its handler.
struct BuiltinCommand {
    std::string_view name;
    std::string_view alias; // another name it answers to, or ""
    void (*run)(ShellContext& ctx, const Command& cmd);
    bool passes_redirections; // CALL and FOR hand theirs on to what they run
};

// The built-in command an upper-case name stands for, or none.
const BuiltinCommand* find_builtin(std::string_view name);

// Runs a built-in command with its redirections.
void run_builtin(ShellContext& ctx, const Command& cmd);

// X: makes drive X current, in the directory it had when it was left.
void change_drive(ShellContext& ctx, char drive);

} // namespace trevanti::shell
