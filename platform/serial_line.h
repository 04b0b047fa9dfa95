// The caller's line under the serial port driver: a serial device or pseudo-terminal, a
// descriptor the host left open (raw or speaking telnet), or the program's standard I/O.
#pragma once

#include "platform/telnet.h"

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include <termios.h>

namespace trevanti::platform {

// A descriptor that can be a caller's line handed over by a host: a socket or a terminal
// (never a pipe, a file or nothing at all).
bool is_socket_or_terminal(int fd);

// A descriptor that one thread makes readable to wake another that waits on it.
class Wakeup {
  public:
    Wakeup();
    ~Wakeup();
    Wakeup(const Wakeup&) = delete;
    Wakeup& operator=(const Wakeup&) = delete;

    bool valid() const { return fd_ >= 0; }
    void notify();
    void clear();
    int fd() const { return fd_; }

  private:
    int fd_ = -1;
};

struct LineReady {
    bool readable = false; // bytes, the end, or an error wait on the input side
    bool writable = false;
    bool woken = false;
};

// The bytes go through one thread at a time (receive, queue, transmit, wait, pending); the
// carrier, the modem lines and gone may be asked from another meanwhile.
class SerialLine {
  public:
    enum class Kind { Device, Descriptor, Telnet, Stdio };

    // Opens the connection that a COM<n> value names: a device path, "fd:N", "telnet:N" or
    // "stdio". Without success, nothing and the reason in error.
    static std::unique_ptr<SerialLine> open(std::string_view name, std::string& error);
    ~SerialLine();
    SerialLine(const SerialLine&) = delete;
    SerialLine& operator=(const SerialLine&) = delete;

    Kind kind() const { return kind_; }

    // The bytes that have arrived, taken without waiting and appended to data with any
    // telnet commands taken out. Reading the end of the connection marks it gone.
    void receive(std::string& data);
    // Data for the caller, encoded for the line, waits in the line's own buffer...
    void queue(std::string_view data);
    // ...until transmit hands what the system takes at once to it.
    void transmit();
    // With nothing pending, writes what the system takes of data at once and tells how much
    // that was; a telnet line encodes all of it and keeps the rest pending. All counts as
    // taken once the line is gone.
    std::size_t send_now(std::string_view data);
    std::size_t pending() const { return out_.size() - out_sent_; }

    // Waits for what is asked (input, room for output) or for wake; timeout_ms -1 waits
    // without end. A gone line is not waited on.
    LineReady wait(bool for_input, bool for_output, const Wakeup* wake, int timeout_ms);

    // The other side closed, hung up or failed; nothing will go either way again.
    bool gone() const { return gone_.load(std::memory_order_acquire); }
    bool has_modem_lines() const { return modem_lines_; }
    // CD where the device has modem lines, else the connection is still there.
    bool carrier() const;
    // Clear to send; true where there are no modem lines.
    bool clear_to_send() const;
    // DTR off; on a socket, the connection is shut down.
    void lower_dtr();
    void raise_dtr_rts();
    // Descriptor that becomes readable when bytes arrive; -1 once the line is gone.
    int input_fd() const { return gone() ? -1 : in_fd_; }
    // Descriptor that takes the bytes for the caller; -1 once the line is gone.
    int output_fd() const { return gone() ? -1 : out_fd_; }

    // A telnet line asks the caller's terminal for its window size; other lines cannot.
    bool ask_window_size();
    // The window size the caller's terminal last reported, once after each report.
    std::optional<WindowSize> take_window_size();
    // A window size asked for has not come yet, nor a refusal.
    bool window_size_awaited() const { return telnet_ && telnet_->window_size_awaited(); }

    // Puts the terminal settings, descriptor flags and modem lines back as found; the line
    // stays usable for plain writes.
    void restore();

  private:
    SerialLine() = default;
    void mark_gone() { gone_.store(true, std::memory_order_release); }

    struct Found {
        int fd = -1;
        int flags = 0;
        std::optional<termios> settings;
        int kept = -1; // the settings noted for a hang-up signal to put back
        std::optional<int> modem_bits;
        bool socket = false;
    };
    bool take_over(Found& found, std::string& error);
    static void put_back(Found& found);
    bool output_is_socket() const {
        return out_found_.fd >= 0 ? out_found_.socket : in_found_.socket;
    }

    Kind kind_ = Kind::Device;
    int in_fd_ = -1;
    int out_fd_ = -1;
    bool owned_ = false; // opened by the line itself, closed with it
    bool modem_lines_ = false;
    bool restored_ = false;
    Found in_found_;
    Found out_found_;
    std::atomic<bool> gone_{false};
    std::optional<TelnetCodec> telnet_;
    std::string out_;
    std::size_t out_sent_ = 0;
};

// A thread that never takes the process's signals, so they reach the main flow's waits.
std::thread start_quiet_thread(std::function<void()> body);

} // namespace trevanti::platform
