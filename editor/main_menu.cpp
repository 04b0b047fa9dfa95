/*
 * Runs the editor as a loop over one table that pairs each menu text with its action. The menu is
 * built from the table's rows, show_menu leaves the choice in the context, and the row at that
 * choice is called. The loop ends once QuitEditor, reached from the last entry or by Esc, has set
 * the quit flag.
 */
#include "editor/editor.h"

#include "editor/reports.h"

#include "toolkit/pop_up_menu.h"

namespace trevanti::editor {

namespace {

struct MainMenuEntry {
    const char* text;
    void (*action)(EditorContext&);
};

// The entries in their order; each number on the menu is the row's place here.
constexpr MainMenuEntry MAIN_MENU[] = {
    {"   Edit Configuration Files", EditConfigFiles},
    {"   Add Category Data", AddCategories},
    {"   Edit Category Data", EditCategories},
    {"   Arrange Categories", ArrangeCategories},
    {"   Add Door Data", AddDoors},
    {"   Edit Door Data", EditDoors},
    {"   Print Door Data",
     [](EditorContext& ctx) {
         ReportPlatform platform{ctx.screen, ctx.fs, ctx.printers};
         PrintDoorData(platform);
     }},
    {"   Print Category Data",
     [](EditorContext& ctx) {
         ReportPlatform platform{ctx.screen, ctx.fs, ctx.printers};
         PrintCategoryData(platform);
     }},
    {"   Quit to DOS", QuitEditor},
};

} // namespace

toolkit::MenuDescription MainMenuDescription() {
    toolkit::MenuDescription menu;
    menu.heading1 = TITLE_LINE;
    menu.heading2 = "(02-01-91)";
    for (const MainMenuEntry& entry : MAIN_MENU) menu.entries.emplace_back(entry.text);
    menu.style = toolkit::BorderStyle::DoubleShadow;
    menu.esc_allowed = true;
    return menu;
}

void RunEditor(EditorContext& ctx) {
    const toolkit::MenuDescription menu = MainMenuDescription();
    while (!ctx.quit) {
        ctx.screen.clear();
        // Choices count from 1 and rows from 0, so choice 5 calls row 4, AddDoors. Esc is handled
        // apart and does not index the table.
        if (toolkit::show_menu(ctx.screen, menu, ctx.current_choice) == toolkit::MENU_ESC)
            QuitEditor(ctx);
        else
            MAIN_MENU[ctx.current_choice - 1].action(ctx);
    }
}

void QuitEditor(EditorContext& ctx) {
    ctx.screen.clear();
    // This only sets the flag; RunEditor tests it when the action has returned.
    ctx.quit = true;
}

} // namespace trevanti::editor
