// The caller's connection as output and input see it: a serial port, a socket or a pipe.
#pragma once

#include <cstddef>
#include <cstdint>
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

} // namespace trevanti::kit
