// Where the toolkit's screen is shown and its keys come from: a real terminal, or a test.
#pragma once

#include "screen/screen.h"

namespace trevanti::toolkit {

class Terminal {
  public:
    virtual ~Terminal() = default;
    // Shows the screen as it now is.
    virtual void show(const screen::Framebuffer& fb) = 0;
    // Waits for the next key (toolkit codes, keys.h).
    virtual int read_key() = 0;
    virtual bool key_waiting() = 0;
    // The two-tone signal.
    virtual void signal() = 0;
    // The display kind: a colour screen, or a monochrome one.
    virtual bool colour() const = 0;
};

} // namespace trevanti::toolkit
