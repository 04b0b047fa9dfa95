// The one way out of a kit program: every end (the closing, the plain end of the menu, the
// fatal-error path, a failed memory request) releases the port, closes the capture, gives the
// node's terminal back and only then ends the process.
#pragma once

#include <string_view>

namespace trevanti::kit {

class Kit;

// Gives the node's terminal back as it was found, before the caller's connection is let go:
// a host such as socat ends as soon as the connection does, and its shell then takes the
// terminal's mode at that moment as the one to keep. The console is kept in memory from then.
void give_back_terminal(Kit& kit);

// Closes the caller's connection once: the I/O thread joined, the line's settings restored.
void release_port(Kit& kit);

// Ends the program with the exit code. report, when not empty, is written to standard error
// after the terminal is given back, so the sysop still reads why the program stopped.
[[noreturn]] void end_program(Kit& kit, int code, std::string_view report = {});

} // namespace trevanti::kit
