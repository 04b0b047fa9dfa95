// CATEGORY.DAT: adding, editing and arranging the categories, and the steps that rewrite it.
#include "editor/categories.h"

#include "editor/data_files.h"
#include "editor/form_screen.h"
#include "toolkit/keys.h"
#include "toolkit/pick_list.h"
#include "toolkit/prompts.h"

#include <algorithm>
#include <array>

namespace trevanti::editor {

namespace {

constexpr FormLayout CATEGORY_FORM = {5, 5, 75, 17, 28, 4, 18};

// Each entry ties a prompt and its input field to the record member it edits. The input starts one
// column after its prompt: "Category Name:" is 14 characters from column 10, so its field is at
// 25. A longer prompt needs its field moved too.
constexpr std::array<FormField<CategoryRecord>, 4> CATEGORY_FIELDS = {{
    {{10, 8, "Category Name:"}, {25, 8, 40, Picture::Text}, Edits<&CategoryRecord::Name>()},
    // The door file is named when the category is added, and not asked for then.
    {{10, 10, "Related Data File:"},
     {29, 10, 8, Picture::Text},
     Edits<&CategoryRecord::DoorFile>(),
     true},
    {{10, 12, "Access Level Required:"},
     {33, 12, 3, Picture::Level},
     Edits<&CategoryRecord::AccessLevel>()},
    {{10, 14, "Show Menu to Users With Lower Access?"},
     {48, 14, 1, Picture::Upper},
     Edits<&CategoryRecord::ShowToLower>()},
}};

// Runs the add form (without the door file) or the edit form on the record; false on Esc.
bool run_category_form(EditorContext& ctx, CategoryRecord& record, bool edit) {
    // The second argument is true when adding, which leaves out the field marked true in the
    // table, the door file.
    RecordForm<CategoryRecord> fields(CATEGORY_FIELDS, !edit);
    toolkit::Form form = fields.open(ctx.screen, CATEGORY_FORM, "Add/Edit Category Data", record);
    // Esc returns before take, so the record still holds what the caller put in it.
    if (form.run(ctx.screen) == toolkit::KEY_ESC) return false;
    fields.take(form, record);
    return true;
}

// The category file must still be there after this step: SwapCategories reads it again, and the
// early returns of the other callers leave it as the only current copy.
void back_up_categories(EditorContext& ctx) {
    BackupFile(ctx, CATEGORY_FILE, CATEGORY_BACKUP);
}

// Clears the screen and writes a heading and, if given, the line under it.
void headings(EditorContext& ctx, std::string_view first, std::string_view second = {},
              int second_fg = 4) {
    ctx.screen.clear();
    ctx.screen.write(5, 2, first, 14, 0);
    if (!second.empty()) ctx.screen.write(5, 3, second, second_fg, 0);
}

// A pick list of the categories at (8, 5); 0 on Esc.
int pick_category(EditorContext& ctx, const std::vector<std::string>& names, bool marking) {
    toolkit::PickOptions options = toolkit::PickOptions::at(8, 5);
    options.marking = marking;
    const toolkit::PickResult r = toolkit::pick_list(ctx.screen, names, options);
    // Positions count from 1, which leaves 0 free to mean that nothing was chosen.
    return r.key == toolkit::KEY_ESC ? 0 : r.position;
}

// Asks for the two positions of a move or a swap; false when either was left with Esc.
bool pick_two(EditorContext& ctx, const std::vector<std::string>& names, std::string_view first,
              std::string_view verb, std::string_view question, int& a, int& b) {
    // The two picks may be the same position, since the full list is offered both times; the
    // callers test for that. The second heading repeats the name chosen first.
    headings(ctx, first, "Press <ESC> to abort");
    a = pick_category(ctx, names, false);
    if (a == 0) return false;
    headings(ctx,
             std::string(verb) + names[static_cast<std::size_t>(a - 1)] + std::string(question),
             "Press <ESC> to abort");
    b = pick_category(ctx, names, false);
    return b != 0;
}

// What ArrangeCategories does next: Changed reads the file again, Unchanged shows the menu again
// with the names it has, and Leave ends the arranging.
enum class Arranged { Changed, Unchanged, Leave };

// One answer of the arrange menu, acted on.
Arranged arrange_once(EditorContext& ctx, const std::vector<std::string>& names) {
    const std::size_t count = names.size();
    ctx.screen.clear();
    ctx.screen.write(5, 2, "Trevanti - Arrange Categories", 14, 0);
    ctx.screen.write(8, 4, "Total Categories: " + std::to_string(count), 12, 0);
    std::string answer;
    do {
        // Set again on each round, so a refused letter does not stay as the default.
        answer = "Q";
        if (toolkit::prompt_text(ctx.screen, 5, 6,
                                 "[D]elete, [L]ist, [M]ove, [S]ort, S[W]ap, [Q]uit? ", answer, 1,
                                 true) == toolkit::KEY_ESC)
            return Arranged::Leave;
        // An emptied or blank answer counts as Quit; without this line it would match no letter
        // and the question would come again.
        if (answer.empty() || answer == " ") answer = "Q";
    } while (std::string_view("DLMQSW").find(answer[0]) == std::string_view::npos);
    int a = 0;
    int b = 0;
    switch (answer[0]) {
    case 'D':
        headings(ctx, "Select a Category to Delete, <ESC> to Exit");
        a = pick_category(ctx, names, false);
        // Esc in the list also ends as Changed, which costs no more than reading the file again.
        if (a != 0) DeleteCategory(ctx, a);
        return Arranged::Changed;
    case 'L':
        headings(ctx, "Use the arrow keys to scroll through the categories.",
                 "Press <CR> or <ESC> to exit");
        // The list is only for looking at, so the position picked is dropped.
        pick_category(ctx, names, true);
        return Arranged::Unchanged;
    case 'M':
        if (!pick_two(ctx, names, "Select category to move:", "Move ", " to which position?", a, b))
            return Arranged::Unchanged;
        // Moving a category onto itself would change nothing, so the backup is not replaced for
        // it.
        if (a != b) MoveCategory(ctx, a, b);
        return Arranged::Changed;
    case 'S':
        SortCategoryFile(ctx);
        return Arranged::Changed;
    case 'W':
        if (!pick_two(ctx, names, "Select first category to swap:", "Swap ",
                      " with which category?", a, b))
            return Arranged::Unchanged;
        if (a != b) SwapCategories(ctx, a, b);
        return Arranged::Changed;
    default:
        return Arranged::Leave;
    }
}

// The name of a door file from a time of day: "TR", hour, minute and second without leading
// zeros, cut to 8 characters.
std::string time_name(int seconds_of_day) {
    // 09:05:03 is second 32703 and gives TR953; 23:59:59 gives TR235959, which just fills the 8
    // characters. Without leading zeros two times can give one name, as 01:11:01 and 11:01:01 both
    // give TR1111, so the caller has to test each name.
    const std::string name = "TR" + std::to_string(seconds_of_day / 3600) +
                             std::to_string(seconds_of_day / 60 % 60) +
                             std::to_string(seconds_of_day % 60);
    return name.substr(0, 8);
}

} // namespace

std::vector<CategoryRecord> ReadCategories(EditorContext& ctx) {
    if (!ctx.fs.exists(CATEGORY_FILE)) return {};
    return ReadRecords<CategoryRecord>(ctx, CATEGORY_FILE);
}

std::string NewDoorFileName(EditorContext& ctx, const std::vector<CategoryRecord>& categories) {
    constexpr int DAY = 24 * 60 * 60;
    const platform::LocalTime t = ctx.clock.now();
    const int now = (t.hour * 60 + t.minute) * 60 + t.second;
    // Tries each second of the day once, starting with the present one and wrapping at midnight:
    // after 23:59:59 comes second 0, TR000.
    for (int later = 0; later < DAY; ++later) {
        std::string name = time_name((now + later) % DAY);
        const bool taken =
            std::any_of(categories.begin(), categories.end(), [&name](const CategoryRecord& c) {
                return SameFileName(c.DoorFile.view(), name);
            });
        // Both tests are needed: a category can name a door file that does not exist yet, and a
        // door file can exist that no category names.
        if (!taken && !ctx.fs.exists(DoorFileName(name))) return name;
    }
    return time_name(now); // every name of the day taken: cannot happen with 255 categories
}

void AddCategories(EditorContext& ctx) {
    CreateIfMissing(ctx, CATEGORY_FILE);
    std::vector<CategoryRecord> records = ReadRecords<CategoryRecord>(ctx, CATEGORY_FILE);
    do {
        // Tested on every round, because records grows with each category added, and before the
        // form, so nobody fills in a category that cannot be stored.
        if (records.size() >= MAX_MENU_ENTRIES) {
            RefuseFullFile(ctx, CATEGORY_FILE);
            return;
        }
        CategoryRecord record;
        record.ShowToLower = "N";
        // The form has no field for this mark, so it is set here.
        record.Deleted = "N";
        if (!run_category_form(ctx, record, false)) return;
        // The name is chosen against all records so far, including those added earlier in this
        // loop, whose door files need not exist yet. It must be set before the record is stored.
        record.DoorFile = NewDoorFileName(ctx, records);
        records.push_back(record);
        WriteRecords(ctx, CATEGORY_FILE, records);
        ctx.screen.clear();
    } while (
        toolkit::ask_yes_no(ctx.screen, 1, 1, "Would you like to add another category? ", false));
}

// Each accepted edit is written at once. The pack at the end is reached only by answering no to
// the question; Esc in the list or the form returns before it, with the earlier edits already in
// the file.
void EditCategories(EditorContext& ctx) {
    std::vector<CategoryRecord> records = ReadCategories(ctx);
    if (records.empty()) return;
    // The list keeps the names as they were when the operation began.
    const std::vector<std::string> names = Names(records);
    do {
        headings(ctx, "Select category to edit:");
        const toolkit::PickResult picked =
            toolkit::pick_list(ctx.screen, names, toolkit::PickOptions::at(5, 4));
        if (picked.key == toolkit::KEY_ESC) return;
        // The loop neither adds nor reorders records, so a position in the names still points at
        // the same record.
        CategoryRecord& record = records[static_cast<std::size_t>(picked.position - 1)];
        CategoryRecord edited = record;
        if (!run_category_form(ctx, edited, true)) return;
        record = edited;
        WriteRecords(ctx, CATEGORY_FILE, records);
        ctx.screen.clear();
    } while (
        toolkit::ask_yes_no(ctx.screen, 1, 1, "Would you like to edit another category? ", false));
    PackCategoryFile(ctx);
}

void ArrangeCategories(EditorContext& ctx) {
    for (;;) {
        // Read again after each change, so the positions picked always match the records in the
        // file. Deleting the last category ends the loop through the empty test.
        const std::vector<CategoryRecord> records = ReadCategories(ctx);
        if (records.empty()) return;
        const std::vector<std::string> names = Names(records);
        Arranged result = Arranged::Unchanged;
        while (result == Arranged::Unchanged) result = arrange_once(ctx, names);
        if (result == Arranged::Leave) return;
    }
}

// Takes a position from 1. One out of range returns after the backup but before any writing, so
// the category file keeps its contents.
void DeleteCategory(EditorContext& ctx, int position) {
    back_up_categories(ctx);
    std::vector<CategoryRecord> records = ReadRecords<CategoryRecord>(ctx, CATEGORY_BACKUP);
    if (position < 1 || position > static_cast<int>(records.size())) return;
    // A copy, not a reference: the record is erased on the next line, and its door file name is
    // needed afterwards.
    const CategoryRecord gone = records[static_cast<std::size_t>(position - 1)];
    records.erase(records.begin() + (position - 1));
    // Written before the door file is removed, so a failure in between leaves a door file without
    // a category rather than a category without its doors.
    WriteRecords(ctx, CATEGORY_FILE, records);
    // Another category may name the same door file; its doors stay.
    const bool shared =
        std::any_of(records.begin(), records.end(), [&gone](const CategoryRecord& c) {
            return SameFileName(c.DoorFile.view(), gone.DoorFile.view());
        });
    const std::string door_file = DoorFileName(gone.DoorFile.view());
    if (!shared && ctx.fs.exists(door_file)) ctx.fs.remove(door_file);
}

void MoveCategory(EditorContext& ctx, int from, int to) {
    back_up_categories(ctx);
    std::vector<CategoryRecord> records = ReadRecords<CategoryRecord>(ctx, CATEGORY_BACKUP);
    const int count = static_cast<int>(records.size());
    if (from < 1 || to < 1 || from > count || to > count || from == to) return;
    const auto f = records.begin() + (from - 1);
    const auto t = records.begin() + (to - 1);
    // The records between the two positions shift by one and keep their order. With A B C D,
    // moving 1 to 3 gives B C A D, and moving 3 to 1 gives C A B D.
    if (from < to)
        std::rotate(f, f + 1, t + 1);
    else
        std::rotate(t, f, f + 1);
    WriteRecords(ctx, CATEGORY_FILE, records);
}

void SwapCategories(EditorContext& ctx, int first, int second) {
    back_up_categories(ctx);
    std::vector<CategoryRecord> records = ReadRecords<CategoryRecord>(ctx, CATEGORY_FILE);
    const int count = static_cast<int>(records.size());
    if (first < 1 || second < 1 || first > count || second > count) return;
    // Only these two records change places; those between them stay where they are, unlike in a
    // move.
    std::swap(records[static_cast<std::size_t>(first - 1)],
              records[static_cast<std::size_t>(second - 1)]);
    WriteRecords(ctx, CATEGORY_FILE, records);
}

void SortCategoryFile(EditorContext& ctx) {
    std::vector<CategoryRecord> records = ReadRecords<CategoryRecord>(ctx, CATEGORY_FILE);
    toolkit::Screen& screen = ctx.screen;
    screen.clear();
    screen.write(5, 2, TITLE_LINE, 15, 0);
    screen.write(5, 3, "Sorting Category File...", 15, 0);
    screen.write(7, 6, "Record Number: ", 3, 0);
    SortByName(records,
               [&screen](int i) { screen.write(22, 6, "     " + std::to_string(i), 14, 0); });
    // The sorted records are stored before the wait for a key, so the file does not depend on the
    // user coming back.
    WriteRecords(ctx, CATEGORY_FILE, records);
    screen.write(5, 9, "Sort Complete. Press any key to continue.", 3, 0);
    screen.read_key();
}

// Works from the backup just made and replaces the whole category file with the records
// PackRecords returns, so positions taken before the pack may no longer fit.
void PackCategoryFile(EditorContext& ctx) {
    back_up_categories(ctx);
    const std::vector<CategoryRecord> kept =
        PackRecords(ctx.screen, "Packing Category Data File",
                    ReadRecords<CategoryRecord>(ctx, CATEGORY_BACKUP));
    WriteRecords(ctx, CATEGORY_FILE, kept);
    ctx.screen.write(5, 13, "Pack Complete.", 3, 0);
    ctx.screen.show(); // drawn also when the main menu follows at once
}

} // namespace trevanti::editor
