/*
 * Runs a scrolling list in a box and builds a file chooser on top of it. pick_list answers an
 * empty list itself and otherwise hands over to a PickList that lives for one call: the
 * constructor fixes the box size, then run scrolls, draws and reads a key until Enter or Esc.
 * Other keys change just the current entry or a mark, and the next pass redraws from that state.
 * Positions count from 0 inside and from 1 in options and results. pick_file filters a directory
 * search, lets pick_list choose and turns the position back into a full name.
 */
#include "toolkit/pick_list.h"

#include "platform/ascii.h"
#include "toolkit/colour_schemes.h"
#include "toolkit/keys.h"

#include <algorithm>

namespace trevanti::toolkit {

namespace {

constexpr char MARK = '\xFB';
constexpr char MORE_ABOVE = '\x18';
constexpr char MORE_BELOW = '\x19';

// The entry's first capital letter, or 0.
char first_capital(std::string_view entry) {
    for (char c : entry)
        if (c >= 'A' && c <= 'Z') return c;
    return 0;
}

class PickList {
  public:
    // Needs at least one entry, since std::clamp requires its upper bound not to lie below the
    // lower. The row limit keeps the bottom border, at options.y + rows_ + 1, on the screen: with
    // y at 20 there is room for 4 entries.
    PickList(Screen& screen, const std::vector<std::string>& entries, const PickOptions& options)
        : screen_(screen), entries_(entries), options_(options),
          colours_(list_colours(screen.colour())), count_(static_cast<int>(entries.size())),
          rows_(std::max(1, std::min({count_, PICK_ROWS, SCREEN_ROWS - 1 - options.y}))),
          marked_(entries.size(), false) {
        std::size_t longest = 0;
        for (const std::string& e : entries) longest = std::max(longest, e.size());
        // The 2 is for the blanks written around the title.
        if (!options.title.empty()) longest = std::max(longest, options.title.size() + 2);
        // The box stays on the screen; longer entries are cut.
        width_ = std::max(1, std::min(static_cast<int>(longest), SCREEN_COLUMNS - 3 - options.x));
        current_ = std::clamp(options.start, 1, count_) - 1;
    }

    PickResult run() {
        // The copy includes the cursor, so restoring it also undoes hide_cursor.
        const screen::Framebuffer covered = screen_.save();
        screen_.box(options_.x, options_.y, options_.x + width_ + 3, options_.y + rows_ + 1,
                    BorderStyle::SingleLine, colours_.border.fg, colours_.border.bg);
        if (!options_.title.empty())
            screen_.write(options_.x + 2, options_.y, " " + options_.title + " ",
                          colours_.border.fg, colours_.border.bg);
        screen_.hide_cursor();
        PickResult result;
        for (;;) {
            scroll_to_current();
            draw();
            const int key = screen_.read_key();
            if (key == KEY_ENTER || key == KEY_ESC) {
                result.key = key;
                result.position = current_ + 1;
                break;
            }
            move(key);
        }
        screen_.show();
        // This changes the framebuffer alone; the terminal keeps the list until the screen is next
        // shown.
        screen_.restore(covered);
        // Marks and position are filled in after Esc too, so callers must look at key to tell
        // whether something was chosen.
        result.marked = marked_;
        return result;
    }

  private:
    void move(int key) {
        switch (key) {
        case KEY_UP:
            current_ = std::max(current_ - 1, 0);
            break;
        case KEY_DOWN:
            current_ = std::min(current_ + 1, count_ - 1);
            break;
        case KEY_HOME:
            current_ = 0;
            break;
        case KEY_END:
            current_ = count_ - 1;
            break;
        case KEY_PGUP:
            current_ = std::max(current_ - PICK_ROWS, 0);
            break;
        case KEY_PGDN:
            current_ = std::min(current_ + PICK_ROWS, count_ - 1);
            break;
        case KEY_SPACE:
            if (options_.marking)
                marked_[static_cast<std::size_t>(current_)] =
                    !marked_[static_cast<std::size_t>(current_)];
            break;
        default:
            // Extended keys start at 128 and must not be cut down to a char. Digits and
            // punctuation get through but match nothing, as first_capital yields only A to Z or 0.
            if (key > KEY_SPACE && key < 128) jump(platform::ascii_upper(static_cast<char>(key)));
        }
    }

