// DOOR32.SYS (door32.sys, 11 lines), the drop file with which most Linux boards hand a caller to
// a door: its name, how line 1 names the caller's connection, and the menu's writer for a door
// of kind 3. The kit reads the one a board hands over (kit/caller/drop_file_reader.h). The lines
// come without line ends; the launch blanks control characters, so no field can add lines.
#pragma once

#include <string>
#include <vector>

namespace trevanti {

inline constexpr char DOOR32_FILE_NAME[] = "door32.sys";
inline constexpr int DOOR32_LINES = 11;

// How line 1 names the caller's connection.
inline constexpr int COMM_STDIO = 0;  // standard input and output (or local)
inline constexpr int COMM_SERIAL = 1; // a serial device
inline constexpr int COMM_SOCKET = 2; // an inherited socket descriptor

struct Door32Data {
    int CommType = COMM_STDIO;
    int Handle = 0; // the descriptor of the socket, the port of a serial line
    std::string Baud;
    std::string Software; // line 4
    int UserNumber = 0;
    std::string RealName;
    std::string Alias;
    int Security = 0;
    int MinutesLeft = 0;
    bool Ansi = false;
    std::string Node;
};

std::vector<std::string> Door32Lines(const Door32Data& data);

} // namespace trevanti
