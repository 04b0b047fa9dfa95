// The caller's connection as output and input see it: a serial port, a socket or a pipe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

namespace trevanti::kit {

class Connection {
  public:
    virtual ~Connection() = default;
    // Queues bytes for the caller; waits while the transmit queue is too full.
    virtual void send(std::string_view bytes) = 0;
    virtual bool has_byte() = 0;
    // The next received byte, -1 when none is waiting.
    virtual int get_byte() = 0;
    virtual bool carrier() = 0;
    // Waits until everything queued has gone out; the caller's bytes are keys from here
    // (a pause character no longer holds output).
    virtual void drain() = 0;
    // Waits until at most that many bytes stay queued.
    virtual void drain_below(std::size_t bytes) = 0;
    // Drops everything queued both ways.
    virtual void flush() = 0;
    // Hands what is queued for the caller to the line without waiting for it to leave; the
    // program is about to wait for something else (a delay, the sysop's shell).
    virtual void push() {}
    // Descriptor to wait on for received bytes, -1 when there is none.
    virtual int wait_fd() const = 0;
};

// A connection in memory: what was sent is kept, what the caller types is queued by the test.
class MemoryConnection : public Connection {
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

} // namespace trevanti::kit
