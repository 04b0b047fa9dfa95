// The files of one door launch: the door's drop files and RUNDOOR.BAT. Drop files are written
// whole at the launch; RUNDOOR.BAT is written complete at the launch, put in place only by the
// closing once the host's files went back, and dropped on every other way out, so the batch
// never runs a door for a call that did not close.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace trevanti::kit {

class Kit;

// Begins a launch: its files are placed as one set (one listing per directory, each directory
// flushed once, when the launch is completed or dropped).
void launch_begin(Kit& kit);

// Writes a drop file whole under its name (control characters in the lines become blanks, so
// host data cannot add lines); false when it could not be written.
bool launch_write_drop_file(Kit& kit, std::string_view name, const std::vector<std::string>& lines);

// Writes RUNDOOR.BAT complete under a temporary name beside path; a failed write is a disk
// write run-time error.
void launch_write_batch(Kit& kit, std::string_view path, const std::vector<std::string>& lines);

// A launch has started and is not yet in place or dropped.
bool launch_pending(const Kit& kit);

// Puts RUNDOOR.BAT in place (the closing, after the host's files went back), after the names
// of the files placed before it reached the disk; a failure is a disk write run-time error.
// Nothing to put in place without a launch.
void launch_complete(Kit& kit);

// Drops a RUNDOOR.BAT that was not put in place, and brings what the launch placed to the
// disk (every way out of the program).
void launch_abandon(Kit& kit);

} // namespace trevanti::kit
