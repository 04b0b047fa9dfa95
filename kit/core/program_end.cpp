#include "kit/core/program_end.h"

#include "kit/core/kit.h"
#include "kit/core/launch_files.h"
#include "kit/core/utf8_text.h"
#include "platform/process_exit.h"

#include <cstdio>
#include <string>

namespace trevanti::kit {

void give_back_terminal(Kit& kit) {
    kit.os.console.suspend();
}

void release_port(Kit& kit) {
    // Taken out first, so a failure while closing cannot close it a second time.
    const std::function<void()> close_port = std::move(kit.seams.close_port);
    kit.seams.close_port = nullptr;
    kit.port = nullptr;
    if (close_port) close_port();
}

void end_program(Kit& kit, int code, std::string_view report) {
    // Taken out first: the step runs once, also when it fails into the fatal path. It may
    // still see whether the closing put RUNDOOR.BAT in place.
    const std::function<void()> before_end = std::move(kit.seams.before_end);
    kit.seams.before_end = nullptr;
    if (before_end) before_end();
    // A RUNDOOR.BAT the closing did not put in place goes with the run: the door must not run
    // for a call that ended any other way.
    launch_abandon(kit);
    give_back_terminal(kit);
    release_port(kit);
    kit.close_capture();
    if (!report.empty()) {
        // The kit's texts are CP437; the sysop's terminal and logs read UTF-8.
        std::string text = cp437_text_to_utf8(report);
        if (text.back() != '\n') text += '\n';
        std::fputs(text.c_str(), stderr);
        std::fflush(stderr);
    }
    platform::end_process(kit.exit(), code);
}

} // namespace trevanti::kit
