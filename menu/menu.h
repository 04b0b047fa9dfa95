// The door menu program: its state for one run and its operations.
#pragma once

#include "kit/core/kit.h"
#include "platform/master_environment.h"
#include "shared/node_config.h"
#include "shared/record_file.h"
#include "shared/records.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trevanti::menu {

inline constexpr char PROGRAM_NAME[] = "[Trevanti v2.02]";
inline constexpr char SHORT_BANNER[] = "$YELLOW$Trevanti $CYAN$v$RED$2.02";
inline constexpr char MEDIUM_BANNER[] =
    "$YELLOW$Trevanti $CYAN$v$RED$2.02$CYAN$, "
    "$GREEN$($WHITE$02$GREEN$-$WHITE$18$GREEN$-$WHITE$91$GREEN$)";
inline constexpr char AUTHOR_CREDIT[] = "the Trevanti developers";

inline constexpr const char* STACK_VARIABLE = platform::STACKED_COMMANDS_VARIABLE;

// The stacked commands of the visit: the words still to be carried out. They are kept in
// PCBDOOR in the master environment of the trshell that runs the node's batch, so they
// survive a door run.
class CommandStack {
  public:
    explicit CommandStack(kit::Kit& kit) : kit_(kit) {}
    // PCBDOOR holds commands.
    bool has_commands();
    // Takes the next word off PCBDOOR, or nothing when no command waits; shows "Bad Env"
    // when the rest cannot be stored.
    std::optional<std::string> pop();
    // Stores the typed line in PCBDOOR, separators turned into blanks; shows "Bad Env" and
    // returns false when it cannot.
    bool push(std::string_view line);
    // Drops whatever is still stacked, quietly.
    void clear();

  private:
    kit::Kit& kit_;
};

struct Menu {
    Menu(kit::Kit& kit, CommandStack& stack);

    kit::Kit& kit;
    CommandStack& stack;
    NodeConfig config;
    RecordFileState file_state;
    RecordFile file;
    CategoryRecord category;
    DoorRecord door;
    std::string long_banner;

    // A door is being launched: the stacked commands go on to the next start.
    bool launching = false;

    // Results of the door menu.
    bool back_to_categories = false;
    bool exit_to_bbs = false;
    bool door_chosen = false;
    bool category_chosen = false; // the category menu ended with a category
    std::uint8_t door_number = 0;
};

// The whole flow; never returns.
[[noreturn]] void MenuMain(Menu& menu, const std::vector<std::string>& args);
void ShowGreeting(Menu& menu, std::string_view prefix);
[[noreturn]] void ReturnToBoard(Menu& menu);
[[noreturn]] void LogOffCaller(Menu& menu);
std::string Replicate(std::string_view text, std::uint8_t n);
void BoxedLine(Menu& menu, std::string_view text);

// True when the caller chose a category (the current CategoryRecord); false with
// exit_to_bbs set or when the call ended.
bool CategoryMenu(Menu& menu);
void DoorListMenu(Menu& menu);
// The choices part of the prompt for n entries.
std::string MenuChoices(const Menu& menu, std::uint8_t n, bool door_menu);
void ReadMenuCommand(Menu& menu, std::string_view choices, bool door_menu);
void ShowMainHelp(Menu& menu);
void ShowDoorHelp(Menu& menu);
void PageSysop(Menu& menu);
// The door line of entry i: name, padding and level fill 33 columns.
void ShowDoorLine(Menu& menu, int i);

// Launches the door the caller chose (menu.door); returns only when the door is refused.
void LaunchDoor(Menu& menu);
// Writes the door's information file of its kind (D DORINFO<n>.DEF, 3 door32.sys, S DOOR.SYS),
// with the local warning when it cannot; a door of no kind gets none.
void WriteDoorInfo(Menu& menu);
// The drop files of a launch, all placed before RUNDOOR.BAT: the door's own through
// WriteDoorInfo, a previous caller's copies of the other kinds removed.
void PlaceDropFiles(Menu& menu);
// Puts one drop file in place, written whole with control characters blanked; without lines
// (this launch writes none) a previous caller's copy is removed. False when the lines could
// not be written; then no old copy is left either (or the program ends).
bool PlaceDropFile(Menu& menu, std::string_view name,
                   const std::optional<std::vector<std::string>>& lines);

} // namespace trevanti::menu
