// The host's files for the caller now online: the caller record, the caller's USERS record
// and the host configuration, read at the start of a call and written back at its end.
#pragma once

#include "kit/core/host_images.h"

#include <cstdint>
#include <string_view>

namespace trevanti::kit {

class Kit;

inline constexpr char PCBOARD_SYS_NAME[] = "PCBOARD.SYS";
inline constexpr char PCBOARD_DAT_NAME[] = "PCBOARD.DAT";
inline constexpr char DOOR_BATCH_NAME[] = "$DOOR.BAT";

// Lines of the host configuration that hosts 14.0 and 14.5 and later have.
inline constexpr int PCBOARD_DAT_LINES = 150;
inline constexpr int PCBOARD_DAT_LINES_14_5 = 180;

// Reads record 0 of PCBOARD.SYS in the host directory. Nobody logged in is fatal (and, for
// the run modes of a host-started door, removes the host's door batch first).
void load_pcboard_sys(Kit& kit);
// Connect speed, names, language and graphics mode of the caller record as CallerState has
// them.
void derive_from_pcboard_sys(Kit& kit);
// The full name starts with a blank or control character, or the user number is unset.
bool nobody_logged_in(const PcboardSys& sys);

// Reads the host configuration by line number into BoardSettings, then works out the port,
// the caller-log name and the default colour.
void load_pcboard_dat(Kit& kit);
// The port number of the host's port line: "NONE" gives 0, "COM4" gives 4.
int com_port_from(std::string_view line);

// The caller's USERS record index: the 1-based user number less one, in 16 bits, so user
// number 0 gives 65535.
std::uint16_t user_record_index(const PcboardSys& sys);
// Reads the caller's USERS record and works out Security and FullName.
void load_user(Kit& kit);
// The caller's level: the expired level once the enforced expiry date (YYMMDD, compared as
// text with today) has passed, else the record's level.
std::int16_t effective_security(Kit& kit);
// The last conference of the record (the wide word when the byte holds 255); one that is
// negative or above the highest conference number is conference 0.
std::int16_t user_conference(const UserRecord& user, std::int16_t highest);

void save_user(Kit& kit);
// Writes PCBOARD.SYS whole; with blank set, everything from offset 9 on becomes spaces
// first. A failed write leaves the host's earlier file in place and is fatal.
void save_pcboard_sys(Kit& kit, bool blank);

} // namespace trevanti::kit
