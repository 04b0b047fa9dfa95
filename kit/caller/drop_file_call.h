// A call from a drop-file host: the caller comes from DOOR32.SYS or DOOR.SYS, the board's
// settings from TREVANTI.INI, and nothing is written back to the host.
#pragma once

#include "kit/caller/drop_file_reader.h"
#include "kit/core/caller_state.h"

#include <string>
#include <vector>

namespace trevanti::platform {
class FileSystem;
}

namespace trevanti::kit {

class Kit;

// Argument 2 names a drop file: the kind, and the path as given (a native path when it
// begins with "/", else a DOS path).
DropFileKind drop_file_argument(const std::vector<std::string>& args);

// The native path of the drop file a call was started with.
std::string drop_file_native_path(platform::FileSystem& files, const std::string& path);

// The caller of the drop file sits on the program's standard input and output: the node's
// console is then elsewhere. False for anything that is not a readable drop file.
bool drop_file_uses_stdio(platform::FileSystem& files, const std::vector<std::string>& args);

// Looks at the descriptor that a DOOR32.SYS of comm type 2 names, for start_drop_file_call;
// made at the program's start, before it opens any descriptor of its own.
DropHandleCheck check_drop_handle(platform::FileSystem& files,
                                  const std::vector<std::string>& args);

// TREVANTI.INI of the product directory (the current one) for this node; defaults when the
// file is absent. An unusable file ends the program through the fatal-error path.
void load_trevanti_settings(Kit& kit);

// The call's set-up from the drop file in place of PCBOARD.SYS, PCBOARD.DAT and USERS.
void start_drop_file_call(Kit& kit);

// The caller's connection as a door's drop file names it.
struct DoorLine {
    int comm_type = COMM_STDIO; // also for a caller at the node
    int handle = 0;             // the socket's descriptor; the port of a serial line
    int port = 0;               // COM<n>; 0 for a caller at the node
};
DoorLine door_line(Kit& kit);

// The master environment's variable that keeps the time (HH:MM) of the visit's first start,
// so the drop file's minutes left count from it after every door and not again from each
// restart.
inline constexpr char VISIT_START_VARIABLE[] = "TRLOGON";

// The minutes the sysop gave or took from the console during the visit (the credit), kept
// in the master environment at the closing so they still count after the door.
inline constexpr char VISIT_CREDIT_VARIABLE[] = "TRCREDIT";

// Takes the visit's start (and its credit) from the master environment, or keeps this start
// there as the first; without a master environment (no trshell) this start counts.
void keep_visit_start(Kit& kit);

// Keeps the visit's credit for the menu's next start after a door.
void keep_visit_credit(Kit& kit);

// Forgets what was kept for the visit (its start, its terminal's character set): on every way
// out but a door launch, so nothing of it is left for the next caller on the node.
void forget_visit(Kit& kit);

// Fills the host images and CallerState from a drop file's caller.
void apply_drop_caller(Kit& kit, const DropCaller& caller);

} // namespace trevanti::kit
