/*
 * Connects a screen model in memory to a terminal: written text changes the model at once, and
 * show() later draws the framebuffer on the terminal. Writes and key polls draw only when
 * DRAW_EVERY_MS has passed, so the tail of a burst may wait for the next poll or for present().
 * While suspended_ is set nothing is drawn and no key is read, but writes still reach the model
 * and appear after resume().
 */
#include "screen/local_console_tty.h"

#include "platform/clock.h"
#include "platform/environment.h"
#include "platform/terminal_modes.h"
#include "screen/headless_console.h"

namespace trevanti::screen {

// kept_mode_ is initialised through tty_, so tty_ must stay declared ahead of it in the class.
LocalConsoleTty::LocalConsoleTty(std::unique_ptr<CursesTty> tty, const platform::Environment& env,
                                 platform::Clock& clock)
    : tty_(std::move(tty)), clock_(clock),
      kept_mode_(platform::keep_terminal_mode(tty_->mode_fd(), tty_->found_mode())) {
    screen_.local_init(env, tty_->rows());
    show();
}

LocalConsoleTty::~LocalConsoleTty() {
    platform::forget_terminal_mode(kept_mode_);
}

void LocalConsoleTty::write(std::string_view text) {
    screen_.local_write(text);
    show_when_due();
}

bool LocalConsoleTty::key_waiting() {
    if (suspended_) return false;
    show_when_due();
    return tty_->key_waiting();
}

int LocalConsoleTty::read_key() {
    if (suspended_) return -1;
    show_when_due();
    return tty_->read_key();
}

void LocalConsoleTty::present() {
    show();
}

void LocalConsoleTty::suspend() {
    if (suspended_) return;
    // The last picture goes out before suspended_ is set, because show() does nothing afterwards.
    show();
    tty_->suspend();
    suspended_ = true;
}

void LocalConsoleTty::resume() {
    if (!suspended_) return;
    // Cleared first, or the show() below would return without drawing.
    suspended_ = false;
    tty_->resume();
    show();
}

void LocalConsoleTty::write_given_back(std::string_view text) {
    if (suspended_) tty_->write_plain(text);
}

void LocalConsoleTty::show_when_due() {
    if (clock_.monotonic_ms() - drawn_ms_ >= DRAW_EVERY_MS) show();
}

void LocalConsoleTty::show() {
    if (suspended_) return;
    drawn_ms_ = clock_.monotonic_ms();
    tty_->draw(screen_.framebuffer());
    // Bells rung between two draws sound as one: a count going from 2 to 5 calls bell() once.
    if (screen_.bell_count() != bells_sounded_) {
        bells_sounded_ = screen_.bell_count();
        tty_->bell();
    }
}

std::unique_ptr<LocalConsole> open_local_console(const platform::Environment& env,
                                                 platform::Clock& clock,
                                                 bool stdio_is_callers_connection) {
    const std::string term = env.get("TERM").value_or("");
    const std::string device = env.get("LOCALTTY").value_or("");
    std::unique_ptr<CursesTty> tty;
    if (device == "none") {
        // headless by request
    } else if (!device.empty()) {
        tty = CursesTty::open_device(device, term);
    } else if (!stdio_is_callers_connection && platform::stdio_is_terminal()) {
        tty = CursesTty::open_own(term);
    }
    if (tty) return std::make_unique<LocalConsoleTty>(std::move(tty), env, clock);
    auto console = std::make_unique<HeadlessConsole>(false);
    // Zero rows is below MIN_ROWS, so the model keeps its 25 rows.
    console->screen().local_init(env, 0);
    return console;
}

} // namespace trevanti::screen
