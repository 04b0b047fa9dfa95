// The one context of a kit run: the platform it stands on and every record of the visit.
// main() builds one and passes it down; a test builds a fresh one.
#pragma once

#include "kit/caller/caller_state.h"
#include "kit/caller/dos_file.h"
#include "kit/caller/readbas.h"
#include "kit/terminal/local_console.h"
#include "kit/terminal/message_params.h"
#include "platform/clock.h"
#include "platform/environment.h"
#include "platform/file_system.h"

#include <functional>
#include <string>
#include <string_view>

namespace trevanti::kit {

struct KitPlatform {
    platform::FileSystem& files;
    platform::Clock& clock;
    const platform::Environment& env;
    LocalConsole& console;
};

// Steps of the kit that belong to its terminal side and its closing. Until one is
// connected, the step it stands for is left out (the fatal path still writes its error
// log and the node's screen).
struct KitSeams {
    // Full macro and colour-word expansion; without it only the message parameters.
    std::function<std::string(std::string_view)> expand_macros;
    // Shows a text to the caller (and the node's screen) and logs it in the caller log.
    std::function<void(std::string_view, bool show)> show_and_log;
    std::function<void(std::string_view)> show_caller; // to the caller only, no log
    std::function<void()> caller_newline;
    std::function<void()> close_port;
    std::function<void()> close_capture;
};

class Kit {
  public:
    explicit Kit(KitPlatform platform);
    Kit(const Kit&) = delete;
    Kit& operator=(const Kit&) = delete;

    KitPlatform os;
    DosFiles dos;
    CallerState caller;
    MessageParams params;
    ReadBas readbas;
    KitSeams seams;

    // Writes a line to the node's screen.
    void local_line(std::string_view text);
    // Expands a text the way kit messages are expanded.
    std::string expand(std::string_view text);
};

} // namespace trevanti::kit
