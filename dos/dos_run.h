// What trdos hands the emulator: the drives, the private drive with the runner's own files,
// the batch that runs the door and keeps its ERRORLEVEL, and the emulator's command line.
#pragma once

#include "platform/dos_path.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trevanti::dos {

// The emulator's own drive: a map that names it cannot be mounted as it stands.
inline constexpr char EMULATOR_DRIVE = 'Z';
// The runner's files on the private drive.
inline constexpr char DRIVER_NAME[] = "TRFOSSIL.COM";
inline constexpr char WAIT_NAME[] = "TRWAIT.COM";
inline constexpr char BATCH_NAME[] = "TRDOS.BAT";
inline constexpr char LEVEL_NAME[] = "LEVEL.TXT";
inline constexpr char CONFIG_NAME[] = "trdos.conf";

// The highest letter below the emulator's own that the map leaves free; 0 when none is.
char spare_drive(const platform::DriveMap& drives);

// The wrapper batch: loads the driver, goes to the door's drive and directory, runs the door
// with its arguments, writes its ERRORLEVEL to the private drive, and waits long enough for
// the last bytes to leave the emulator's serial line before it ends.
std::string wrapper_batch(char private_drive, std::string_view door_directory,
                          std::string_view program, const std::vector<std::string>& args);

// The ERRORLEVEL the wrapper wrote; nothing when the file holds none.
std::optional<int> read_level(std::string_view text);

// Letters a to z in capitals, as DOS compares names.

// The name DOS opens for a long one, as a door's "DORINFO10.DEF" becomes "DORINFO1.DEF": the
// name cut to 8 characters and the extension to 3, in capitals. Nothing for a name DOS takes
// as it is.
std::optional<std::string> dos_short_name(std::string_view name);

// The emulator's arguments after its program name: the static configuration, COM1 as a
// null-modem client of the runner's port, every mapped drive under its own letter, the
// private drive, then the wrapper.
std::vector<std::string> emulator_arguments(const std::string& config, int port,
                                            const platform::DriveMap& drives, char private_drive,
                                            const std::string& private_dir);

// The emulator's environment: headless video and sound, its home in the private folder so it
// writes no configuration of its own anywhere else.
std::vector<std::string> emulator_environment(const std::string& private_dir);

} // namespace trevanti::dos
