// The commands trshell carries out itself, as a table of handlers.
#pragma once

#include "shell/batch.h"
#include "shell/context.h"

namespace trevanti::shell {

// Runs a built-in command with its redirections.
void run_builtin(ShellContext& ctx, const Command& cmd);

// X: makes drive X current, in the directory it had when it was left.
void change_drive(ShellContext& ctx, char drive);

} // namespace trevanti::shell
