// The local screen's interpreter on arbitrary bytes, cut into writes at arbitrary points, with
// window changes in between: the cursor never leaves the window, the window never the screen.
#include "platform/environment.h"
#include "screen/local_screen.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

using namespace trevanti;

namespace {

void check(const screen::LocalScreen& s) {
    const int rows = s.rows();
    const bool ok = rows >= screen::LocalScreen::MIN_ROWS &&
                    rows <= screen::LocalScreen::MAX_ROWS && s.main_rows + 2 == rows &&
                    s.window_last_row() >= 1 && s.window_last_row() <= rows && s.where_x() >= 1 &&
                    s.where_x() <= 80 && s.where_y() >= 1 && s.where_y() <= s.window_last_row() &&
                    s.framebuffer().contains(s.where_x(), s.where_y()) && s.esc_count <= 10;
    if (!ok) std::abort();
}

} // namespace

// Byte 0: the terminal's rows; byte 1: how the rest is cut and what happens between writes.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    platform::TestEnvironment env;
    screen::LocalScreen s;
    s.local_init(env, data[0]);
    check(s);
    std::uint32_t state = data[1] * 2654435761u + 1;
    const std::string_view text(reinterpret_cast<const char*>(data + 2), size - 2);
    std::size_t pos = 0;
    while (pos < text.size()) {
        state = state * 1103515245u + 12345u;
        const std::size_t len = 1 + (state >> 16) % 40;
        s.local_write(text.substr(pos, len));
        pos += len;
        check(s);
        switch ((state >> 8) % 16) {
        case 0:
            s.set_window(static_cast<int>(state >> 24) - 8);
            break;
        case 1:
            s.full_window();
            break;
        case 2:
            s.goto_xy(static_cast<int>((state >> 4) % 600) - 300,
                      static_cast<int>((state >> 12) % 600) - 300);
            break;
        case 3:
            s.park_cursor();
            break;
        default:
            break;
        }
        check(s);
    }
    return 0;
}
