/*
 * Builds ANSI colour sequences from raw parameters, colour-table entries or PCBoard codes. Both
 * lookups end in colour_sequence, which wraps the parameters and keeps the result in
 * kit.term.current_colour, or clears that for a caller without ANSI graphics. A bad index or code
 * returns an empty string and leaves current_colour as it was. set_default_colour only rewrites
 * table entry 0, so its change shows at the next colour_of for 0.
 */
#include "kit/core/ansi_colours.h"

#include "kit/core/kit.h"
#include "screen/local_screen.h"

#include <array>
#include <string_view>

namespace trevanti::kit {

namespace {

constexpr std::size_t COLOUR_MAX = 30;
constexpr std::size_t COLOUR_OF_MAX = 20;
constexpr std::size_t COLOUR_PARAMS_MAX = 12;

// PCBoard colour digits as SGR fragments, added to a "0" reset: light gray on black adds
// nothing.
constexpr std::array<std::string_view, 16> FOREGROUND = {
    ";30",   ";34",   ";32",   ";36",   ";31",   ";35",   ";33",   "",
    ";1;30", ";1;34", ";1;32", ";1;36", ";1;31", ";1;35", ";1;33", ";1",
};
constexpr std::array<std::string_view, 16> BACKGROUND = {
    "",   ";44",   ";42",   ";46",   ";41",   ";45",   ";43",   ";47",
    ";5", ";5;44", ";5;42", ";5;46", ";5;41", ";5;45", ";5;43", ";5;47",
};

// A hexadecimal digit the way the code reads it: "A" to "F" give 10 to 15; anything else
// lands outside 0..15 (or, for ":" to "?", on a digit of its own).
int pcb_digit(char c) {
    int value = static_cast<unsigned char>(c) - 48;
    // Skips the seven characters between "9" and "A": "A" gives 65 - 48 - 7 = 10, while "a" gives
    // 42, which pcb_colour refuses.
    if (value > 9) value -= 7;
    return value;
}

} // namespace

std::string colour_sequence(Kit& kit, std::string_view parameters) {
    parameters = parameters.substr(0, COLOUR_MAX);
    if (kit.caller.AnsiGraphics) {
        std::string sequence = "\x1b[";
        sequence.append(parameters).append("m");
        kit.term.current_colour = sequence;
    } else {
        kit.term.current_colour.clear();
    }
    return kit.term.current_colour.str();
}

std::string colour_of(Kit& kit, int index) {
    if (index < 0 || index >= static_cast<int>(COLOUR_ENTRIES)) return {};
    const std::string parameters = kit.term.colour_table[static_cast<std::size_t>(index)].str();
    // The cut follows the store in colour_sequence, so it shortens only the returned copy.
    return colour_sequence(kit, parameters).substr(0, COLOUR_OF_MAX);
}

std::string pcb_colour(Kit& kit, std::string_view code) {
    if (code.size() < PCB_CODE_LENGTH) return {};
    int bg = pcb_digit(code[2]);
    int fg = pcb_digit(code[3]);
    // "@X00" saves the screen's attribute for a later "@XFF" and sends nothing.
    if (bg == 0 && fg == 0) {
        kit.term.saved_attribute = kit.os.console.screen().attribute();
        return {};
    }
    if (bg == 15 && fg == 15) {
        // A saved 0x1E splits into foreground 14 and background 1, giving "0;1;33;44".
        fg = kit.term.saved_attribute & 0x0F;
        bg = kit.term.saved_attribute >> 4;
    }
    if (bg < 0 || bg > 15 || fg < 0 || fg > 15) return {};
    std::string parameters = "0";
    parameters.append(FOREGROUND[static_cast<std::size_t>(fg)])
        .append(BACKGROUND[static_cast<std::size_t>(bg)]);
    return colour_sequence(kit, parameters).substr(0, COLOUR_MAX);
}

void set_default_colour(Kit& kit, std::string_view intensity, std::string_view colour) {
    // "0;1" resets blink and background before setting bold; "1" with "37" becomes "0;1;37".
    std::string parameters(intensity == "1" ? std::string_view("0;1") : intensity);
    parameters.append(";").append(colour);
    kit.term.colour_table[0] = std::string_view(parameters).substr(0, COLOUR_PARAMS_MAX);
}

} // namespace trevanti::kit
