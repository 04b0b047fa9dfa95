// The pick list: entries in a box sized to the longest, ten at a time, scrolling.
#pragma once

#include "platform/file_system.h"
#include "toolkit/screen.h"

#include <string>
#include <string_view>
#include <vector>

namespace trevanti::toolkit {

inline constexpr int PICK_ROWS = 10;

struct PickOptions {
    int x = 1; // top-left corner of the box
    int y = 1;
    bool marking = true; // the space bar marks and unmarks entries
    int start = 1;       // the entry highlighted first
    std::string title;   // written into the top border, if any

    static PickOptions at(int x, int y) {
        PickOptions o;
        o.x = x;
        o.y = y;
        return o;
    }
};

struct PickResult {
    int key = 0;      // the last key: KEY_ENTER, or KEY_ESC
    int position = 0; // the entry chosen, 1-based (0 when there is none)
    std::vector<bool> marked;
};

// Up and Down move, Home, End, PgUp and PgDn jump, a letter goes to the next entry whose
// first capital letter it is, Enter chooses, Esc leaves. The screen it covered is put back.
PickResult pick_list(Screen& screen, const std::vector<std::string>& entries,
                     const PickOptions& options);

inline constexpr int PICK_CHOSEN = 0;
inline constexpr int PICK_CANCELLED = 1;
inline constexpr int PICK_NO_FILES = 2;

struct FilePick {
    int code = PICK_NO_FILES; // PICK_CHOSEN, or why not
    std::string full_name;    // drive, directory and name
};

// Lists the files of the current directory that match mask (byte order) and lets the user
// choose one.
FilePick pick_file(Screen& screen, platform::FileSystem& fs, std::string_view mask, int x = 5,
                   int y = 4);

} // namespace trevanti::toolkit
