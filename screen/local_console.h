// The node's own screen and keyboard as the kit sees them.
#pragma once

#include <string>
#include <string_view>

namespace trevanti::screen {

class LocalScreen;

class LocalConsole {
  public:
    virtual ~LocalConsole() = default;
    // Text with the kit's ANSI sequences, CR and LF: what the standard output would get.
    virtual void write(std::string_view text) = 0;
    virtual bool key_waiting() = 0;
    // The next byte of the node's keyboard, -1 when none; an extended key gives 0, then its
    // scan code.
    virtual int read_key() = 0;
    // No terminal at all: the screen lives in memory and no key ever comes.
    virtual bool headless() const = 0;
    // Descriptor to wait on for keys, -1 when there is none.
    virtual int wait_fd() const = 0;
    // The screen model behind the console.
    virtual LocalScreen& screen() = 0;
    // Shows at once what has been written: the program is about to wait (for a key, a delay,
    // the line, a pause) or to end, and the node's screen must not stay behind meanwhile.
    virtual void present() {}
    // Gives the terminal back in its normal mode (the DOS shell) and takes it over again.
    virtual void suspend() {}
    virtual void resume() {}
    // The terminal is given back: nobody reads the full-screen console or presses its keys.
    virtual bool given_back() const { return false; }
    // Plain CP437 text with CR and LF, straight onto the terminal while it is given back (the
    // full-screen console is not there then); nothing without a terminal.
    virtual void write_given_back(std::string_view /*text*/) {}
};

} // namespace trevanti::screen
