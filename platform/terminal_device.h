// A terminal device as the screen layer, the toolkit and the command processor use it: opened
// for drawing, its size, waits for its keys, its foreground, and the character set its text is
// in. The modes it is found and left in are terminal_modes.h's.
#pragma once

#include "platform/window_size.h"

#include <cstdio>
#include <functional>
#include <optional>
#include <string>

namespace trevanti::platform {

// The terminal device at path, opened read-write without becoming the controlling terminal:
// one stream to draw on and one to read its keys from, both closed on exec. Nothing when it
// cannot be opened or is no terminal.
struct TerminalStreams {
    std::FILE* out = nullptr;
    std::FILE* in = nullptr;
};
std::optional<TerminalStreams> open_terminal_device(const std::string& path);
// The descriptor beneath a stream, to wait on and to set the mode of.
int stream_descriptor(std::FILE* stream);

// Runs step with the terminal's stop signal (SIGTTOU) held off in this thread, so that a
// program in the background of its terminal can still give the terminal back.
void without_terminal_stops(const std::function<void()>& step);

// Takes a UTF-8 character set for the program's text (the environment's, else C.UTF-8), else
// the C one; true when UTF-8 is now in force.
bool choose_utf8_ctype();
// The character set in force is UTF-8.
bool ctype_is_utf8();

// The terminal's columns and rows; nothing when fd is no terminal or does not know.
std::optional<WindowSize> terminal_size(int fd);

// Blocks until the terminal has a key, wake_fd (-1 for none) is readable, or a signal (a
// resize) interrupts the wait; true when the terminal is gone (hung up or closed).
bool wait_terminal_input(int fd, int wake_fd);

// Waits for one key on the terminal at fd, taken as typed (no Enter needed) and without echo,
// then puts its mode back; on anything that is no terminal, for one byte. A signal ends the
// wait when give_up says so.
void wait_any_key(int fd, const std::function<bool()>& give_up);

// Standard input when it is a terminal whose foreground is this program's group; -1 otherwise.
int foreground_terminal();
// The terminal this program runs on, from its standard input, output or error; -1 for none.
int own_terminal();

} // namespace trevanti::platform
