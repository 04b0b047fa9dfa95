// The toolkit's screen on the program's own terminal: 80x25 at its top left.
#pragma once

#include "screen/tty.h"
#include "toolkit/terminal.h"

#include <memory>

namespace trevanti::toolkit {

class TtyTerminal : public Terminal {
  public:
    // Null when standard input and output are no terminal. mono forces the monochrome
    // display kind (TRMONO).
    static std::unique_ptr<TtyTerminal> open(bool mono);

    explicit TtyTerminal(std::unique_ptr<screen::Tty> tty, bool mono);

    void show(const screen::Framebuffer& fb) override;
    int read_key() override;
    bool key_waiting() override;
    void signal() override;
    bool colour() const override { return colour_; }

    // Gives the terminal back (at the end of the program).
    void close();

  private:
    // True when the terminal has room for 80x25; else it shows why the screen cannot be.
    bool big_enough();
    void wait_for_input();

    std::unique_ptr<screen::Tty> tty_;
    bool colour_;
    screen::Framebuffer last_{25};
};

} // namespace trevanti::toolkit
