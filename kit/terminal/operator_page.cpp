/*
 * Logs the page, then rings the node's console for up to 30 seconds while dots go out to the
 * caller. A key at the node or stopped output ends the wait early, and only a space leads into the
 * chat.
 */
#include "kit/terminal/operator_page.h"

#include "kit/core/call_log.h"
#include "kit/core/clock_time.h"
#include "kit/core/kit.h"
#include "kit/terminal/key_wait.h"
#include "kit/terminal/output.h"
#include "kit/terminal/status_area.h"
#include "kit/terminal/sysop_chat.h"
#include "platform/control_codes.h"

#include <cstdint>

namespace trevanti::kit {

namespace {

constexpr int PAGE_SECONDS = 30;
constexpr std::uint32_t PAGE_TICK_MS = 1000;

} // namespace

void operator_page(Kit& kit) {
    set_activity(kit, 'O');
    show_and_log(kit, "Operator Paged at @SYSTIME@", false);
    if (!kit.pcboard_sys.flag(sys::PAGE_BELL)) {
        out_macro_line(kit, "Sysop is not available.");
        return;
    }
    out_newline(kit);
    kit.os.console.write("Press (Space) to answer page, anything else to ignore.");
    out_newline(kit);
    out_macro_text(kit, "$RED$Page ends in 30 seconds.  (Ctrl-K) Aborts.");
    screen::LocalConsole& console = kit.os.console;
    for (int i = 1;
         i <= PAGE_SECONDS && !console.key_waiting() && !kit.term.line_count.output_stopped();
         ++i) {
        // Written straight to the console, because out_text would send the bell to the caller too
        // and mute it here without the caller alarm. Odd rounds ring: 1, 3 up to 29, at most 15
        // bells.
        if (i % 2 == 1) kit.os.console.write(std::string_view(&BEL, 1));
        out_text(kit, ".");
        delay_ms(kit, PAGE_TICK_MS);
    }
    if (!console.key_waiting()) {
        out_newline(kit);
        out_newline(kit);
        return;
    }
    if (read_node_key(kit) == ' ') sysop_chat(kit);
}

} // namespace trevanti::kit
