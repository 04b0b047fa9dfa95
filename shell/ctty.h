// CTTY: the caller's line as the console of the programs a batch file runs. After CTTY COM1
// every program gets a pseudo-terminal that trshell carries to and from the caller, and
// trshell's own text goes there too; CTTY CON, or the end of the batch file that gave it,
// gives the node's console back.
#pragma once

#include "shell/batch.h"
#include "shell/context.h"

#include "platform/process.h"

#include <memory>
#include <string_view>

namespace trevanti::platform {
class CallerLine;
class Clock;
} // namespace trevanti::platform
namespace trevanti::screen {
class LocalConsole;
}

namespace trevanti::shell {

// The caller's line while CTTY lasts, and the node's console showing what the caller sees.
struct CttySession {
    std::unique_ptr<platform::CallerLine> line;
    std::unique_ptr<platform::Clock> clock; // the console's
    std::unique_ptr<screen::LocalConsole> console;
    std::size_t frame = 0; // the batch file that gave it, by its start number
    CttySession();
    ~CttySession();
    CttySession(const CttySession&) = delete;
    CttySession& operator=(const CttySession&) = delete;
};

// CTTY COM1 (COM1 to COM4, AUX) and CTTY CON. Without a caller's line recorded (a caller at
// the node) it changes nothing and says nothing.
void builtin_ctty(ShellContext& ctx, const Command& cmd);
// Gives the console back once the batch file that gave CTTY has ended.
void ctty_check_scope(ShellContext& ctx);
void ctty_end(ShellContext& ctx);

// Programs run on the caller's line.
bool ctty_carrying(const ShellContext& ctx);
// Runs the program on a pseudo-terminal carried to the caller (its redirections stay); its
// exit status as wait_program gives it, or -1 when it could not be started (error set).
int ctty_run(ShellContext& ctx, platform::ProgramStart start, int& error);
// trshell's own text, CP437, to the caller and the node's console.
void ctty_write(ShellContext& ctx, std::string_view cp437);
// Waits for a key from the caller or the node (PAUSE); false when the caller has gone.
bool ctty_wait_key(ShellContext& ctx);
// The node's console is given back while a program carries the line itself (a DOS program)
// and taken over again afterwards.
void ctty_suspend(ShellContext& ctx);
void ctty_resume(ShellContext& ctx);

} // namespace trevanti::shell
