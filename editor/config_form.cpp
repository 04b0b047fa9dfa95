// Editing the node configuration files TR<n>.CNF through a form.
#include "editor/data_files.h"
#include "editor/editor.h"
#include "editor/form_screen.h"
#include "shared/node_config.h"
#include "toolkit/field.h"
#include "toolkit/keys.h"
#include "toolkit/pick_list.h"

#include <algorithm>
#include <array>

namespace trevanti::editor {

namespace {

// Used both for the first check and for the picker, so the two agree on which files count.
constexpr const char* CONFIG_MASK = "TR*.CNF";

constexpr std::array<FormField<NodeConfig>, 10> CONFIG_FIELDS = {{
    {{8, 4, "BBS Name: "}, {18, 4, 49, Picture::Text}, Edits<&NodeConfig::BoardName>()},
    {{8, 9, "WatchDog Change Directory Command: "},
     {43, 9, 26, Picture::Text},
     Edits<&NodeConfig::WatchdogDirCommand>()},
    {{8, 10, "WatchDog ON Cmd Line: "},
     {30, 10, 40, Picture::Text},
     Edits<&NodeConfig::WatchdogOnCommand>()},
    {{8, 11, "WatchDog OFF Cmd Line: "},
     {31, 11, 40, Picture::Text},
     Edits<&NodeConfig::WatchdogOffCommand>()},
    {{8, 13, "Port Lock Change Directory Command: "},
     {44, 13, 26, Picture::Text},
     Edits<&NodeConfig::PortLockDirCommand>()},
    {{8, 14, "Port Unlock Cmd Line: "},
     {30, 14, 40, Picture::Text},
     Edits<&NodeConfig::PortUnlockCommand>()},
    {{8, 15, "Port Lock Cmd Line: "},
     {28, 15, 40, Picture::Text},
     Edits<&NodeConfig::PortLockCommand>()},
    {{8, 17, "Enable GOODBYE Option from Menu? "},
     {41, 17, 1, Picture::Upper},
     Edits<&NodeConfig::GoodbyeEnabled>()},
    {{8, 18, "Enable Internal Command Stacking? "},
     {42, 18, 1, Picture::Upper},
     Edits<&NodeConfig::StackingEnabled>()},
    {{8, 20, "PCBoard Node Directory: "},
     {32, 20, 40, Picture::Text},
     Edits<&NodeConfig::NodeDirectory>()},
}};

// The place of the node directory in CONFIG_FIELDS, counted from 1. It must follow any change in
// the order of that table, or the empty test and the cursor would go to another field.
constexpr int NODE_DIRECTORY_FIELD = 10;

// The configuration as it goes back to the file.
void prepare_for_save(NodeConfig& cfg) {
    // The form does not offer this setting; whatever the file held is replaced on each save. Of
    // the fields on the form, only the board name keeps its small letters.
    cfg.PortDriver = "INTERRUPT";
    UpperCaseLetters(cfg.WatchdogDirCommand);
    UpperCaseLetters(cfg.WatchdogOnCommand);
    UpperCaseLetters(cfg.WatchdogOffCommand);
    UpperCaseLetters(cfg.PortLockDirCommand);
    UpperCaseLetters(cfg.PortUnlockCommand);
    UpperCaseLetters(cfg.PortLockCommand);
    UpperCaseLetters(cfg.GoodbyeEnabled);
    UpperCaseLetters(cfg.StackingEnabled);
    AddFinalBackslash(cfg.NodeDirectory);
    UpperCaseLetters(cfg.NodeDirectory);
}

// True for an empty text as well, since all_of holds when there is nothing to test.
bool is_blank(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return c == ' '; });
}

// Runs the form on cfg; false when it ended with Esc.
bool run_config_form(EditorContext& ctx, NodeConfig& cfg, std::string_view full_name) {
    const int length = static_cast<int>(full_name.size());
    // Centres the title between columns 5 and 75: those 70 columns less the 19 characters of "Edit
    // Config File - " leave 51. TR1.CNF has 7 characters, so its title starts at (51 - 7) / 2 + 5
    // = 27. A very long name is held at column 1.
    const FormLayout layout{5, 2, 75, 22, std::max(1, (51 - length) / 2 + 5), 1, 23};
    RecordForm<NodeConfig> fields(CONFIG_FIELDS);
    toolkit::Form form =
        fields.open(ctx.screen, layout, "Edit Config File - " + std::string(full_name), cfg);
    int start = 1;
    for (;;) {
        if (form.run(ctx.screen, start) == toolkit::KEY_ESC) return false;
        // A node cannot run without its directory.
        if (!is_blank(form.text(NODE_DIRECTORY_FIELD))) break;
        toolkit::show_message(ctx.screen, 24,
                              "The PCBoard Node Directory cannot be empty - press any key",
                              fields.colours().message);
        // The same form runs again from the field that was refused, so the other entries need not
        // be typed again.
        start = NODE_DIRECTORY_FIELD;
    }
    fields.take(form, cfg);
    return true;
}

// Edits one file; false when the picker was left.
bool edit_one_config_file(EditorContext& ctx) {
    ctx.screen.clear();
    ctx.screen.write(5, 2, "Select the CONFIG file to edit, <ESC> to exit: ", 14, 0);
    const toolkit::FilePick picked = toolkit::pick_file(ctx.screen, ctx.fs, CONFIG_MASK);
    if (picked.code != toolkit::PICK_CHOSEN) return false;
    NodeConfig cfg;
    std::string text;
    // A nonzero error covers both a missing and an unreadable file; the exists test tells them
    // apart.
    const int error = ReadNodeConfigText(ctx.fs, picked.full_name, text);
    // Only a file that is gone is made anew; one that is there but unreadable is kept.
    if (error != 0 && ctx.fs.exists(picked.full_name)) FileError(error, picked.full_name);
    // This point must not be reached for a file that exists but gave an error, or it would be
    // overwritten with an empty one. For a new file cfg keeps its defaults and the form starts
    // from them.
    if (error != 0)
        SaveWholeFile(ctx, picked.full_name, "");
    else
        ParseNodeConfigForEditor(text, cfg);
    // Esc in the form saves nothing of the edit but still returns true, so the picker comes up
    // again; only leaving the picker ends the loop in EditConfigFiles.
    if (!run_config_form(ctx, cfg, picked.full_name)) return true;
    prepare_for_save(cfg);
    const int written = WriteNodeConfig(ctx.fs, picked.full_name, cfg);
    if (written != 0) FileError(written, picked.full_name);
    return true;
}

} // namespace

void EditConfigFiles(EditorContext& ctx) {
    if (ctx.fs.find(CONFIG_MASK).empty()) {
        ShowNotice(ctx, "NO CONFIG FILES FOUND!! RUN INSTALL TO CREATE CONFIG FILES.");
        return;
    }
    while (edit_one_config_file(ctx)) {
    }
}

} // namespace trevanti::editor
