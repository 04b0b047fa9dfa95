/*
 * Takes a call from command-line arguments to a running session. prepare_kit must run first: it
 * parses the arguments into kit.caller, and start_call then branches on them to a drop-file call,
 * a local call or one set up from the host's files. Whichever branch ran, the common part after it
 * opens the port, checks the carrier, starts the status display, names the work files and applies
 * the event rule.
 */
#include "kit/caller/start.h"

#include "kit/caller/drop_file_call.h"
#include "kit/caller/fatal.h"
#include "kit/caller/host_files.h"
#include "kit/core/clock_time.h"
#include "kit/core/kit.h"
#include "kit/core/kit_text.h"
#include "kit/core/time_accounting.h"
#include "platform/runtime_error.h"
#include "screen/local_screen.h"
#include "shared/tools.h"

namespace trevanti::kit {

namespace {

constexpr std::size_t NAME_MAX_LEN = 50;

std::string cut(std::string_view s, std::size_t n = NAME_MAX_LEN) {
    return std::string(s.substr(0, n));
}

} // namespace

void prepare_kit(Kit& kit, const std::vector<std::string>& args) {
    CallerState& c = kit.caller;
    c.KitVersion = KIT_VERSION;
    kit.pcboard_sys = PcboardSys();
    kit.user = UserRecord();
    c.caller_log_name.clear();
    c.call_marker = CALL_MARKER_AT_LOAD;
    c.ConfigFile = cut(args.size() > 0 ? args[0] : "");
    c.drop_kind = drop_file_argument(args);
    c.drop_file_path.clear();
    std::string system_dir = cut(args.size() > 1 ? args[1] : "");
    if (c.drop_file_host()) {
        // The drop file's path is kept whole; its directory stands for the host's.
        c.drop_file_path = args[1];
        // C:\BBS\DOOR.SYS gives C:\BBS as the system directory; a bare file name gives an empty
        // one.
        const std::size_t slash = args[1].find_last_of("\\/");
        system_dir = cut(slash == std::string::npos ? "" : args[1].substr(0, slash));
    }
    if (system_dir.size() == 3) system_dir.pop_back(); // C:\ is kept as C:
    c.SystemDir = system_dir;
    // Without a third argument RunMode and NoPause keep their values. "NG" gives mode N with
    // NoPause set; a G counts only as the second of exactly two characters.
    if (args.size() > 2 && !args[2].empty()) {
        c.RunMode = args[2][0];
        c.NoPause = args[2].size() == 2 && args[2][1] == 'G';
    }
    c.door_bat_name = join_path(c.SystemDir.view(), "$DOOR.BAT");
    c.pcboard_sys_name = join_path(c.SystemDir.view(), "PCBOARD.SYS");
    c.comspec = cut(kit.os.env.get("COMSPEC").value_or(""));
}

void read_kit_config(Kit& kit) {
    CallerState& c = kit.caller;
    c.StartDir = cut(kit.os.files.current_directory());
    c.use_bios = true;
    c.erase_echo = false;
    // The defaults above are set first because "NONE" returns here with them in force.
    if (c.ConfigFile == "NONE") return;
    KitText config(kit.dos);
    config.assign(c.ConfigFile.view());
    if (config.reset() != 0) {
        kit.dos.set_current_name(c.ConfigFile.view());
        open_failure(kit, OPEN_FAILURE_KIT_CONFIG);
    }
    std::string line;
    config.read_line(line, 255);
    upcase_text(line);
    // LocalLogin comes from the caller record, so that must be loaded before this runs. Only the
    // first letter of the first line counts, and a local login or an empty line keeps the
    // defaults.
    if (!c.LocalLogin && !line.empty()) {
        if (line[0] == 'I' || line[0] == 'H')
            c.use_bios = false;
        else if (line[0] == 'P')
            c.erase_echo = true;
    }
    config.close();
}

void start_local_call(Kit& kit) {
    CallerState& c = kit.caller;
    PcboardSys& s = kit.pcboard_sys;
    c.RunMode = 'K';
    c.StartDir = cut(kit.os.files.current_directory());
    c.BaudText = "Local";
    c.FullName = "SYSOP";
    c.FirstName = "SYSOP";
    s.set_text(sys::LOGON_TIME, time_hm(kit.os.clock));
    s.set_flag(sys::CALLER_ALARM, true);
    // User number 1 makes load_user read record 0 of the USERS file. The record is built in memory
    // here; PCBOARD.SYS is not read.
    s.set_word(sys::USER_NUMBER, 1);
    s.set_word(sys::LOGON_MINUTE, static_cast<std::uint16_t>(minute_of_day(kit)));
    s.set_word(sys::ALLOWED, 120);
    s.set_word(sys::ADD_TIME, 0);
    s.set_word(sys::CREDIT, 0);
    s.set_word(sys::USED_EARLIER, 0);
    s.bytes[sys::CONFERENCE] = 0;
    s.bytes[sys::GRAPHICS] = 'N';
    c.AnsiGraphics = false;
    load_pcboard_dat(kit);
    load_user(kit);
    // Known only once the configuration is loaded, so graphics start as 'N' and are switched on
    // here.
    if (kit.board.local_graphics) {
        c.AnsiGraphics = true;
        s.bytes[sys::GRAPHICS] = 'Y';
    }
}

void start_call(Kit& kit, const std::vector<std::string>& args) {
    CallerState& c = kit.caller;
    c.ProgramName = "DoorKit";
    install_exit_hook(kit);
    platform::install_fault_signals();
    platform::install_call_signals();

    if (args.size() < 2) {
        kit.local_line("");
        kit.local_line("Usage:   PROGRAM CONFIG_FILE SYSTEM_DIR [LOCAL]");
        kit.local_line("Example: doorkit doorkit.cnf c:\\pcb2 LOCAL");
        fatal_error(kit, " Invalid command parameters");
    }
    c.LocalMode = args.back() == "LOCAL";
    load_trevanti_settings(kit);
    // Tested first, so a drop file takes precedence even when the last argument is LOCAL.
    if (c.drop_file_host()) {
        start_drop_file_call(kit);
    } else if (!c.LocalMode) {
        // The order is needed: read_kit_config uses LocalLogin from the first load, and load_user
        // uses the user number from the first and the USERS path from the second.
        load_pcboard_sys(kit);
        load_pcboard_dat(kit);
        read_kit_config(kit);
        load_user(kit);
    } else {
        start_local_call(kit);
    }

    kit.os.console.screen().normal_colours();
    if (kit.seams.open_port) {
        if (const std::string failure = kit.seams.open_port(); !failure.empty())
            fatal_error(kit, failure);
    }
    kit.terminal.check_carrier(kit);
    kit.terminal.start_charset(kit);
    kit.terminal.status_init(kit);

    // Needs the user record and the configuration: scratch byte 5 with extension "abc" gives
    // "5ABC".
    const std::string scratch =
        upcase_text(std::to_string(kit.user.bytes[usr::SCRATCH]) + kit.board.name_extension);
    c.scratch_name = scratch;
    c.mail_name = scratch;
    c.res_name = "\\$DOOR.RES";

    // CAPFILE wins if it is set and not empty; otherwise node 3 on a network gives DEBUG3.OUT, and
    // a single board DEBUG.OUT.
    std::string capture = cut(kit.os.env.get("CAPFILE").value_or(""));
    if (capture.empty())
        capture = cut("DEBUG" + std::string(kit.board.network ? kit.board.node_number.view() : "") +
                      ".OUT");
    c.CaptureFile = capture;
    if (env_is_on(kit.os.env, "PRODEBUG")) {
        kit.capture.assign(c.CaptureFile.view());
        // A capture file that cannot be opened just leaves capture off, and the call goes on.
        c.capture_on = kit.capture.append(KitText::AppendEntry::EachFlush) == 0;
    }
    kit.term.command_line.clear();
    kit.term.command_word.clear();
    kit.term.flag_files_choice = false;
    if (c.capture_on)
        kit.capture.write_line(date_mdy(kit.os.clock) + " " + time_hm(kit.os.clock) + " (" +
                               c.BaudText.str() + ") " + c.FullName.str());
    check_event(kit, true);
}

} // namespace trevanti::kit
