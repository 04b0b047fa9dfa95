// The kit's one record of the caller's visit.
#pragma once

#include "shared/pstring.h"

#include <array>
#include <cstdint>
#include <string>

namespace trevanti::kit {

// "3.4" + the code-page-437 sharp s + " of 01-13-91".
inline constexpr char KIT_VERSION[] = "3.4\xE1 of 01-13-91";

// The call marker: as loaded, and once log_off has run (a lost carrier is then not told).
inline constexpr std::int16_t CALL_MARKER_AT_LOAD = -99;
inline constexpr std::int16_t CALL_MARKER_LOGGED_OFF = -77;

// The drop file a drop-file host handed the caller over with; None on a PCBoard node.
enum class DropFileKind { None, Door32, DoorSys };

// The descriptor a DOOR32.SYS of comm type 2 names, and whether it was a socket or a
// terminal when the program started, before it had descriptors of its own that the number
// could also name.
struct DropHandleCheck {
    bool checked = false;
    int handle = -1;
    bool is_line = false;
};

struct CallerState {
    PString<50> ConfigFile;
    PString<50> SystemDir;
    PString<50> StartDir;
    char RunMode = '-';
    bool NoPause = false;
    bool LocalMode = false;
    bool LocalLogin = true; // the caller sits at the node until the host files say otherwise
    bool CallEnded = false;
    PString<8> BaudText;
    PString<30> FullName;
    PString<20> FirstName;
    bool AnsiGraphics = false;
    bool SevenBit = false;
    std::int16_t Security = 0;
    PString<4> Language;
    int ComPort = 0;
    PString<20> ProgramName;
    PString<37> KitVersion = KIT_VERSION;
    PString<50> caller_log_name; // empty until the host configuration names the caller log
    PString<50> CaptureFile;
    // The names behind "$SCRATCH$", "$MAIL$" and "$R$"; empty until the call's start-up fills them.
    PString<50> scratch_name;
    PString<50> mail_name;
    PString<50> res_name;
    bool capture_on = false;
    std::int16_t call_marker = CALL_MARKER_AT_LOAD;

    // A drop-file host: argument 2 names DOOR32.SYS or DOOR.SYS (kept whole) instead of
    // PCBoard's host directory; nothing goes back to such a host.
    DropFileKind drop_kind = DropFileKind::None;
    std::string drop_file_path;
    bool drop_file_host() const { return drop_kind != DropFileKind::None; }
    // DOOR32.SYS comm type 2: the handle as the program found it at its start.
    DropHandleCheck drop_handle_at_start;
    // The caller's connection as the drop file names it ("stdio", "fd:N", "telnet:N");
    // empty: COM<n> of the port, as the environment names it.
    std::string line_name;
    // The line the port opened for the call, as COM<n> names it, and whether it speaks telnet;
    // empty while none is open. The command processor's CTTY carries it to other programs.
    std::string opened_line;
    bool opened_line_telnet = false;
    // The real name and the alias as DOOR32.SYS gives them, passed on to the doors' drop files
    // whichever of them the menu calls the caller; empty when the host does not say.
    std::string drop_real_name;
    std::string drop_alias;
    // What the menu's node configuration tells the kit before the call starts.
    PString<10> NodeNumber;
    PString<80> node_board_name;

    PString<50> door_bat_name;    // $DOOR.BAT in the host directory
    PString<50> pcboard_sys_name; // PCBOARD.SYS in the host directory
    PString<50> comspec;
    // The serial driver chosen by the kit configuration line.
    bool use_bios = true;
    bool erase_echo = false; // driver letter P; nothing on Linux echoes, so the port never erases
    // Function letters '0' to '[' with the level each needs; nothing raises one above 0.
    struct FunctionEntry {
        std::int16_t min_security = 0;
        double factor1 = 1.0, factor2 = 1.0;
    };
    std::array<FunctionEntry, 44> functions{};
    char current_function = '0';

    // Time accounting of this run.
    bool event_warning_pending = true;   // the time cut for an event is told once
    std::int16_t disconnect_warning = 0; // minutes left at the last warning
    std::int16_t input_errors = 0;
    bool event_ran = false;
    bool in_time_check = false;
};

} // namespace trevanti::kit
