// The node's own screen and keyboard as the kit sees them.
#pragma once

#include <string>
#include <string_view>

namespace trevanti::kit {

class LocalConsole {
  public:
    virtual ~LocalConsole() = default;
    // Text with the kit's ANSI sequences, CR and LF.
    virtual void write(std::string_view text) = 0;
    virtual bool key_waiting() = 0;
    // No terminal at all: the screen lives in memory and no key ever comes.
    virtual bool headless() const = 0;
};

// The console without a terminal. It keeps everything written, so the node's screen can be
// read back.
class HeadlessConsole : public LocalConsole {
  public:
    void write(std::string_view text) override { written_.append(text); }
    bool key_waiting() override { return false; }
    bool headless() const override { return true; }

    const std::string& written() const { return written_; }
    void clear_written() { written_.clear(); }

  private:
    std::string written_;
};

} // namespace trevanti::kit
