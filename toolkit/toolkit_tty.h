// The toolkit's screen on the program's own terminal: 80x25 at its top left.
#pragma once

#include "screen/curses_tty.h"
#include "toolkit/terminal.h"

#include <functional>
#include <memory>
#include <string>

namespace trevanti::toolkit {

class ToolkitTty : public Terminal {
  public:
    // Null when standard input and output are no terminal. TRMONO set to anything but empty
    // or "0" forces the monochrome display kind. From here on SIGHUP, SIGTERM, SIGINT and
    // SIGQUIT end the program at its next key wait (platform/end_signals.h).
    static std::unique_ptr<ToolkitTty> open();

    // The line written to standard error when a signal ends the program, once the terminal
    // is given back; the program then exits with 128 + the signal.
    using EndLine = std::function<std::string(int signal)>;
    void set_end_line(EndLine line) { end_line_ = std::move(line); }

    explicit ToolkitTty(std::unique_ptr<screen::CursesTty> tty, bool mono);

    void show(const screen::Framebuffer& fb) override;
    int read_key() override;
    bool key_waiting() override;
    void signal() override;
    bool colour() const override { return colour_; }

    // Gives the terminal back (at the end of the program).
    void close();
    // Ends the program when an end signal has come: at every key wait, and once more when the
    // program is done, for a signal that came during its last piece of work.
    void end_if_signalled();

  private:
    // True when the terminal has room for 80x25; else it shows why the screen cannot be.
    bool big_enough();
    void wait_for_input();
    [[noreturn]] void end_by(int signal);

    EndLine end_line_;

    std::unique_ptr<screen::CursesTty> tty_;
    bool colour_;
    screen::Framebuffer last_{25};
};

} // namespace trevanti::toolkit
