// A toolkit screen on a scripted terminal, and ways to read its cells.
#pragma once

#include "toolkit/screen.h"
#include "toolkit/test_terminal.h"

#include <string>

namespace trevanti::testing {

struct ToolkitFixture {
    explicit ToolkitFixture(bool colour = true) : terminal(colour), screen(terminal) {}

    // Row y of what the terminal was last shown, from column x, count characters.
    std::string text(int x, int y, int count) const {
        return terminal.shown().row_text(y).substr(static_cast<std::size_t>(x - 1),
                                                   static_cast<std::size_t>(count));
    }
    std::uint8_t attr(int x, int y) const { return terminal.shown().cell(x, y).attr; }
    // Row y of the screen as it is now (after the operation ended).
    std::string now(int y) const { return screen.framebuffer().row_text(y); }

    toolkit::ScriptedTerminal terminal;
    toolkit::Screen screen;
};

} // namespace trevanti::testing
