// TRConfig's operations, one per menu entry and step, on one context that main creates.
#pragma once

#include "platform/clock.h"
#include "platform/file_system.h"
#include "platform/printer.h"
#include "toolkit/pop_up_menu.h"
#include "toolkit/screen.h"

namespace trevanti::editor {

struct EditorContext {
    toolkit::Screen& screen;
    platform::FileSystem& fs;
    platform::Clock& clock;
    platform::Printers& printers; // PRN is printer 1
    int current_choice = 1;       // the main menu opens on the entry chosen last
    bool quit = false;            // set by QuitEditor; the program then says goodbye and ends
};

// The farewell line, written once the screen is given back.
inline constexpr const char* FAREWELL = "Thanx for using TrevMenu!";
// The editor's title line, also the main menu's first heading.
inline constexpr const char* TITLE_LINE = "Trevanti Config Program, Version 2.0";

toolkit::MenuDescription MainMenuDescription();
// The main loop: the menu, then the chosen entry's action, until QuitEditor.
void RunEditor(EditorContext& ctx);
void QuitEditor(EditorContext& ctx);

void EditConfigFiles(EditorContext& ctx);

void AddCategories(EditorContext& ctx);
void EditCategories(EditorContext& ctx);
void ArrangeCategories(EditorContext& ctx);
void PackCategoryFile(EditorContext& ctx);
void SortCategoryFile(EditorContext& ctx);
// Positions are 1-based.
void DeleteCategory(EditorContext& ctx, int position);
void MoveCategory(EditorContext& ctx, int from, int to);
void SwapCategories(EditorContext& ctx, int first, int second);

void AddDoors(EditorContext& ctx);
void EditDoors(EditorContext& ctx);
void PackAndSortDoorFile(EditorContext& ctx, std::string_view base_name);

} // namespace trevanti::editor
