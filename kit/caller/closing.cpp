#include "kit/caller/closing.h"

#include "kit/caller/drop_file_call.h"
#include "kit/caller/file_copy.h"
#include "kit/caller/host_files.h"
#include "kit/core/call_log.h"
#include "kit/core/clock_time.h"
#include "kit/core/kit.h"
#include "kit/core/launch_files.h"
#include "kit/core/program_end.h"
#include "kit/core/time_accounting.h"
#include "platform/runtime_error.h"
#include "shared/record_file.h"
#include "shared/tools.h"

#include <string>

namespace trevanti::kit {

namespace {
const std::string LOG_SEPARATOR(LOG_ENTRY_WIDTH, '*');
}

void log_minutes_used(Kit& kit, std::int32_t minutes) {
    kit.terminal.out_newline(kit);
    kit.params.word5 = static_cast<std::uint16_t>(minutes);
    show_and_log(kit, "Minutes Used: $5W$", true);
    kit.terminal.out_newline(kit);
    kit.terminal.send_default_colour(kit);
    // Without a network nothing stands for the node: two blanks lead to the name.
    std::string entry = "@SYSDATE@ (@SYSTIME@) ";
    if (kit.board.network) entry += "($NODE$)";
    entry += " $NAME$ Off Automatically";
    log_line(kit, entry);
    log_line(kit, LOG_SEPARATOR);
}

void log_off(Kit& kit) {
    UserRecord& user = kit.user;
    PcboardSys& sys_rec = kit.pcboard_sys;
    const bool quick = !kit.term.command_line.empty() && kit.term.command_line[0] == 'Q';
    const std::string today = date_ymd(kit.os.clock);
    if (user.text(usr::LAST_DATE) != today) {
        user.set_text(usr::LAST_DATE, today);
        user.set_word(usr::MINUTES_TODAY, 0);
    }
    user.set_text(usr::LAST_TIME, sys_rec.text(sys::LOGON_TIME));
    std::int32_t start = sys_rec.int16(sys::LOGON_MINUTE);
    const std::int32_t now = minute_of_day(kit);
    std::int32_t used = now - start + 1;
    if (now < start) {
        used += 1440;
        start = 0; // after midnight only the new day's minutes count for today
    }
    const std::int32_t today_minutes =
        user.int16(usr::MINUTES_TODAY) + (now - start + 1) - sys_rec.int16(sys::CREDIT);
    user.set_word(usr::MINUTES_TODAY, static_cast<std::uint16_t>(today_minutes));
    kit.term.line_count = LOGGING_OFF;
    if (!quick) kit.terminal.show_file(kit, kit.board.logoff_screen.view());
    log_minutes_used(kit, used);
    if (check_event(kit, false)) {
        log_line(kit, "      Scheduled Event ran at @SYSTIME@");
        log_line(kit, LOG_SEPARATOR);
        move_file(kit, join_path(kit.caller.SystemDir.view(), "EVENT.SYS"),
                  join_path(kit.caller.SystemDir.view(), "EVENT.BAT"));
        kit.caller.event_ran = true;
    }
    if (sys_rec.bytes[sys::SYSOP_FLAG] == 'X')
        CreateEmptyFile(kit.dos, join_path(kit.caller.SystemDir.view(), "ENDPCB"));
    if (kit.board.sysop_flag_x && sys_rec.bytes[sys::SYSOP_FLAG] == ' ')
        sys_rec.bytes[sys::SYSOP_FLAG] = 'X';
    kit.caller.call_marker = CALL_MARKER_LOGGED_OFF;
}

void close_call(Kit& kit) {
    if (!kit.caller.LocalMode && kit.caller.CallEnded) {
        give_back_terminal(kit); // the hang-up may end the host at once
        log_off(kit);
        if (kit.seams.hang_up) kit.seams.hang_up();
        if ((kit.caller.event_ran || kit.board.off_hook_after) && kit.seams.take_off_hook)
            kit.seams.take_off_hook();
    }
    // A drop-file host keeps its own account of the visit: nothing goes back to it.
    if (!kit.caller.drop_file_host()) save_user(kit);
    if (kit.caller.LocalMode) {
        kit.terminal.status_clear(kit);
    } else if (!kit.caller.drop_file_host()) {
        save_pcboard_sys(kit, kit.caller.CallEnded);
    } else {
        keep_visit_credit(kit); // what PCBOARD.SYS keeps on a PCBoard node
    }
    // Only now may the batch find RUNDOOR.BAT: the door never runs for a call whose host
    // files did not go back. The names of the files placed before it (the drop file, the
    // host's files) reach the disk first, so a power loss never leaves RUNDOOR.BAT beside an
    // older drop file.
    launch_complete(kit);
    end_program(kit, CLOSED_EXIT_CODE);
}

} // namespace trevanti::kit
