// The kit's one record of the caller's visit.
#pragma once

#include "shared/pstring.h"

namespace trevanti::kit {

// "3.4" + the code-page-437 sharp s + " of 01-13-91".
inline constexpr char KIT_VERSION[] = "3.4\xE1 of 01-13-91";

struct CallerState {
    PString<50> ConfigFile;
    PString<50> SystemDir;
    PString<50> StartDir;
    char RunMode = '-';
    bool NoPause = false;
    bool LocalMode = false;
    bool LocalLogin = true; // the caller sits at the node until the host files say otherwise
    bool CallEnded = false;
    PString<8> BaudText;
    PString<30> FullName;
    PString<20> FirstName;
    bool AnsiGraphics = false;
    int ComPort = 0;
    PString<20> ProgramName;
    PString<37> KitVersion = KIT_VERSION;
    PString<50> CallerLogName; // empty until the host configuration names the caller log
};

} // namespace trevanti::kit
