// A node console whose keyboard is typed by the test: keys come out in the order pressed,
// an extended key as 0 and its scan code.
#pragma once

#include "screen/headless_console.h"

#include <cstdint>
#include <deque>
#include <string_view>

namespace trevanti::testing {

class ScriptedConsole : public screen::HeadlessConsole {
  public:
    void press(std::string_view keys) {
        for (char c : keys) keys_.push_back(static_cast<std::uint8_t>(c));
    }
    void press_extended(std::uint8_t scan_code) {
        keys_.push_back(0);
        keys_.push_back(scan_code);
    }
    std::size_t keys_left() const { return keys_.size(); }

    bool key_waiting() override { return !keys_.empty(); }
    int read_key() override {
        if (keys_.empty()) return -1;
        const int key = keys_.front();
        keys_.pop_front();
        return key;
    }
    // Somebody sits at this keyboard.
    bool headless() const override { return false; }
    void present() override { ++presented_; }
    int presented() const { return presented_; }

  private:
    std::deque<std::uint8_t> keys_;
    int presented_ = 0;
};

} // namespace trevanti::testing
