// The node's console on a real terminal, and the choice of console for a run.
#pragma once

#include "screen/curses_tty.h"
#include "screen/local_console.h"
#include "screen/local_screen.h"

#include <cstdint>
#include <memory>
#include <string_view>

namespace trevanti::platform {
class Clock;
class Environment;
} // namespace trevanti::platform

namespace trevanti::screen {

// The screen model shown on a terminal: every write is interpreted at once, and the terminal
// is drawn at most every DRAW_EVERY_MS of the clock (a long listing would otherwise draw for
// every piece of it), and always at present(); changes made through screen() are drawn the
// same way.
class LocalConsoleTty : public LocalConsole {
  public:
    static constexpr std::uint64_t DRAW_EVERY_MS = 20;

    // The screen is sized from the terminal (local_init).
    LocalConsoleTty(std::unique_ptr<CursesTty> tty, const platform::Environment& env,
                    platform::Clock& clock);
    ~LocalConsoleTty() override;
    LocalConsoleTty(const LocalConsoleTty&) = delete;
    LocalConsoleTty& operator=(const LocalConsoleTty&) = delete;

    void write(std::string_view text) override;
    bool key_waiting() override;
    int read_key() override;
    bool headless() const override { return false; }
    // Call key_waiting() before waiting on it: keys already taken from the terminal do not
    // show on the descriptor.
    int wait_fd() const override { return tty_->input_fd(); }
    LocalScreen& screen() override { return screen_; }
    void present() override;
    void suspend() override;
    void resume() override;
    bool given_back() const override { return suspended_; }
    void write_given_back(std::string_view text) override;

  private:
    void show_when_due();
    void show();

    std::unique_ptr<CursesTty> tty_;
    platform::Clock& clock_;
    LocalScreen screen_;
    std::uint64_t drawn_ms_ = 0; // when the terminal was last drawn
    std::uint32_t bells_sounded_ = 0;
    bool suspended_ = false;
    int kept_mode_ = -1; // the mode a hang-up signal puts back
};

// The console of a run: the program's own terminal when standard input and output are one and
// not the caller's connection; the terminal device named by LOCALTTY instead; headless with
// LOCALTTY=none, with no terminal, or when the terminal cannot be used.
std::unique_ptr<LocalConsole> open_local_console(const platform::Environment& env,
                                                 platform::Clock& clock,
                                                 bool stdio_is_callers_connection);

} // namespace trevanti::screen