    // To the next entry after the current one (round the end) whose first capital is letter.
    void jump(char letter) {
        // With 5 entries and current_ at 3 this tries 4, 0, 1, 2 and finally 3 itself.
        for (int step = 1; step <= count_; ++step) {
            const int i = (current_ + step) % count_;
            if (first_capital(entries_[static_cast<std::size_t>(i)]) == letter) {
                current_ = i;
                return;
            }
        }
    }

    // Moves the window no further than needed: with 10 rows and top_ at 0, going to entry 10 makes
    // top_ 1. As rows_ never exceeds count_, the window stays inside the entries, and draw relies
    // on that for its indexing.
    void scroll_to_current() {
        if (current_ < top_) top_ = current_;
        if (current_ >= top_ + rows_) top_ = current_ - rows_ + 1;
    }

    void draw() {
        for (int row = 0; row < rows_; ++row) {
            const int i = top_ + row;
            const int y = options_.y + 1 + row;
            const bool mark = marked_[static_cast<std::size_t>(i)];
            std::string text = " " + entries_[static_cast<std::size_t>(i)];
            // Cuts a long entry and pads a short one, so that nothing of the row's previous text
            // remains.
            text.resize(static_cast<std::size_t>(width_) + 2, ' ');
            const ColourPair& c = i == current_ ? colours_.highlight : colours_.entry;
            screen_.write(options_.x + 1, y, mark ? std::string(1, MARK) : " ", c.fg, c.bg);
            screen_.write(options_.x + 2, y, text.substr(1), c.fg, c.bg);
        }
        const int right = options_.x + width_ + 3;
        // The plain border character has to be written back, because an arrow from an earlier pass
        // may stand there.
        screen_.write(right, options_.y + 1, top_ > 0 ? std::string(1, MORE_ABOVE) : "\xB3",
                      colours_.border.fg, colours_.border.bg);
        screen_.write(right, options_.y + rows_,
                      top_ + rows_ < count_ ? std::string(1, MORE_BELOW) : "\xB3",
                      colours_.border.fg, colours_.border.bg);
    }

    Screen& screen_;
    const std::vector<std::string>& entries_;
    const PickOptions& options_;
    ListColours colours_;
    // Must stay declared before rows_, whose initialiser reads it.
    int count_;
    int rows_;
    int width_ = 0;
    int current_ = 0;
    int top_ = 0;
    std::vector<bool> marked_;
};

} // namespace

PickResult pick_list(Screen& screen, const std::vector<std::string>& entries,
                     const PickOptions& options) {
    if (entries.empty()) return PickResult{KEY_ESC, 0, {}};
    return PickList(screen, entries, options).run();
}

namespace {

// A directory lists "." and ".." at least; a file lists nothing under its name.
bool is_directory(platform::FileSystem& fs, const std::string& name) {
    return !fs.find(name + "\\*.*").empty();
}

} // namespace

FilePick pick_file(Screen& screen, platform::FileSystem& fs, std::string_view mask, int x, int y) {
    // Only files are offered: a directory named like one cannot be opened as the file.
    std::vector<std::string> names;
    for (std::string& name : fs.find(mask))
        if (!is_directory(fs, name)) names.push_back(std::move(name));
    if (names.empty()) return {};
    PickOptions options;
    options.x = x;
    options.y = y;
    options.marking = false;
    options.title = std::string(mask);
    const PickResult picked = pick_list(screen, names, options);
    if (picked.key == KEY_ESC) return {PICK_CANCELLED, {}};
    std::string directory = fs.current_directory();
    if (directory.empty() || directory.back() != '\\') directory += '\\';
    return {PICK_CHOSEN, directory + names[static_cast<std::size_t>(picked.position - 1)]};
}

} // namespace trevanti::toolkit
