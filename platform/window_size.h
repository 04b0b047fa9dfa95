// The size of a terminal's window, as a terminal tells it or a caller reports it (NAWS).
#pragma once

namespace trevanti::platform {

struct WindowSize {
    int columns = 0;
    int rows = 0;
    friend bool operator==(const WindowSize&, const WindowSize&) = default;
};

} // namespace trevanti::platform
