// The node configuration file TR<n>.CNF: fourteen text lines, one field each.
#pragma once

#include "platform/file_system.h"
#include "shared/pstring.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace trevanti {

struct NodeConfig {
    PString<80> PortDriver;
    PString<80> BoardName;
    PString<80> Reserved3;
    std::int16_t Reserved4 = 0;
    PString<40> WatchdogDirCommand;
    PString<40> WatchdogOnCommand;
    PString<40> WatchdogOffCommand;
    PString<40> PortLockDirCommand;
    PString<40> PortUnlockCommand;
    PString<40> PortLockCommand;
    PString<10> NodeNumber;
    PString<1> GoodbyeEnabled;
    PString<1> StackingEnabled;
    PString<80> NodeDirectory;

    // The node's switches count any text whose first character is y or Y.
    bool is_goodbye_enabled() const { return switch_on(GoodbyeEnabled); }
    bool is_stacking_enabled() const { return switch_on(StackingEnabled); }

    static bool switch_on(const PString<1>& s) {
        return !s.empty() && (s[0] == 'Y' || s[0] == 'y');
    }
};

// Parses the file's bytes as the menu program reads them: each line cut to the menu's width
// (BoardName and line 3 to 50), line 4 a signed decimal number, lines 12 and 13 one character,
// a "\" added to a non-empty NodeDirectory (and cut to 80 again). Missing lines give empty
// fields and 0. A line ends at CR LF, at LF alone or at a CR not followed by LF; a Ctrl-Z ends
// the text, as in DOS text files. An empty or blank line 4 reads as 0.
// Returns 0, or RTE_INVALID_NUMERIC_FORMAT when line 4 holds anything but a number in the
// int16 range, alone or followed by a blank and any text; cfg then holds lines 1 to 3 only.
int ParseNodeConfig(std::string_view bytes, NodeConfig& cfg);

// Parses the file's bytes as the editor reads them: lines 2 and 3 up to 80 characters, the
// others as the menu program reads them; line 4 a text of five characters turned into a
// number (0 when it is none); line 14 as stored.
void ParseNodeConfigForEditor(std::string_view bytes, NodeConfig& cfg);

// The file's text, read as far as fourteen lines need. Returns 0 or the DOS error code.
int ReadNodeConfigText(platform::FileSystem& fs, std::string_view name, std::string& text);

// Reads the named file into cfg. Returns 0, the DOS error code of the failing open or read
// (cfg untouched), or RTE_INVALID_NUMERIC_FORMAT. Reading stops once fourteen lines are in.
int TryReadNodeConfig(platform::FileSystem& fs, std::string_view name, NodeConfig& cfg);

// The menu program's reader: any failure ends the program with that run-time error.
NodeConfig ReadNodeConfig(platform::FileSystem& fs, std::string_view name);

// The fourteen lines as written by the installer and the editor, each ended by CR LF.
std::string NodeConfigLines(const NodeConfig& cfg);

// Writes the file whole (temporary name, then rename). Returns 0 or a DOS error code
// (RTE_DISK_WRITE when the disk is full).
int WriteNodeConfig(platform::FileSystem& fs, std::string_view name, const NodeConfig& cfg);

} // namespace trevanti
