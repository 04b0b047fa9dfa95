// The modes of the terminals a program takes over, as it found them. They go back on every
// way out; a hang-up signal puts them back at once from its handler, because the program that
// started this one may end at the same moment and hand the terminal to the sysop's shell.
#pragma once

#include <optional>

#include <termios.h>

namespace trevanti::platform {

// Standard input and standard output are both terminals (a program run at a console).
bool stdio_is_terminal();

// The terminal's present mode; nothing when fd is not a terminal.
std::optional<termios> terminal_mode(int fd);

// Sets the mode, also from a process in the background of that terminal (SIGTTOU held off).
// Only async-signal-safe calls.
void set_terminal_mode(int fd, const termios& mode);

// Notes the mode fd is to get back; the slot number, or -1 when all slots are taken.
int keep_terminal_mode(int fd, const termios& mode);
// Forgets the noted mode without putting it back.
void forget_terminal_mode(int slot);
// Every noted mode back, in the reverse order of noting; the slots stay noted. Only
// async-signal-safe calls.
void put_back_terminal_modes();

} // namespace trevanti::platform
