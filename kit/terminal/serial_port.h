// The caller's serial port: the queues between the kit and the caller's line, its two
// drivers, and the modem's part at the end of a call.
//
// The interrupt driver serves the line from a background thread, as the UART's interrupt
// handler would: it fills the receive queue, feeds the line from the transmit queue, pauses
// on Ctrl-S and drops all queued output the moment a Ctrl-K arrives. The BIOS driver moves
// every byte from the main flow and filters nothing.
#pragma once

#include "kit/core/connection.h"
#include "platform/serial_line.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstring>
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
    // As many of bytes as fit, at the head.
    void push(std::string_view bytes) {
        const std::size_t n = std::min(bytes.size(), bytes_.size() - count_);
        for (std::size_t done = 0; done < n;) {
            const std::size_t run = std::min(n - done, bytes_.size() - head_);
            std::memcpy(bytes_.data() + head_, bytes.data() + done, run);
            head_ = (head_ + run) % bytes_.size();
            done += run;
        }
        count_ += n;
    }
    // The first n bytes (at most count) appended to out, left in the queue.
    void copy_front(std::string& out, std::size_t n) const {
        n = std::min(n, count_);
        const std::size_t run = std::min(n, bytes_.size() - tail_);
        out.append(reinterpret_cast<const char*>(bytes_.data() + tail_), run);
        out.append(reinterpret_cast<const char*>(bytes_.data()), n - run);
    }
    void drop_front(std::size_t n) {
        n = std::min(n, count_);
        tail_ = (tail_ + n) % bytes_.size();
        count_ -= n;
    }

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

    // The kit's output: as port_send, except that the direct driver keeps whole lines
    // together until a line end after enough of them, or until the program waits.
    void send(std::string_view bytes) override { send_to_line(bytes, false); }
    bool has_byte() override { return port_has_byte(); }
    int get_byte() override;
    bool carrier() override { return carrier_present(); }
    // Before waiting for a key: all output gone, and Ctrl-S is an ordinary key from here.
    void drain() override;
    void drain_below(std::size_t bytes) override;
    void flush() override;
    void push() override;
    int wait_fd() const override;

  private:
    void io_loop();
    // Moves what waits in the transmit queue to the line, unless paused or held by CTS.
    struct ThreadWait {
        bool stop = false;
        bool for_output = false;
        int timeout_ms = -1;
    };
    ThreadWait next_wait(const platform::SerialLine& line);
    void take_received(platform::SerialLine& line, std::string& got);
    void transmit_step(std::unique_lock<std::mutex>& lock, platform::SerialLine& line);
    bool wake_for(std::unique_lock<std::mutex>& lock);
    void kick_now();
    // The direct driver's staged output goes out, up to its last line end when whole_lines.
    void bios_write(bool whole_lines = false);
    void stop_thread();
    void receive_step(std::uint8_t b);
    void update_receive_signal();
    void kick();
    // The main flow's part of a Ctrl-K that the line's thread has seen.
    void fold_abort();
    template <class Done> void wait_for_line(Done done);
    void send_to_line(std::string_view text, bool at_once);
    // What the kit has staged goes to the queue (the direct driver: to the line).
    void hand_over();
    void queue_for_thread(std::string_view text);
    void bios_poll();

    Kit& kit_;
    int port_number_ = 0;
    int base_ = -1;
    int irq_ = 0;
    bool use_bios_ = true;
    bool ignore_cts_ = false;
    bool strip_bit7_ = false;
    // The kit's output not yet handed to the queue (the direct driver: to the line). The
    // interrupt driver takes it over a line at a time, so a caller's Ctrl-S or Ctrl-K finds
    // at most a line of it outside the queue, and a Ctrl-K drops that line too.
    std::string staged_;
    std::string handing_; // staged_ on its way to the queue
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
    // Set by the main flow, read by the thread as bytes arrive.
    std::atomic<std::uint8_t> pause_char_{PAUSE_WHILE_SENDING};
    // Set by the thread under the lock; the main flow looks without it first.
    std::atomic<bool> abort_pending_{false};
    bool receive_signalled_ = false;
    bool stop_ = false;
    bool thread_idle_ = false;      // nothing queued: the thread sleeps until woken
    bool backlog_ = false;          // the line took less than was queued: the thread waits for room
    bool writing_ = false;          // one side writes the queue to the line (outside the lock)
    std::uint64_t flush_count_ = 0; // moves when the main flow empties the queues
    std::string chunk_;             // what one write takes from the queue; the writer's
    // The direct driver's last look at the line for the carrier, and what it saw.
    std::uint64_t carrier_looked_ms_ = 0;
    bool carrier_look_due_ = true; // nothing seen yet, or a write batch has gone out since
    bool carrier_seen_ = false;
};

// Connects the kit's port steps to port; start_call's opening then makes it kit.port (none
// when the call has no port and runs as if local).
void install_serial_port(Kit& kit, SerialPort& port);

} // namespace trevanti::kit
