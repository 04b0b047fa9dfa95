/*
 * Builds the shared context of a run and forwards its small services to the console, the capture
 * file and the terminal side.
 */
#include "kit/core/kit.h"

#include "kit/core/program_end.h"

namespace trevanti::kit {

Kit::Kit(KitPlatform platform)
    : os(platform), dos(platform.files, platform.clock, platform.console,
                        retry_count_from_environment(platform.env)),
      readbas(dos), capture(dos), input_file(dos), handoff(dos) {
    // The handler keeps this, which stays valid because a Kit can be neither copied nor assigned.
    dos.set_memory_failure(
        [this](std::string_view text) { end_program(*this, MEMORY_FAILURE_EXIT_CODE, text); });
}

void Kit::local_line(std::string_view text) {
    std::string line(text);
    line += "\r\n";
    os.console.write(line);
}

void Kit::close_capture() {
    if (caller.capture_on) capture.close();
    caller.capture_on = false;
}

std::string Kit::expand(std::string_view text) {
    return terminal.expand_macros(*this, text);
}

} // namespace trevanti::kit
