// The colour schemes of the toolkit's screens, by display kind. One table per scheme.
#pragma once

namespace trevanti::toolkit {

// The PC's text colours by number, as the screens name them.
inline constexpr int BLACK = 0;
inline constexpr int GREEN = 2;
inline constexpr int CYAN = 3;
inline constexpr int LIGHT_RED = 12;
inline constexpr int YELLOW = 14;
inline constexpr int WHITE = 15;

struct ColourPair {
    int fg;
    int bg;
};

// The colours of a form screen: its box, labels, fields and messages.
struct FormColours {
    int border;         // foreground of the box border
    int background;     // background of box, labels and border
    int label;          // foreground of the labels
    ColourPair editing; // the field being edited
    ColourPair field;   // the other fields
    ColourPair message; // messages under the form
};

inline constexpr FormColours COLOUR_FORM = {14, 1, 11, {15, 4}, {15, 3}, {14, 4}};
inline constexpr FormColours MONO_FORM = {15, 0, 7, {0, 7}, {15, 0}, {0, 7}};

inline constexpr const FormColours& form_colours(bool colour) {
    return colour ? COLOUR_FORM : MONO_FORM;
}

// The pop-up menu's defaults.
struct MenuColours {
    ColourPair border;
    ColourPair heading;
    ColourPair entry;
    ColourPair highlight;
};

inline constexpr MenuColours COLOUR_MENU = {{12, 1}, {15, 1}, {7, 1}, {15, 4}};
inline constexpr MenuColours MONO_MENU = {{15, 0}, {15, 0}, {7, 0}, {15, 0}};

inline constexpr const MenuColours& menu_colours(bool colour) {
    return colour ? COLOUR_MENU : MONO_MENU;
}

// The pick list's defaults (the file picker's too).
struct ListColours {
    ColourPair border;
    ColourPair entry;
    ColourPair highlight;
};

inline constexpr ListColours COLOUR_LIST = {{14, 1}, {15, 1}, {15, 4}};
inline constexpr ListColours MONO_LIST = {{15, 0}, {7, 0}, {0, 7}};

inline constexpr const ListColours& list_colours(bool colour) {
    return colour ? COLOUR_LIST : MONO_LIST;
}

// One-line prompts: the prompt text, its answer field and its messages.
struct PromptColours {
    ColourPair prompt;
    ColourPair field;
    ColourPair message;
};

inline constexpr PromptColours PROMPT_COLOURS = {{15, 0}, {0, 7}, {15, 0}};

} // namespace trevanti::toolkit
