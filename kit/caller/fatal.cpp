/*
 * Ends the program after an error it cannot recover from. fatal_error, open_failure and the
 * run-time error hook all lead to fatal_report, which logs and shows the message, releases the
 * port, waits for a key and leaves through end_program. The installed hook holds a plain pointer
 * to the Kit, which must stay alive until remove_exit_hook.
 */
#include "kit/caller/fatal.h"

#include "kit/caller/closing.h"
#include "kit/core/call_log.h"
#include "kit/core/kit.h"
#include "kit/core/kit_text.h"
#include "kit/core/program_end.h"
#include "platform/runtime_error.h"
#include "screen/local_screen.h"
#include "shared/tools.h"

#include <string>

namespace trevanti::kit {

namespace {

constexpr char BELLS[] = "\a\a";
// 150 passes of 100 ms make the 15 seconds that the prompt announces.
constexpr int KEY_WAIT_PASSES = 150;
constexpr std::uint32_t KEY_WAIT_STEP_MS = 100;

void runtime_error_handler(void* context, int code, std::uint32_t site, std::string_view what) {
    exit_hook(*static_cast<Kit*>(context), code, site, what);
}

void append_error_log(Kit& kit, std::string_view header, std::string_view message) {
    KitText log(kit.dos);
    log.assign(DOOR_ERROR_LOG);
    // A log that cannot be opened is passed over: going through open_failure here would start a
    // second fatal report inside the first.
    if (log.append() != 0) return;
    log.write_line(header);
    log.write_line(" " + std::string(message));
    log.close();
}

} // namespace

void fatal_error(Kit& kit, std::string_view text) {
    kit.os.console.write(std::string(BELLS) + "\r\n");
    // The cut to 128 characters comes before fatal_report expands the text, so the message shown
    // can be longer.
    fatal_report(kit, "Error: " + std::string(text.substr(0, 128)));
}

void fatal_report(Kit& kit, std::string_view message_text, std::string_view what) {
    // A run-time error from here on must not come back into this report.
    remove_exit_hook();
    const std::string message = kit.expand(message_text);
    const std::string header = kit.expand("@SYSDATE@ @SYSTIME@ ($NODE$) @USER@ in " +
                                          std::string(kit.caller.ProgramName.view()) + " " +
                                          std::string(kit.caller.KitVersion.view()));

    // Written before anything goes to the port or the screen, so the record does not depend on
    // either.
    append_error_log(kit, header, message);

    // The header starts a line of its own on both screens.
    if (!kit.caller.LocalLogin && kit.port) kit.port->send("\r\n");
    if (kit.os.console.screen().where_x() > 1) kit.os.console.write("\r\n");
    kit.local_line(header);
    show_and_log(kit, message, true);
    kit.os.console.write("\r\n");

    if (!kit.caller.LocalLogin) kit.terminal.out_line(kit, "Fatal Error!  Returning to system...");

    // Comes after the last line meant for the caller and before the key wait, which concerns the
    // console alone.
    release_port(kit);
    kit.close_capture();

    kit.os.console.write(std::string("(15 second delay) Press (Enter): ") + BELLS);
    kit.os.console.present();
    // Nobody can press Enter on a console without a terminal, or on one given back.
    if (!kit.os.console.headless() && !kit.os.console.given_back()) {
        for (int pass = 0; pass < KEY_WAIT_PASSES && !kit.os.console.key_waiting() &&
                           !platform::hangup_requested();
             ++pass)
            kit.os.clock.sleep_ms(KEY_WAIT_STEP_MS);
    }
    std::string report = "Fatal error: " + header + "\n " + message;
    if (!what.empty()) report.append(": ").append(what);
    end_program(kit, FATAL_EXIT_CODE, report);
}

void open_failure(Kit& kit, std::uint16_t number) {
    // Both fields must be set before fatal_error, whose expansion puts them into the text: number
    // 108 gives "[108] Can't open: " and the file's name.
    kit.params.text3 = kit.dos.current_name();
    kit.params.word5 = number;
    fatal_error(kit, "[$5W$] Can't open: $3$");
}

void exit_hook(Kit& kit, int code, std::uint32_t site, std::string_view what) {
    // The upper 16 bits of site are printed before the colon and the lower 16 after it: 0x12340056
    // reads PC=1234:0056.
    fatal_report(kit,
                 "Runtime error: " + std::to_string(code) +
                     " PC=" + hex4(static_cast<std::uint16_t>(site >> 16)) + ":" +
                     hex4(static_cast<std::uint16_t>(site & 0xFFFF)),
                 what);
}

void install_exit_hook(Kit& kit) {
    platform::set_runtime_error_handler(runtime_error_handler, &kit);
}

void remove_exit_hook() {
    platform::clear_runtime_error_handler();
}

} // namespace trevanti::kit
