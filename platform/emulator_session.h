// One run of an emulator whose serial line is the caller's: it is started, leading a process
// group of its own, with the port of a loopback link of its own; its connection (and no other)
// is taken, and its bytes are carried to and from the caller's line until it ends. A caller
// who hangs up closes the link, so the emulated line drops its modem lines; an emulator that
// has not ended after the grace time is ended. SIGTERM and SIGHUP to the runner end it too.
#pragma once

#include "platform/caller_line.h"
#include "platform/process.h"
#include "platform/program_carrier.h"

#include <functional>
#include <string>

namespace trevanti::platform {

struct EmulatorSession {
    // The emulator's start for the link's port (standard I/O are /dev/null, so whatever it
    // says reaches no one).
    std::function<ProgramStart(int port)> start;
    CarriedConsole* console = nullptr;
    CarryTimes times{10000, 2000};
    int connect_wait_ms = 30000;
};

struct EmulatorOutcome {
    std::string error;    // it could not be started, or never connected its line
    bool hung_up = false; // the caller hung up while it ran
    int signal = 0;       // the runner was told to end by this signal
    int status = -1;      // its exit status, as wait_program gives it
};

EmulatorOutcome run_emulator(CallerLine& line, const EmulatorSession& session);

} // namespace trevanti::platform
