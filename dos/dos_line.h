// The caller's side of a DOS door: the line TREVNTI recorded for this node's caller, and the
// door's CP437 bytes passed straight to a CP437 caller or translated for a UTF-8 one.
#pragma once

#include "kit/core/utf8_text.h"

#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace trevanti::dos {

struct CallerLine {
    std::string name; // as SerialLine opens it: a device path, "fd:N", "telnet:N", "stdio"
    bool utf8 = false;
};

// The caller's line as the menu recorded it for this visit; nothing for a local caller.
std::optional<CallerLine> recorded_caller_line();

class CallerCharset {
  public:
    explicit CallerCharset(bool utf8) : utf8_(utf8) {}
    void to_caller(std::string& bytes) const;
    void to_program(std::string& bytes);

  private:
    bool utf8_;
    kit::Utf8Decoder decoder_;
    std::deque<std::uint8_t> ready_;
};

// The emulator's environment: headless video and sound, its home in the private folder so it
// writes no configuration of its own anywhere else.
std::vector<std::string> emulator_environment(const std::string& private_dir);

} // namespace trevanti::dos
