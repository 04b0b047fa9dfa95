// The pop-up menu: headings and numbered entries in a box, the current choice highlighted;
// what it covered is put back when it closes.
#pragma once

#include "toolkit/colour_schemes.h"
#include "toolkit/screen.h"

#include <string>
#include <vector>

namespace trevanti::toolkit {

struct MenuDescription {
    std::string heading1;
    std::string heading2;
    std::vector<std::string> entries; // each shown as its number, a blank and the text
    BorderStyle style = BorderStyle::DoubleShadow;
    int x = 0; // top-left corner; 0, 0 centres the menu on the screen
    int y = 0;
    bool esc_allowed = true;
};

inline constexpr int MENU_CHOSEN = 0;
inline constexpr int MENU_ESC = 1;

// Shows the menu with choice highlighted (1-based) and lets the user pick: Up and Down move
// (wrapping), Home and End, Enter chooses, a digit chooses its entry at once, Esc leaves if
// allowed. choice holds the entry chosen; returns MENU_CHOSEN or MENU_ESC.
int show_menu(Screen& screen, const MenuDescription& menu, int& choice);

// The corners of the menu's box as show_menu places it.
struct MenuBox {
    int x1, y1, x2, y2;
};
MenuBox menu_box(const MenuDescription& menu);

} // namespace trevanti::toolkit
