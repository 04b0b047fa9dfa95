#include "shell/executor.h"

#include "shell/builtins.h"
#include "shell/ctty.h"
#include "shell/programs.h"

#include <algorithm>
#include <cstdlib>

namespace trevanti::shell {

namespace {

// A batch that has run this many lines without starting a program is looping (RUNDOOR in
// RUNDOOR.BAT, an endless GOTO): each further line waits a little, so the node's loop never
// burns a core, until a program starts again.
constexpr std::size_t LINES_WITHOUT_PROGRAM = 10000;
constexpr std::uint32_t LOOPING_LINE_PAUSE_MS = 10;

bool holds(ShellContext& ctx, const Condition& c) {
    bool result = false;
    switch (c.kind) {
    case Condition::Kind::Exist:
        result = file_exists(ctx, c.left);
        break;
    case Condition::Kind::ErrorLevel: {
        // Levels run 0 to 255; a number of more digits is above them all.
        const std::string_view digits =
            std::string_view(c.left).substr(std::min(c.left.find_first_not_of('0'), c.left.size()));
        result = digits.size() <= 3 && ctx.errorlevel >= std::atoi(std::string(digits).c_str());
        break;
    }
    case Condition::Kind::Equal:
        result = c.left == c.right;
        break;
    }
    return result != c.negated;
}

} // namespace

void execute(ShellContext& ctx, const Command& cmd) {
    if (cmd.kind == Command::Kind::Error) {
        tell(ctx, cmd.error);
        return;
    }
    for (const Condition& c : cmd.conditions)
        if (!holds(ctx, c)) return;
    switch (cmd.kind) {
    case Command::Kind::Drive:
        change_drive(ctx, cmd.word[0]);
        break;
    case Command::Kind::Builtin:
        run_builtin(ctx, cmd);
        break;
    case Command::Kind::Program:
        run_program(ctx, cmd, false);
        break;
    default:
        break;
    }
}

void run_line(ShellContext& ctx, std::string_view line) {
    if (label_of(line) || ctx.frames.empty()) return;
    const BatchFrame& frame = ctx.frames.back();
    const ExpandSource source{frame.params, frame.shift,
                              [&](std::string_view name) { return master_variable(ctx, name); }};
    const std::string expanded = expand_line(line, source);
    const Command cmd = parse_line(expanded);
    // As COMMAND.COM shows it: an empty line, then the prompt with the command.
    if (ctx.echo && !cmd.quiet && cmd.kind != Command::Kind::Empty)
        out(ctx, CRLF + current_dos_dir(ctx) + ">" + std::string(trim(expanded)));
    execute(ctx, cmd);
}

void run_batches(ShellContext& ctx, std::size_t depth) {
    while (ctx.frames.size() > depth && !ctx.exit_requested && ctx.signals.ending == 0) {
        BatchFrame& frame = ctx.frames.back();
        if (frame.next >= frame.lines.size()) {
            ctx.frames.pop_back();
            ctty_check_scope(ctx);
            continue;
        }
        const std::string line = frame.lines[frame.next++];
        if (ctx.lines_since_program >= LINES_WITHOUT_PROGRAM)
            ctx.clock.sleep_ms(LOOPING_LINE_PAUSE_MS);
        else
            ++ctx.lines_since_program;
        run_line(ctx, line);
        ctty_check_scope(ctx);
    }
    ctty_check_scope(ctx);
}

} // namespace trevanti::shell
