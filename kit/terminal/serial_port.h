// The caller's serial port: the queues between the kit and the caller's line, its two
// drivers, and the modem's part at the end of a call.
//
// The interrupt driver serves the line from a background thread, as the UART's interrupt
// handler would: it fills the receive queue, feeds the line from the transmit queue, pauses
// on Ctrl-S and drops all queued output the moment a Ctrl-K arrives. The BIOS driver moves
// every byte from the main flow and filters nothing.
#pragma once

#include "kit/terminal/connection.h"
#include "platform/serial_line.h"

#include <array>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace trevanti::kit {

class Kit;

inline constexpr std::size_t PORT_QUEUE_SIZE = 3000;
inline constexpr std::size_t SEND_WAIT_ABOVE = 2700; // port_send waits above this...
inline constexpr std::size_t SEND_RESUME_AT = 2400;  // ...until the queue is down to this
inline constexpr std::size_t PORT_SEND_MAX = 255;
inline constexpr std::uint8_t PAUSE_WHILE_SENDING = 19; // Ctrl-S
inline constexpr std::uint8_t PAUSE_NEVER = 255;

struct PortAddress {
    std::uint16_t base;
    std::uint16_t irq;
};

// COM1 to COM8 when the environment names no address; 0 is no port.
inline constexpr std::array<PortAddress, 8> DEFAULT_PORT_ADDRESSES = {{
    {0x3F8, 4},
    {0x2F8, 3},
    {0x3E8, 4},
    {0x2E8, 3},
    {0, 0},
    {0, 0},
    {0x2E8, 5},
    {0x3E8, 5},
}};

// The digits of text read as one decimal number (16 bits); every other character is skipped.
std::uint16_t digits_value(std::string_view text);

// A ring of bytes.
class ByteQueue {
  public:
    bool empty() const { return count_ == 0; }
    bool full() const { return count_ == bytes_.size(); }
    std::size_t count() const { return count_; }
    void push(std::uint8_t b) {
        bytes_[head_] = b;
        head_ = (head_ + 1) % bytes_.size();
        ++count_;
    }
    std::uint8_t pop() {
        const std::uint8_t b = bytes_[tail_];
        tail_ = (tail_ + 1) % bytes_.size();
        --count_;
        return b;
    }
    void clear() { head_ = tail_ = count_ = 0; }

  private:
    std::array<std::uint8_t, PORT_QUEUE_SIZE> bytes_{};
    std::size_t head_ = 0, tail_ = 0, count_ = 0;
};

class SerialPort : public Connection {
  public:
    explicit SerialPort(Kit& kit);
    ~SerialPort() override;
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;

    // Opens the port of the call with the driver the kit configuration chose. A line that
    // cannot be opened gives "Can't open COM<n>: <path>: <reason>" (the call then runs as
    // local); "" when the port is open or there is none.
    std::string open_port();
    // Lets the output drain, stops the interrupt driver and puts the line back as found;
    // whatever is sent afterwards goes out directly.
    void close_port();
    void port_send(std::string_view text);
    bool port_has_byte();
    // Waits for a byte; KEY_CARRIER_LOST when none will come.
    std::uint8_t port_get_byte();
    bool carrier_present();
    void wait_transmit_empty();
    void wait_transmit_below();
    void flush_queues();
    void lower_dtr();
    void raise_dtr_rts();
    // Waits until the output has left and the modem has had its time, then drops DTR.
    void hang_up();
    // Makes the modem go off-hook; up to six attempts until it answers "OK".
    void take_off_hook();
    // One line from the modem, or an empty text after about a second without one.
    std::string read_response_line();

    int port_number() const { return port_number_; }
    int base() const { return base_; }
    int irq() const { return irq_; }
    bool interrupt_driver() const { return running_; }
    // Bytes queued for the caller that have not yet left.
    std::size_t transmit_queued();
    bool output_paused();

    void send(std::string_view bytes) override { port_send(bytes); }
    bool has_byte() override { return port_has_byte(); }
    int get_byte() override;
    bool carrier() override { return carrier_present(); }
    // Before waiting for a key: all output gone, and Ctrl-S is an ordinary key from here.
    void drain() override;
    void drain_below(std::size_t bytes) override;
    void flush() override { flush_queues(); }
    int wait_fd() const override;

  private:
    void io_loop();
    // Moves what waits in the transmit queue to the line, unless paused or held by CTS.
    void feed_line(platform::SerialLine& line, std::string& chunk);
    void stop_thread();
    void receive_step(std::uint8_t b);
    void update_receive_signal();
    void kick();
    // The main flow's part of a Ctrl-K that the line's thread has seen.
    void fold_abort();
    template <class Done> void wait_for_line(Done done);
    void bios_poll();
    void bios_send(std::string_view text);

    Kit& kit_;
    int port_number_ = 0;
    int base_ = -1;
    int irq_ = 0;
    bool use_bios_ = true;
    bool ignore_cts_ = false;
    bool strip_bit7_ = false;
    std::unique_ptr<platform::SerialLine> line_;
    std::thread thread_;
    bool running_ = false;
    platform::Wakeup wake_;          // the main flow wakes the line's thread
    platform::Wakeup receive_ready_; // readable while a received byte or an abort waits

    // Shared with the line's thread.
    std::mutex m_;
    std::condition_variable sent_;
    ByteQueue receive_;
    ByteQueue transmit_;
    std::size_t in_flight_ = 0; // taken from the transmit queue, not yet taken by the line
    bool paused_ = false;
    std::uint8_t pause_char_ = PAUSE_WHILE_SENDING;
    bool abort_pending_ = false;
    bool receive_signalled_ = false;
    bool stop_ = false;
};

// Connects the kit's port steps to port; start_call's opening then makes it kit.port (none
// when the call has no port and runs as if local).
void install_serial_port(Kit& kit, SerialPort& port);

} // namespace trevanti::kit
