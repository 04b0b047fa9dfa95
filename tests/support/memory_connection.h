// The caller's connection in memory, for tests (and the fuzz targets and benchmarks that
// stand in for a caller).
#pragma once

#include "kit/core/connection.h"

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

namespace trevanti::testing {

// A connection in memory: what was sent is kept, what the caller types is queued by the test.
class MemoryConnection : public kit::Connection {
  public:
    void send(std::string_view bytes) override { sent_.append(bytes); }
    bool has_byte() override { return !incoming_.empty(); }
    int get_byte() override {
        if (incoming_.empty()) return -1;
        int c = incoming_.front();
        incoming_.pop_front();
        return c;
    }
    bool carrier() override { return carrier_; }
    void drain() override {}
    void drain_below(std::size_t) override {}
    void flush() override {
        incoming_.clear();
        ++flushes_;
    }
    int wait_fd() const override { return -1; }

    void type(std::string_view keys) {
        for (char c : keys) incoming_.push_back(static_cast<std::uint8_t>(c));
    }
    void drop_carrier() { carrier_ = false; }
    void raise_carrier() { carrier_ = true; }
    const std::string& sent() const { return sent_; }
    void clear_sent() { sent_.clear(); }
    int flushes() const { return flushes_; }

  private:
    std::string sent_;
    std::deque<std::uint8_t> incoming_;
    bool carrier_ = true;
    int flushes_ = 0;
};

} // namespace trevanti::testing
