// What a command word names: a batch file, a program, or a DOS program for TRSHELL_DOS.
#pragma once

#include "shell/batch.h"
#include "shell/context.h"

#include <string>
#include <string_view>

namespace trevanti::shell {

// Reads a batch file: lines end in LF or CR LF, Ctrl-Z ends the text, long lines are cut.
// False when it cannot be read.
bool load_batch(const std::string& native, BatchFrame& frame);

// The native path of the batch file trshell is started with: a native path, or a DOS path with
// or without its .BAT; empty when there is none.
std::string find_batch_file(ShellContext& ctx, const std::string& name);

// The native path of the program a command word names: an existing native path as it stands;
// else as given, then with .COM, .EXE and .BAT, in the current directory and then along
// PATH (or in the directory the word names); empty when there is none.
std::string find_program(ShellContext& ctx, std::string_view word);

// Runs the program the command names and waits for it (ERRORLEVEL is its exit status), or
// starts the batch file it names: with call, nested in the running one; without, in its
// place for good.
void run_program(ShellContext& ctx, const Command& cmd, bool call);

} // namespace trevanti::shell
