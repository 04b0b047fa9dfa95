// Running batch files: commands carried out against the context of the run.
#pragma once

#include "shell/batch.h"
#include "shell/context.h"

#include <string_view>

namespace trevanti::shell {

// Runs batch files until no more than depth are left, EXIT, or a signal ends trshell.
void run_batches(ShellContext& ctx, std::size_t depth = 0);

// Runs one line of the innermost batch: expanded, parsed, echoed while ECHO is on, carried
// out.
void run_line(ShellContext& ctx, std::string_view line);

// Carries out a parsed command when its IF conditions hold.
void execute(ShellContext& ctx, const Command& cmd);

} // namespace trevanti::shell
