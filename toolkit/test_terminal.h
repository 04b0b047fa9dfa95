// A terminal for tests: keys typed by the test in advance, the last screen shown kept as a
// value to look at.
#pragma once

#include "toolkit/terminal.h"

#include <deque>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace trevanti::toolkit {

// Thrown when the program waits for a key the test did not type, so a test that types too
// few keys fails at once instead of hanging.
struct ScriptEnded : std::runtime_error {
    ScriptEnded() : std::runtime_error("the program waited for a key the test did not type") {}
};

class ScriptedTerminal : public Terminal {
  public:
    explicit ScriptedTerminal(bool colour = true) : colour_(colour) {}

    // Types the characters of text, then the keys.
    ScriptedTerminal& type(std::string_view text) {
        for (char c : text) keys_.push_back(static_cast<unsigned char>(c));
        return *this;
    }
    ScriptedTerminal& press(std::initializer_list<int> keys) {
        keys_.insert(keys_.end(), keys);
        return *this;
    }
    ScriptedTerminal& press(const std::vector<int>& keys) {
        keys_.insert(keys_.end(), keys.begin(), keys.end());
        return *this;
    }
    std::size_t keys_left() const { return keys_.size(); }

    void show(const screen::Framebuffer& fb) override {
        shown_ = fb;
        ++shows_;
    }
    int read_key() override {
        if (keys_.empty()) throw ScriptEnded();
        const int key = keys_.front();
        keys_.pop_front();
        return key;
    }
    bool key_waiting() override { return !keys_.empty(); }
    void signal() override { ++signals_; }
    bool colour() const override { return colour_; }

    const screen::Framebuffer& shown() const { return shown_; }
    int signals() const { return signals_; }
    int shows() const { return shows_; }

  private:
    bool colour_;
    std::deque<int> keys_;
    screen::Framebuffer shown_{25};
    int signals_ = 0;
    int shows_ = 0;
};

} // namespace trevanti::toolkit
