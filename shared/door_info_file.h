// The door information file DORINFO<n>.DEF (12 lines) that the menu writes for a door of kind D.
// The lines come without line ends; the launch blanks control characters in them.
#pragma once

#include "shared/pstring.h"

#include <string>
#include <string_view>
#include <vector>

namespace trevanti {

// InfoFilePath + "dorinfo" + NodeNumber + ".def", as built.
std::string DoorInfoFileName(std::string_view info_file_path, std::string_view node_number);

struct DoorInfoData {
    std::string BoardName; // as the kit holds it
    std::string SysopName;
    bool LocalCall = false;
    char PortByte = '0';    // serial port byte of PCBOARD.SYS, written as a character
    PString<5> DteSpeed;    // as stored in PCBOARD.SYS
    PString<25> CallerName; // the USERS record's name field, with its padding
    PString<24> City;       // the USERS record's city field, with its padding
    bool AnsiGraphics = false;
    int Security = 0;
    int TimeLeft = 0;
};

// The twelve lines of DORINFO<n>.DEF.
std::vector<std::string> DoorInfoLines(const DoorInfoData& data);

} // namespace trevanti
