/*
 * Ends the process through a replaceable object, with std::_Exit, which runs no exit handlers,
 * behind it as a backstop.
 */
#include "platform/process_exit.h"

#include <cstdio>
#include <cstdlib>

namespace trevanti::platform {

void SystemExit::exit(int code) {
    std::fflush(nullptr);
    std::exit(code);
}

void end_process(ProcessExit& end, int code) {
    end.exit(code);
    std::_Exit(code);
}

ProcessExit& system_exit() {
    static SystemExit end;
    return end;
}

} // namespace trevanti::platform
