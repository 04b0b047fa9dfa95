// The door files: adding and editing doors through the door form, packing and sorting.
#include "editor/categories.h"
#include "editor/data_files.h"
#include "editor/form_screen.h"
#include "toolkit/keys.h"
#include "toolkit/pick_list.h"
#include "toolkit/prompts.h"

#include <array>

namespace trevanti::editor {

namespace {

constexpr FormLayout DOOR_FORM = {5, 2, 75, 24, 31, 1, 25};

// Row order sets the field numbers and the order in which the fields are linked. The array size
// must match the number of rows: a row left over would be value-initialised, with null show and
// take pointers that RecordForm calls. No row is edit-only, so adding and editing show the same
// sixteen fields.
constexpr std::array<FormField<DoorRecord>, 16> DOOR_FIELDS = {{
    {{10, 4, "Door Name:"}, {21, 4, 25, Picture::Text}, Edits<&DoorRecord::Name>()},
    {{10, 6, "Door Description:"}, {28, 6, 40, Picture::Text}, Edits<&DoorRecord::Description>()},
    {{10, 8, "Lock Port?"}, {21, 8, 1, Picture::Upper}, Edits<&DoorRecord::LockPort>()},
    {{30, 8, "Use Watchdog?"}, {44, 8, 1, Picture::Upper}, Edits<&DoorRecord::UseWatchdog>()},
    {{54, 8, "Security:"}, {64, 8, 3, Picture::Level}, Edits<&DoorRecord::DoorSecurity>()},
    {{10, 10, "Cmd Line 1"}, {21, 10, 52, Picture::Text}, Edits<&DoorRecord::CommandLines, 0>()},
    {{10, 11, "Cmd Line 2"}, {21, 11, 52, Picture::Text}, Edits<&DoorRecord::CommandLines, 1>()},
    {{10, 12, "Cmd Line 3"}, {21, 12, 52, Picture::Text}, Edits<&DoorRecord::CommandLines, 2>()},
    {{10, 13, "Cmd Line 4"}, {21, 13, 52, Picture::Text}, Edits<&DoorRecord::CommandLines, 3>()},
    {{10, 14, "Cmd Line 5"}, {21, 14, 52, Picture::Text}, Edits<&DoorRecord::CommandLines, 4>()},
    {{10, 15, "Cmd Line 6"}, {21, 15, 52, Picture::Text}, Edits<&DoorRecord::CommandLines, 5>()},
    {{10, 16, "Cmd Line 7"}, {21, 16, 52, Picture::Text}, Edits<&DoorRecord::CommandLines, 6>()},
    {{10, 17, "Cmd Line 8"}, {21, 17, 52, Picture::Text}, Edits<&DoorRecord::CommandLines, 7>()},
    {{10, 19, "Data File to Create [ D-DORINFO ]: "},
     {45, 19, 1, Picture::Upper},
     Edits<&DoorRecord::InfoFileKind>()},
    {{10, 20, "Path to Create Door Data File: "},
     {41, 20, 30, Picture::Text},
     Edits<&DoorRecord::InfoFilePath>()},
    {{10, 22, "Deleted?"}, {20, 22, 1, Picture::Upper}, Edits<&DoorRecord::Deleted>()},
}};

// Runs the door form on the record; false on Esc.
bool run_door_form(EditorContext& ctx, DoorRecord& door) {
    RecordForm<DoorRecord> fields(DOOR_FIELDS);
    toolkit::Form form = fields.open(ctx.screen, DOOR_FORM, "Add/Edit Door Data", door);
    // Esc returns before take, so the caller's record keeps the values it had.
    if (form.run(ctx.screen) == toolkit::KEY_ESC) return false;
    fields.take(form, door);
    return true;
}

// The door data file's path ends in "\"; "$ND$", the node's directory, ends in one already.
void add_info_path_backslash(PString<40>& path) {
    if (!path.view().ends_with("$ND$")) AddFinalBackslash(path);
}

// The pick list of category names at (5, 4) under a heading; 0 on Esc.
int pick_category(EditorContext& ctx, const std::vector<std::string>& names,
                  std::string_view heading) {
    ctx.screen.clear();
    ctx.screen.write(5, 2, heading, 14, 0);
    const toolkit::PickResult r =
        toolkit::pick_list(ctx.screen, names, toolkit::PickOptions::at(5, 4));
    // Positions count from 1, which leaves 0 free to mean that nothing was picked.
    return r.key == toolkit::KEY_ESC ? 0 : r.position;
}

// Doors added to the category until the operator says no more; false when a form ended
// with Esc (the file is then left unsorted) or nothing could be added.
bool add_doors_to(EditorContext& ctx, const CategoryRecord& category, const std::string& file) {
    std::vector<DoorRecord> doors = ReadRecords<DoorRecord>(ctx, file);
    // The count on entry tells whether this call added anything when the limit is met. A file of
    // 254 doors takes one more, then 255 > 254 returns true and the caller sorts it; a file
    // already at 255 returns false.
    const std::size_t before = doors.size();
    // A long category name is cut so that the question ends whole.
    const std::string head = "Would you like to add another door to ";
    // The question takes 38 characters before the name and 2 after it, so a room of 78 leaves 38
    // for the name. The subtraction is unsigned, so the room must be at least 40.
    const std::size_t room = toolkit::yes_no_room(1) - head.size() - 2;
    const std::string question = head + category.Name.str().substr(0, room) + "? ";
    do {
        if (doors.size() >= MAX_MENU_ENTRIES) {
            RefuseFullFile(ctx, file);
            return doors.size() > before;
        }
        DoorRecord door;
        door.LockPort = "N";
        door.UseWatchdog = "N";
        door.Deleted = "N";
        door.DoorSecurity = category.AccessLevel;
        if (!run_door_form(ctx, door)) return false;
        add_info_path_backslash(door.InfoFilePath);
        doors.push_back(door);
        // The whole file is written after each door, so doors already accepted stay on disk when a
        // later form ends with Esc.
        WriteRecords(ctx, file, doors);
        ctx.screen.clear();
    } while (toolkit::ask_yes_no(ctx.screen, 1, 1, question, false));
    return true;
}

enum class DoorEdit { Again, Done };

// Edits doors of one door file; again when the operator wants to edit another door (or
// left the door list).
DoorEdit edit_doors_of(EditorContext& ctx, const CategoryRecord& category) {
    const std::string file = DoorFileName(category.DoorFile.view());
    std::vector<DoorRecord> doors = ReadRecords<DoorRecord>(ctx, file);
    if (doors.empty()) {
        ShowNotice(ctx, "There are no doors in " + category.Name.str() + " yet.");
        return DoorEdit::Again;
    }
    // The names are listed once: the loop comes round again only after Esc in the form, which
    // changes no record, and a saved door leaves the function.
    const std::vector<std::string> names = Names(doors);
    for (;;) {
        ctx.screen.clear();
        ctx.screen.write(5, 2, "Select door to edit:", 14, 0);
        const toolkit::PickResult picked =
            toolkit::pick_list(ctx.screen, names, toolkit::PickOptions::at(5, 4));
        if (picked.key == toolkit::KEY_ESC) return DoorEdit::Again;
        // The form works on a copy taken from index position - 1, so pick 3 edits doors[2]; the
        // vector changes only once the form is accepted.
        DoorRecord door = doors[static_cast<std::size_t>(picked.position - 1)];
        if (!run_door_form(ctx, door)) continue;
        add_info_path_backslash(door.InfoFilePath);
        UpperCaseLetters(door.InfoFilePath);
        doors[static_cast<std::size_t>(picked.position - 1)] = door;
        WriteRecords(ctx, file, doors);
        ctx.screen.clear();
        // Packing drops the door if the operator has just marked it deleted, and sorting may move
        // the others. The doors and names held here may then no longer match the file, so the
        // function returns instead of looping.
        PackAndSortDoorFile(ctx, category.DoorFile.view());
        return toolkit::ask_yes_no(ctx.screen, 5, 19, "Would you like to edit another door? ",
                                   false)
                   ? DoorEdit::Again
                   : DoorEdit::Done;
    }
}

} // namespace

void AddDoors(EditorContext& ctx) {
    const std::vector<CategoryRecord> categories = ReadCategories(ctx);
    if (categories.empty()) return;
    const int chosen = pick_category(ctx, Names(categories), "Select category for new door:");
    if (chosen == 0) return;
    const CategoryRecord& category = categories[static_cast<std::size_t>(chosen - 1)];
    const std::string file = DoorFileName(category.DoorFile.view());
    // ReadRecords stops the editor on a file that cannot be opened, so a category's first door
    // needs an empty file to start from.
    CreateIfMissing(ctx, file);
    if (add_doors_to(ctx, category, file)) PackAndSortDoorFile(ctx, category.DoorFile.view());
}

void EditDoors(EditorContext& ctx) {
    const std::vector<CategoryRecord> categories = ReadCategories(ctx);
    if (categories.empty()) return;
    const std::vector<std::string> names = Names(categories);
    for (;;) {
        const int chosen = pick_category(ctx, names, "Select a category:");
        if (chosen == 0) return;
        const CategoryRecord& category = categories[static_cast<std::size_t>(chosen - 1)];
        // Without this check a category with no door file would end the editor in ReadRecords;
        // here the signal sounds and the list is offered again.
        if (!ctx.fs.exists(DoorFileName(category.DoorFile.view()))) {
            ctx.screen.signal();
            continue;
        }
        if (edit_doors_of(ctx, category) == DoorEdit::Done) return;
    }
}

// The file is copied to its backup first, then the records are read from that copy, packed, sorted
// and written over the original. The backup thus holds the doors as they stood before, those
// marked deleted included, until the next call for the same base name replaces it.
void PackAndSortDoorFile(EditorContext& ctx, std::string_view base_name) {
    const std::string file = DoorFileName(base_name);
    BackupFile(ctx, file, DoorBackupName(base_name));
    toolkit::Screen& screen = ctx.screen;
    std::vector<DoorRecord> kept =
        PackRecords(screen, "Packing and Sorting Door Data File",
                    ReadRecords<DoorRecord>(ctx, DoorBackupName(base_name)));
    screen.write(5, 13, "Sorting ... ", 3, 0);
    screen.write(7, 15, "Record Number: ", 12, 0);
    // With 10 doors the gaps run 5, 3, 2, 1, and gap 1 repeats until a pass swaps nothing, so the
    // number shown goes back to 1 on each pass. With one door or none, nothing is compared.
    SortByName(kept, [&screen](int i) { screen.write(22, 15, "    " + std::to_string(i), 14, 0); });
    // Packed and sorted in one write, so a node never reads the file half done.
    WriteRecords(ctx, file, kept);
    screen.write(5, 17, "Sort and Pack Complete.", 3, 0);
    screen.show(); // drawn also when the main menu follows at once
}

} // namespace trevanti::editor
