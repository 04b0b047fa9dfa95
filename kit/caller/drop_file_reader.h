// Reads the drop file with which a board hands its caller to this program: DOOR32.SYS or
// DOOR.SYS (their formats, and the menu's writers for doors, are in shared/). The readers take
// the fields the kit needs and say which line is wrong when a file cannot be used.
#pragma once

#include "kit/core/caller_state.h"
#include "shared/door32_sys.h"
#include "shared/door_sys.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace trevanti::kit {

// What a board writes into a drop file is read up to this size; the rest is no drop file.
inline constexpr std::size_t DROP_FILE_MAX_BYTES = 16384;
// DOOR.SYS lines the kit reads: up to the user record number.
inline constexpr int DOOR_SYS_LINES_READ = 26;

// DOOR32.SYS or DOOR.SYS by the file name of a path (DOS or native form), in any case.
DropFileKind drop_file_kind(std::string_view path);

struct DropCaller {
    DropFileKind kind = DropFileKind::None;
    int comm_type = COMM_STDIO;
    bool local = false; // DOOR.SYS COM0: the caller sits at the node
    int handle = 0;     // DOOR32.SYS line 2: the descriptor of a socket
    std::string baud;
    std::string software; // DOOR32.SYS line 4
    int user_number = 0;
    std::string real_name;
    std::string alias;
    std::string city; // DOOR.SYS only
    int security = 0;
    int minutes_left = 0;
    bool ansi = false;
    bool seven_bit = false; // DOOR.SYS 7E
    int node = 0;
    int rows = 0; // DOOR.SYS line 21; 0 when the file does not say
};

struct DropFileResult {
    bool ok = false;
    DropCaller caller;
    std::string error; // which line is wrong and why
};

// The lines of a drop file: LF or CR LF ends a line, Ctrl-Z ends the text, control
// characters in a line become blanks and trailing blanks go.
std::vector<std::string> drop_file_lines(std::string_view text);

DropFileResult read_door32(std::string_view text);
DropFileResult read_door_sys(std::string_view text);
DropFileResult read_drop_file(DropFileKind kind, std::string_view text);

} // namespace trevanti::kit
