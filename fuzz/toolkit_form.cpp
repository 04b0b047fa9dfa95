// The toolkit's form, pick list and menu on any keys a sysop may press: fields never outgrow
// their width, a chosen entry is always one of the list, and the program never hangs.
#include "toolkit/form.h"
#include "toolkit/keys.h"
#include "toolkit/pick_list.h"
#include "toolkit/pop_up_menu.h"
#include "toolkit/test_terminal.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

using namespace trevanti;

namespace {

// A byte is a key; one with the top bit set is an extended key (128 plus a scan code).
toolkit::ScriptedTerminal& keys(toolkit::ScriptedTerminal& t, const std::uint8_t* data,
                                std::size_t size) {
    std::vector<int> keys(data, data + size);
    return t.press(keys);
}

void run_form(toolkit::Screen& screen) {
    toolkit::Form form(3, toolkit::form_colours(true));
    toolkit::FieldSpec name;
    name.x = 75, name.y = 2, name.picture = toolkit::picture('*', 8); // runs past column 80
    toolkit::FieldSpec level;
    level.x = 10, level.y = 4, level.picture = toolkit::picture('#', 3);
    level.kind = toolkit::FieldKind::Number, level.min = 0, level.max = 255;
    level.right_justify = level.erase_first = true;
    toolkit::FieldSpec flag;
    flag.x = 10, flag.y = 6, flag.picture = toolkit::picture('!', 1);
    form.add_field(1, {}, name);
    form.add_field(2, {}, level);
    form.add_field(3, {}, flag);
    form.link_in_order();
    form.allow_esc(true);
    form.set_text(1, "a value longer than the field");
    form.set_number(2, 7);
    const int key = form.run(screen);
    if (key != toolkit::KEY_ESC && key != toolkit::KEY_F10) std::abort();
    if (form.text(3).size() > 1) std::abort();
    if (key == toolkit::KEY_F10 && (form.number(2) < 0 || form.number(2) > 255)) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    toolkit::ScriptedTerminal terminal(size > 0 && (data[0] & 1) != 0);
    toolkit::Screen screen(terminal);
    keys(terminal, data, size);
    try {
        run_form(screen);
        std::vector<std::string> names;
        for (int i = 0; i < 25; ++i) names.push_back("Entry " + std::string(1, char('A' + i)));
        const toolkit::PickResult picked =
            toolkit::pick_list(screen, names, toolkit::PickOptions::at(70, 20));
        if (picked.position < 1 || picked.position > 25) std::abort();
        toolkit::MenuDescription menu;
        menu.heading1 = "Heading";
        menu.entries = {"   One", "   Two", "   Three"};
        int choice = 1;
        toolkit::show_menu(screen, menu, choice);
        if (choice < 1 || choice > 3) std::abort();
    } catch (const toolkit::ScriptEnded&) {
        // the keys ran out
    }
    return 0;
}
