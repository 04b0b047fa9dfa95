// One run of an emulator whose serial line is the caller's: it is started with the port of a
// loopback link of its own, its connection (and no other) is taken, and its bytes are carried
// to and from the caller's line until it ends. A caller who hangs up closes the link, so the
// emulated line drops its modem lines; an emulator that has not ended after the grace time is
// ended.
#pragma once

#include "platform/line_carrier.h"
#include "platform/process.h"
#include "platform/serial_line.h"

#include <functional>
#include <string>

namespace trevanti::platform {

struct EmulatorSession {
    // The emulator's start for the link's port (standard I/O are /dev/null, so whatever it
    // says reaches no one).
    std::function<ProgramStart(int port)> start;
    CarrierHooks hooks; // stop() ends the emulator at once (a hang-up signal)
    int connect_wait_ms = 30000;
    int hangup_grace_ms = 10000;
    int term_grace_ms = 2000;
};

struct EmulatorOutcome {
    std::string error;    // it could not be started, or never connected its line
    bool hung_up = false; // the caller hung up while it ran
    bool ended = false;   // it was ended by the session
    int status = -1;      // its exit status, as wait_program gives it
};

EmulatorOutcome run_emulator(SerialLine& line, const EmulatorSession& session);

} // namespace trevanti::platform
