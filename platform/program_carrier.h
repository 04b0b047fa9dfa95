// Carrying a caller's line to a program on a program side of its own (CTTY's pseudo-terminal)
// and back while it runs: the caller's bytes to the
// program's side, its output to the caller and to the node's console, the node's keys to the
// program; a caller who hangs up ends the program (SIGHUP, then SIGTERM, then SIGKILL to its
// process group).
#pragma once

#include "platform/caller_line.h"
#include "platform/program_side.h"

#include <string>
#include <string_view>

#include <sys/types.h>

namespace trevanti::platform {

// The node's console while a program talks to the caller.
class CarriedConsole {
  public:
    virtual ~CarriedConsole() = default;
    // What the caller sees, in CP437.
    virtual void show(std::string_view cp437) = 0;
    // Descriptor that becomes readable when the node's keyboard has a key; -1 for none.
    virtual int key_fd() const = 0;
    // The keys typed at the node since the last call, as bytes for the program.
    virtual std::string take_keys() = 0;
};

// How long a program has after the caller hung up: after the hang-up, before SIGTERM; after
// SIGTERM, before SIGKILL.
struct CarryTimes {
    int hang_up_ms = 3000;
    int terminate_ms = 3000;
};

struct CarryResult {
    int status = 0;         // as wait_program gives it
    bool line_lost = false; // the caller hung up meanwhile
};

// Carries until the program (already started on the program's end, the leader of its own
// process group) has ended, or the caller hangs up and it has been ended.
CarryResult carry_program(CallerLine& line, ProgramSide& program, pid_t pid,
                          CarriedConsole* console, const CarryTimes& times);

} // namespace trevanti::platform
