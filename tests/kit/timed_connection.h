// The caller's side of a call in a test: typed keys arrive once the clock reaches their
// time, and every write to the caller can be watched.
#pragma once

#include "kit/core/connection.h"
#include "platform/clock.h"
#include "tests/support/memory_connection.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

namespace trevanti::testing {

class TimedConnection : public testing::MemoryConnection {
  public:
    explicit TimedConnection(platform::Clock& clock) : clock_(clock) {}
    void type_after(std::uint64_t ms, std::string_view keys) {
        for (char c : keys)
            timed_.push_back({clock_.monotonic_ms() + ms, static_cast<std::uint8_t>(c)});
    }
    bool has_byte() override {
        release();
        return MemoryConnection::has_byte();
    }
    int get_byte() override {
        release();
        return MemoryConnection::get_byte();
    }
    void send(std::string_view bytes) override {
        MemoryConnection::send(bytes);
        if (on_send) on_send(bytes);
    }
    std::function<void(std::string_view)> on_send;

  private:
    void release() {
        while (!timed_.empty() && timed_.front().first <= clock_.monotonic_ms()) {
            type(std::string(1, static_cast<char>(timed_.front().second)));
            timed_.pop_front();
        }
    }
    platform::Clock& clock_;
    std::deque<std::pair<std::uint64_t, std::uint8_t>> timed_;
};

} // namespace trevanti::testing
