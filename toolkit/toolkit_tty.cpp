#include "toolkit/toolkit_tty.h"

#include "platform/end_signals.h"
#include "platform/terminal_device.h"
#include "platform/terminal_modes.h"
#include "toolkit/keys.h"
#include "toolkit/screen.h"

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

namespace trevanti::toolkit {

std::unique_ptr<ToolkitTty> ToolkitTty::open() {
    if (platform::stdio_is_terminal()) platform::install_end_signals();
    const char* term = std::getenv("TERM");
    auto tty = screen::CursesTty::open_own(term ? term : "");
    if (!tty) return nullptr;
    // "0" says no, as an empty value does.
    const char* mono = std::getenv("TRMONO");
    const bool monochrome = mono != nullptr && *mono != '\0' && std::string_view(mono) != "0";
    return std::make_unique<ToolkitTty>(std::move(tty), monochrome);
}

ToolkitTty::ToolkitTty(std::unique_ptr<screen::CursesTty> tty, bool mono)
    : tty_(std::move(tty)), colour_(!mono && tty_->has_colours()) {}

bool ToolkitTty::big_enough() {
    const std::optional<platform::WindowSize> size = platform::terminal_size(tty_->input_fd());
    if (!size || (size->columns >= SCREEN_COLUMNS && size->rows >= SCREEN_ROWS)) return true;
    // Short lines, so that even a narrow terminal shows the whole request.
    const std::string lines[] = {
        "Please make this",
        "terminal at least",
        "80 columns wide and",
        "25 rows high.",
        "It now has " + std::to_string(size->columns) + "x" + std::to_string(size->rows) + ".",
    };
    screen::Framebuffer note(SCREEN_ROWS);
    int y = 1;
    for (const std::string& line : lines) {
        for (std::size_t i = 0; i < line.size(); ++i)
            note.cell(static_cast<int>(i) + 1, y) =
                screen::Cell{static_cast<std::uint8_t>(line[i]), 0x0F};
        ++y;
    }
    note.cursor_visible = false;
    tty_->draw(note);
    return false;
}

void ToolkitTty::show(const screen::Framebuffer& fb) {
    last_ = fb;
    if (big_enough()) tty_->draw(fb);
}

void ToolkitTty::wait_for_input() {
    // A resize interrupts the wait; the caller then looks at the size again.
    const bool gone = platform::wait_terminal_input(tty_->input_fd(), platform::end_signal_fd());
    end_if_signalled();
    // The line is gone (a closed session with SIGHUP ignored): no key can ever come.
    if (gone && !tty_->key_waiting()) end_by(platform::HANGUP_SIGNAL);
}

void ToolkitTty::end_if_signalled() {
    const int signal = platform::end_signal();
    if (signal != 0) end_by(signal);
}

void ToolkitTty::end_by(int signal) {
    close();
    const std::string line =
        end_line_ ? end_line_(signal)
                  : std::string("Ended by ") + platform::end_signal_name(signal) + ".";
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
    std::_Exit(128 + signal);
}

int ToolkitTty::read_key() {
    for (;;) {
        end_if_signalled();
        if (!big_enough()) {
            // Keys typed at a screen nobody can see are dropped.
            wait_for_input();
            while (tty_->key_waiting()) tty_->read_key();
            continue;
        }
        tty_->draw(last_);
        if (tty_->key_waiting()) {
            const int k = tty_->read_key();
            if (k >= EXTENDED) continue; // a character that would read as an extended key
            if (k != 0) return k;
            const int scan = tty_->read_key();
            return EXTENDED + (scan < 0 ? 0 : scan);
        }
        wait_for_input();
    }
}

bool ToolkitTty::key_waiting() {
    end_if_signalled();
    return tty_->key_waiting();
}

void ToolkitTty::signal() {
    tty_->bell();
}

void ToolkitTty::close() {
    tty_.reset();
}

} // namespace trevanti::toolkit
