// A real terminal as the node's screen and keyboard. This is the only code that writes to a
// terminal; it shows framebuffers and gives keys as the PC keyboard gives them.
#pragma once

#include "platform/terminal_modes.h"
#include "screen/screen.h"

#include <memory>
#include <string>
#include <string_view>

namespace trevanti::screen {

class CursesTty {
  public:
    // Takes over the program's own terminal (standard input and output). term is the
    // terminal type, empty for TERM's. Null when it cannot be used.
    static std::unique_ptr<CursesTty> open_own(const std::string& term);
    // Takes over the terminal device at path without making it the controlling terminal.
    static std::unique_ptr<CursesTty> open_device(const std::string& path, const std::string& term);
    ~CursesTty();
    CursesTty(const CursesTty&) = delete;
    CursesTty& operator=(const CursesTty&) = delete;

    // The terminal's rows; only 80 columns are ever used, whatever its width.
    int rows() const;
    // Whether the terminal shows colours (at least eight).
    bool has_colours() const;
    // Shows the framebuffer: only the cells that differ from the last drawing are sent.
    void draw(const Framebuffer& fb);
    void bell();

    bool key_waiting();
    // The next byte of the keyboard, -1 when none: an ordinary key as its byte, an extended
    // key as 0 and then its scan code.
    int read_key();
    int input_fd() const;
    // The descriptor whose mode the terminal is set through, and that mode as the terminal
    // was found.
    int mode_fd() const;
    const termios& found_mode() const;

    // Gives the terminal back in the mode it was found in, and takes it over again with a
    // full redraw.
    void suspend();
    void resume();
    // While given back: CP437 text (CR and LF as they are) written straight to the terminal.
    void write_plain(std::string_view text);

    struct Impl;

  private:
    explicit CursesTty(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

} // namespace trevanti::screen
