/*
 * Runs the category menu and the door list through one shared loop, run_menu, which gets its
 * heading, list, help and choice steps from a MenuPage. Both menus open their record file through
 * menu.file, and their callbacks read entries into menu.category or menu.door, so the record left
 * there after a choice is the chosen one. On a pass the loop draws the screen, lets
 * ReadMenuCommand put one word in the kit's command_word, and tries it as a letter from
 * LETTER_COMMANDS and then as an entry number. Results go back as flags in Menu, which
 * CategoryMenu and DoorListMenu reset first. DoorListMenu takes its file name from menu.category,
 * so a category must have been chosen before it runs.
 */
#include "kit/core/ansi_colours.h"

#include "kit/terminal/command_words.h"
#include "kit/terminal/line_input.h"
#include "kit/terminal/operator_page.h"
#include "kit/terminal/output.h"
#include "kit/terminal/paging.h"
#include "menu/menu.h"
#include "platform/ascii.h"
#include "shared/text_lines.h"
#include "shared/tools.h"

#include <algorithm>
#include <array>
#include <span>

namespace trevanti::menu {

namespace {

constexpr std::int16_t WHOLE_BUFFER = -1;
// Both characters are single code page 437 bytes, not UTF-8.
constexpr char MIDDLE_DOT = '\xF9';
constexpr char DOUBLE_LINE = '\xCD';

// Letters are compared in upper case and by the first character alone, so "q" and "Quit" both act
// as Q.
char first_upper(const kit::Kit& kit) {
    return platform::ascii_upper(kit::command_char(kit, 0));
}

// Keeps the low byte, so the result fits the menus' byte-sized entry count. A result of 0 selects
// nothing, because run_menu accepts numbers from 1.
std::uint8_t command_number(const kit::Kit& kit) {
    return static_cast<std::uint8_t>(text_to_number(kit.term.command_word.view()) & 0xFF);
}

std::string red(kit::Kit& k) {
    return kit::colour_of(k, 1);
}
std::string green(kit::Kit& k) {
    return kit::colour_of(k, 2);
}
std::string yellow(kit::Kit& k) {
    return kit::colour_of(k, 3);
}
std::string cyan(kit::Kit& k) {
    return kit::colour_of(k, 6);
}

// " [K]  Text", the option lines of both menus.
void option_line(Menu& menu, std::string_view key, std::string_view text) {
    kit::Kit& k = menu.kit;
    kit::out_macro_line(k, red(k) + " [" + cyan(k) + std::string(key) + red(k) + "]  " + green(k) +
                               std::string(text));
}

// Opens a menu's record file and returns its entry count. When the open fails the count is 0, so
// the menu still appears with its letters but accepts no number. The file is left positioned at
// its end, which is why the readers below seek before they read.
std::uint8_t open_counted(Menu& menu, std::string_view name, std::uint16_t size) {
    menu.file.Open(name, WHOLE_BUFFER, size);
    if (menu.file_state.RecordFileError) return 0;
    // Positions count whole records of the given size, so the position at the end is the number of
    // records.
    menu.file.SeekEnd();
    // The menus count in a byte; beyond 255 entries only the first 255 are listed.
    return static_cast<std::uint8_t>(std::min<std::uint16_t>(menu.file.Position(), 255));
}

// Judges the record now in menu.category, so read_category must run first. With Security 20 and
// AccessLevel 50 the category shows only if its record is marked as shown to lower levels. The
// list and the choice both use this test, so a number that was not listed cannot be entered
// either.
bool category_visible(const Menu& menu) {
    return menu.kit.caller.Security >= menu.category.AccessLevel ||
           menu.category.is_shown_to_lower();
}

// Entries are numbered from 1 and records from 0, so entry 1 is record 0. The caller keeps i
// between 1 and the count, and the previous contents of menu.category are replaced.
void read_category(Menu& menu, int i) {
    menu.file.SeekRecord(static_cast<std::uint16_t>(i - 1));
    menu.file.read_next_record(menu.category);
}

// Same numbering as read_category, with the record going to menu.door.
void read_door(Menu& menu, int i) {
    menu.file.SeekRecord(static_cast<std::uint16_t>(i - 1));
    menu.file.read_next_record(menu.door);
}

// The help screen of one of the menus: its title, what its numbers choose, and its own letter.
struct HelpScreen {
    std::string_view title;
    // A view that does not own its lines, so the array behind it must outlive the HelpScreen; the
    // two arrays below are constants with static lifetime.
    std::span<const std::string_view> intro;
    std::string_view own_letter; // "" when the menu has none beyond the common ones
    bool stacking_note;          // how to stack commands
};

constexpr std::string_view MAIN_HELP_INTRO[] = {
    "$YELLOW$   Door categories are arranged in alphabetical order. Type the number",
    "   in brackets \"[xx]\" next to the category name you wish to enter.",
};
constexpr std::string_view DOOR_HELP_INTRO[] = {
    "$YELLOW$   Doors are arranged in alphabetical order. A brief description of",
    "   each door is to the right of the door name. The security level required",
    "   to open a door is to the left of the description. Type the number in",
    "   brackets \"[xx]\" next to the door you wish to enter.",
};
constexpr HelpScreen MAIN_HELP = {"Trevanti Main Menu Help", MAIN_HELP_INTRO, "", true};
constexpr HelpScreen DOOR_HELP = {
    "Trevanti SubMenu Help", DOOR_HELP_INTRO,
    "   $WHITE$($GREEN$Q$WHITE$) $YELLOW$Quit to the Trevanti Main Menu (Category Menu)", false};

// Prints the paragraphs common to both menus and adds those that depend on the node or the menu.
// The final wait for Enter is needed because run_menu clears the screen as soon as this returns.
void show_help(Menu& menu, const HelpScreen& help) {
    kit::Kit& k = menu.kit;
    kit::out_newline(k);
    kit::out_newline(k);
    kit::out_macro_line(k, "$CYAN$" + std::string(help.title));
    // The rule is one column longer than the title: 23 characters in "Trevanti Main Menu Help"
    // give 24 line characters.
    kit::out_macro_line(k, "$BLUE$" + std::string(help.title.size() + 1, DOUBLE_LINE));
    kit::out_newline(k);
    for (const std::string_view line : help.intro) kit::out_macro_line(k, line);
    kit::out_newline(k);
    kit::out_macro_line(
        k, "   $WHITE$($GREEN$H$WHITE$) $YELLOW$Online Help Screen (You're reading it!)");
    kit::out_newline(k);
    if (menu.config.is_goodbye_enabled()) {
        kit::out_macro_line(k, "   $WHITE$($GREEN$G$WHITE$) $YELLOW$Log Off of " +
                                   menu.config.BoardName.str());
        kit::out_newline(k);
    }
    kit::out_macro_line(
        k, "   $WHITE$($GREEN$O$WHITE$) $YELLOW$Page the System Operator. You will be asked for a "
           "reason why");
    kit::out_macro_line(
        k, "       you wish to page the SysOp. If he hears the page bell and wants to");
    kit::out_macro_line(
        k, "       chat, he will break in. If you wish to abort the page, press CTRL-K.");
    kit::out_newline(k);
    if (!help.own_letter.empty()) {
        kit::out_macro_line(k, help.own_letter);
        kit::out_newline(k);
    }
    kit::out_macro_line(k, "   $WHITE$($GREEN$X$WHITE$) $YELLOW$Exit to the main menu of the BBS.");
    kit::out_newline(k);
    if (help.stacking_note) {
        kit::out_macro_line(
            k, "   $YELLOW$Command stacking is supported - separate commands with a space,");
        kit::out_macro_line(
            k, "   $YELLOW$a comma, a semicolon, or a colon. $WHITE$Example: $RED$1;5;2;4;X");
        kit::out_newline(k);
    }
    kit::wait_enter(k);
}

// One of the two menus as the loop both share sees it.
struct MenuPage {
    // Picks the letters that are available and the form of the prompt.
    bool door_menu;
    // These are plain function pointers, so the lambdas given here cannot capture anything; what
    // they need has to come in through Menu.
    void (*heading)(Menu& menu);
    void (*list)(Menu& menu, int n);                 // the numbered lines
    void (*help)(Menu& menu);                        // H and ?
    bool (*choose)(Menu& menu, std::uint8_t number); // a listed number; true: the menu ends
};

// What a letter does; true when the menu ends.
struct LetterCommand {
    char letter;
    const char* option; // its option line and its place in the prompt's choices; "" for none
    bool board_name;    // the option line ends with the board's name
    bool door_menu_only;
    bool goodbye_only; // only while the node's GOODBYE option is on
    bool ends_turn;    // nothing else is read from the command
    // Returning true makes run_menu leave its loop; the reason for leaving is recorded in a Menu
    // flag beforehand.
    bool (*run)(Menu& menu, const MenuPage& page);
};

// In the order of the option lines.
constexpr std::array<LetterCommand, 6> LETTER_COMMANDS = {{
    {'G', "GoodBye (Log Off)", false, false, true, false,
     [](Menu& m, const MenuPage&) {
         // This call does not return; the return below only satisfies the function type.
         LogOffCaller(m);
         return false;
     }},
    {'O', "Operator Page", false, false, false, true,
     [](Menu& m, const MenuPage&) {
         PageSysop(m);
         // Holds the outcome of the page on screen until the caller presses Enter, before the menu
         // is redrawn over it.
         kit::wait_enter(m.kit);
         return false;
     }},
    {'Q', "Quit to Main Menu", false, true, false, true,
     [](Menu& m, const MenuPage&) {
         // MenuMain reads this flag and shows the categories again.
         m.back_to_categories = true;
         return true;
     }},
    {'X', "Exit to ", true, false, false, true,
     [](Menu& m, const MenuPage&) {
         // MenuMain reads this flag after either menu and returns the caller to the board.
         m.exit_to_bbs = true;
         return true;
     }},
    {'H', "", false, false, false, false,
     [](Menu& m, const MenuPage& page) {
         page.help(m);
         return false;
     }},
    {'?', "", false, false, false, false,
     [](Menu& m, const MenuPage& page) {
         page.help(m);
         return false;
     }},
}};

// Whether the letter works in this menu on this node.
bool available(const Menu& menu, const LetterCommand& command, bool door_menu) {
    // A letter that fails this test counts as no letter at all: Q typed in the category menu
    // matches no command and is then tried as a number.
    return (door_menu || !command.door_menu_only) &&
           (!command.goodbye_only || menu.config.is_goodbye_enabled());
}

void option_lines(Menu& menu, bool door_menu) {
    for (const LetterCommand& command : LETTER_COMMANDS) {
        // H and ? have an empty option text and are left out here; the prompt shows H by itself.
        if (*command.option == '\0' || !available(menu, command, door_menu)) continue;
        std::string text = command.option;
        if (command.board_name) text += menu.config.BoardName.str();
        option_line(menu, std::string(1, command.letter), text);
    }
    kit::out_newline(menu.kit);
}

// Draws the menu, reads a command and acts on it, until a command leaves the menu or the
// call ends. The menu's file is closed on the way out.
void run_menu(Menu& menu, const MenuPage& page, std::uint8_t n) {
    kit::Kit& k = menu.kit;
    // Built once, since neither the entry count nor the node's options change while the loop runs.
    const std::string choices = MenuChoices(menu, n, page.door_menu);
    for (;;) {
        kit::clear_screen(k);
        page.heading(menu);
        kit::out_newline(k);
        page.list(menu, n);
        option_lines(menu, page.door_menu);
        ReadMenuCommand(menu, choices, page.door_menu);
        // Must come before the word is looked at: when the call ends during input, ReadMenuCommand
        // returns without storing a new one.
        if (k.caller.CallEnded) break;
        const char c = first_upper(k);
        const auto command = std::find_if(
            LETTER_COMMANDS.begin(), LETTER_COMMANDS.end(), [&](const LetterCommand& l) {
                return l.letter == c && available(menu, l, page.door_menu);
            });
        if (command != LETTER_COMMANDS.end()) {
            if (command->run(menu, page)) break;
            // Paging reads its own yes or no answer into the same command word, so after O that
            // word is no longer the menu command and must not be tried as a number.
            if (command->ends_turn) continue;
        }
        const std::uint8_t number = command_number(k);
        // The range test comes first because the choice callbacks seek straight to the record. A
        // refused choice, such as a hidden category, just draws the menu again.
        if (number >= 1 && number <= n && page.choose(menu, number)) break;
    }
    // The loop is left only by break, so the file is closed whenever this function returns, and
    // the next menu can open its own file through the same menu.file.
    menu.file.Close();
}

} // namespace

// Builds the middle of the prompt, whose first bracket is opened and last bracket closed by
// ReadMenuCommand. For 3 categories with GOODBYE on, the result is "1-3$RED$]$RED$ [$CYAN$G,O,X",
// which the caller sees as [1-3] [G,O,X]. With no entries the number part is left out.
std::string MenuChoices(const Menu& menu, std::uint8_t n, bool door_menu) {
    std::string choices;
    if (n == 1)
        choices = door_menu ? "1$RED$]" : "1$RED$],";
    else if (n >= 2)
        choices = "1-" + std::to_string(n) + "$RED$]";
    choices += "$RED$ [$CYAN$";
    std::string letters;
    for (const LetterCommand& command : LETTER_COMMANDS) {
        if (*command.option == '\0' || !available(menu, command, door_menu)) continue;
        if (!letters.empty()) letters += ',';
        letters += command.letter;
    }
    // The limit counts the colour macros too. The longest text the present letters can give, for
    // 255 doors, is 31 characters, so nothing is cut; more letters would use up the remaining 9.
    return (choices + letters).substr(0, 40);
}

// Leaves one command in the kit's command_word, taken from the stacked words if there are some and
// otherwise from a typed line. It returns without a command only when the call has ended.
void ReadMenuCommand(Menu& menu, std::string_view choices, bool door_menu) {
    kit::Kit& k = menu.kit;
    for (;;) {
        kit::time_left_piece(k, true);
        const std::string head = "$YELLOW$Door Command $RED$[$CYAN$" + std::string(choices);
        if (door_menu) {
            kit::out_macro_text(k, head + "$RED$] [$CYAN$H$RED$]");
            kit::out_macro_text(k, "$CYAN$elp $YELLOW$? ");
        } else {
            kit::out_macro_text(k, head + "$RED$] [$CYAN$H$RED$]$CYAN$elp $YELLOW$? ");
        }
        // A waiting word answers the prompt without any typing. With stacking on, "1;5" typed at
        // the category menu enters category 1, and the 5 left in PCBDOOR then picks door 5 from
        // its list.
        if (std::optional<std::string> word = menu.stack.pop()) {
            k.term.command_word = *word;
            // Shown as the caller typed it: no macro of the caller's may expand here.
            kit::out_line(k, BlankControlCharacters(*word));
            return;
        }
        kit::read_command_line(k);
        if (k.caller.CallEnded) return;
        // Enter alone repeats the prompt without redrawing the menu.
        if (k.term.command_line.empty()) continue;
        if (menu.config.is_stacking_enabled()) {
            // The pop above found nothing waiting, so the typed line becomes the whole stack and
            // its first word is taken straight back. The result of push needs no test, because a
            // failed store leaves pop with nothing to return.
            menu.stack.push(k.term.command_line.view());
            if (std::optional<std::string> word = menu.stack.pop()) {
                k.term.command_word = *word;
                return;
            }
        }
        // Nothing stacked (stacking off, or the line could not be stored): the first command
        // of the typed line, as the kit splits it.
        kit::next_command(k);
        return;
    }
}

bool CategoryMenu(Menu& menu) {
    menu.exit_to_bbs = false;
    menu.category_chosen = false;
    const std::uint8_t n = open_counted(menu, "CATEGORY.DAT", CategoryRecord::SIZE);
    static constexpr MenuPage CATEGORIES = {
        false,
        [](Menu& m) {
            kit::out_macro_line(m.kit,
                                std::string(MEDIUM_BANNER) + " " + MIDDLE_DOT + " Main Menu");
        },
        [](Menu& m, int count) {
            kit::Kit& k = m.kit;
            for (int i = 1; i <= count; ++i) {
                read_category(m, i);
                // The number shown is the entry's place in the file, so hidden categories leave
                // gaps: with the second one hidden the list runs 1, 3, 4.
                if (category_visible(m))
                    kit::out_macro_line(k, red(k) + " [" + cyan(k) + std::to_string(i) + red(k) +
                                               "]  " + yellow(k) + m.category.Name.str());
            }
        },
        ShowMainHelp,
        [](Menu& m, std::uint8_t number) {
            // Drawing the list left its last entry in menu.category, so the chosen one has to be
            // read again.
            read_category(m, number);
            m.category_chosen = category_visible(m);
            return m.category_chosen;
        },
    };
    run_menu(menu, CATEGORIES, n);
    return menu.category_chosen && !menu.kit.caller.CallEnded;
}

// Prints the record already in menu.door; i supplies only the number, so read_door must come
// first.
void ShowDoorLine(Menu& menu, int i) {
    kit::Kit& k = menu.kit;
    // Keeps the brackets of one-digit and two-digit numbers aligned on the right.
    if (i < 10) kit::out_text(k, " ");
    std::string level;
    int width = 0;
    if (menu.door.DoorSecurity > 0) {
        const std::string digits = std::to_string(menu.door.DoorSecurity);
        level = "$GRAY$($MAGENTA$" + digits + "$GRAY$) ";
        // Counts visible columns only: the digits plus two parentheses and a blank. The colour
        // macros take no room on screen.
        width = static_cast<int>(digits.size()) + 3;
    }
    kit::out_macro_text(k, red(k) + "[" + cyan(k) + std::to_string(i) + red(k) + "]  ");
    // A 10-character name with level 20 has width 5, so the padding is 33 - 10 - 5 = 18 and the
    // description starts right after column 33 of this part. Without a level the padding would be
    // 23.
    const int pad = 33 - static_cast<int>(menu.door.Name.size()) - width;
    kit::out_macro_line(k, yellow(k) + menu.door.Name.str() +
                               Replicate(" ", static_cast<std::uint8_t>(pad)) + level + cyan(k) +
                               menu.door.Description.str() + red(k));
}

void DoorListMenu(Menu& menu) {
    kit::Kit& k = menu.kit;
    // Cleared before the early return below, because MenuMain tests these flags whichever way this
    // function ends.
    menu.back_to_categories = menu.exit_to_bbs = menu.door_chosen = false;
    menu.door_number = 0;
    const std::string name = DoorFileName(menu.category.DoorFile.view());
    // A category without its door file returns with no flag set, and MenuMain goes back to the
    // category menu if the call is still on and time remains.
    if (!k.os.files.exists(name)) return;
    const std::uint8_t n = open_counted(menu, name, DoorRecord::SIZE);
    static constexpr MenuPage DOORS = {
        true,
        [](Menu& m) {
            kit::out_macro_text(m.kit, SHORT_BANNER);
            kit::out_macro_line(m.kit,
                                std::string("$WHITE$ ") + MIDDLE_DOT + " " + m.category.Name.str());
        },
        [](Menu& m, int count) {
            for (int i = 1; i <= count; ++i) {
                read_door(m, i);
                ShowDoorLine(m, i);
            }
        },
        ShowDoorHelp,
        [](Menu& m, std::uint8_t number) {
            m.door_chosen = true;
            m.door_number = number;
            // Replaces the last door listed with the chosen one, which LaunchDoor then works from.
            read_door(m, number);
            return true;
        },
    };
    run_menu(menu, DOORS, n);
}

void PageSysop(Menu& menu) {
    kit::Kit& k = menu.kit;
    kit::out_newline(k);
    // Only the exact text "-1" lets the page go on; other values, an empty one included, give the
    // unavailable message.
    if (k.pcboard_sys.text(kit::sys::PAGE_BELL) != "-1") {
        kit::out_macro_line(k, "$CYAN$The SysOp is currently unavailable for chat.");
        return;
    }
    kit::out_macro_text(
        k, "$GREEN$Do you want to page the SysOp $RED$($CYAN$Enter$RED$)$CYAN$=No? $YELLOW$");
    // Asks without popping the CommandStack, so words stacked for the menus are not used up as the
    // answer.
    kit::read_command_line(k);
    kit::next_command(k);
    // Anything but Y, Enter alone included, drops the page.
    if (first_upper(k) != 'Y') return;
    kit::out_newline(k);
    kit::out_macro_text(k, "$YELLOW$Reason for Paging the SysOp? $YELLOW$");
    std::string reason;
    kit::read_text(k, reason, 50);
    kit::out_macro_line(k, "$MAGENTA$");
    // An empty reason cancels the page, and so does a reason holding just the carrier-lost key
    // code, which means nobody is there to chat with.
    if (!reason.empty() && reason != std::string(1, static_cast<char>(kit::KEY_CARRIER_LOST)))
        kit::operator_page(k);
}

void ShowMainHelp(Menu& menu) {
    show_help(menu, MAIN_HELP);
}

void ShowDoorHelp(Menu& menu) {
    show_help(menu, DOOR_HELP);
}

} // namespace trevanti::menu
