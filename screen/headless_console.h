// The node's console without a terminal: the screen lives in memory and no key ever comes.
#pragma once

#include "screen/local_console.h"
#include "screen/local_screen.h"

#include <string>
#include <string_view>

namespace trevanti::screen {

class HeadlessConsole : public LocalConsole {
  public:
    // With keep_transcript, everything written is also kept as it came, so the node's
    // screen can be read back; a whole call without terminal keeps nothing but the screen.
    explicit HeadlessConsole(bool keep_transcript = true) : keep_(keep_transcript) {}

    void write(std::string_view text) override {
        if (keep_) written_.append(text);
        screen_.local_write(text);
    }
    bool key_waiting() override { return false; }
    int read_key() override { return -1; }
    bool headless() const override { return true; }
    int wait_fd() const override { return -1; }
    LocalScreen& screen() override { return screen_; }

    const std::string& written() const { return written_; }
    void clear_written() { written_.clear(); }

  private:
    bool keep_;
    std::string written_;
    LocalScreen screen_;
};

} // namespace trevanti::screen
