#include "kit/terminal/serial_port.h"

#include "kit/core/clock_time.h"
#include "kit/core/kit.h"
#include "platform/control_codes.h"
#include "platform/runtime_error.h"

#include <chrono>

namespace trevanti::kit {

namespace {

// The direct driver writes whole lines, several at once up to this much.
constexpr std::size_t BIOS_BATCH = 16384;
constexpr auto RECHECK = std::chrono::milliseconds(100); // a hang-up signal ends any wait
constexpr int BIOS_WAIT_MS = 100;
// Between two looks at the caller's line for the carrier the direct driver lets at least this
// much time pass, unless a write batch has gone out since: a lost carrier still stops the
// output within a line or two, without a poll for every line shown.
constexpr std::uint64_t BIOS_LOOK_EVERY_MS = 2;

} // namespace

std::uint16_t digits_value(std::string_view text) {
    std::uint16_t n = 0;
    for (char c : text)
        if (c >= '0' && c <= '9') n = static_cast<std::uint16_t>(n * 10 + (c - '0'));
    return n;
}

SerialPort::SerialPort(Kit& kit) : kit_(kit) {}

SerialPort::~SerialPort() {
    if (use_bios_ && line_) bios_write();
    stop_thread();
}

std::string SerialPort::open_port() {
    stop_thread(); // a port opened again starts afresh
    const CallerState& c = kit_.caller;
    port_number_ = c.LocalLogin ? 0 : c.ComPort;
    if (port_number_ < 1 || port_number_ > 8) port_number_ = 0;
    // A line the drop file names needs no port address.
    if (port_number_ != 0 && c.line_name.empty()) {
        const PortAddress& table =
            DEFAULT_PORT_ADDRESSES[static_cast<std::size_t>(port_number_ - 1)];
        base_ = digits_value(kit_.os.env.get("COMBASE").value_or(""));
        if (base_ == 0) base_ = table.base;
        irq_ = digits_value(kit_.os.env.get("COMIRQ").value_or(""));
        if (irq_ == 0) irq_ = table.irq;
        if (base_ == 0 || irq_ == 0) port_number_ = 0;
    }
    flush_queues();
    {
        std::lock_guard lock(m_);
        paused_ = false;
    }
    use_bios_ = c.use_bios;
    ignore_cts_ = kit_.board.ignore_cts;
    strip_bit7_ = c.SevenBit;
    if (port_number_ == 0) return {};

    const std::string com = "COM" + std::to_string(port_number_);
    std::string name = c.line_name.empty() ? kit_.os.env.get(com).value_or("") : c.line_name;
    if (name.empty()) name = "/dev/ttyS" + std::to_string(port_number_ - 1);
    std::string error;
    line_ = platform::SerialLine::open(name, error);
    if (!line_) {
        port_number_ = 0;
        // A line the drop file named is no COM port of the sysop's.
        return "Can't open " + (c.line_name.empty() ? com : "the drop file's line " + name) + ": " +
               error;
    }
    kit_.caller.opened_line = name;
    kit_.caller.opened_line_telnet = line_->kind() == platform::SerialLine::Kind::Telnet;
    raise_dtr_rts();
    if (use_bios_) {
        line_->transmit(); // a telnet line's offers
        return {};
    }
    {
        std::lock_guard lock(m_);
        stop_ = false;
    }
    running_ = true;
    thread_ = platform::start_quiet_thread([this] { io_loop(); });
    return {};
}

void SerialPort::close_port() {
    if (running_) {
        wait_transmit_empty();
        stop_thread();
        fold_abort();
    }
    if (line_) {
        hand_over();
        line_->restore();
    }
    use_bios_ = true;
    kit_.caller.use_bios = true;
    kit_.caller.opened_line.clear();
}

void SerialPort::fold_abort() {
    if (!abort_pending_.load(std::memory_order_acquire)) return;
    {
        std::lock_guard lock(m_);
        if (!abort_pending_) return;
        abort_pending_ = false;
        update_receive_signal();
    }
    staged_.clear(); // output from before the Ctrl-K, as the queue was
    TerminalState& term = kit_.term;
    term.line_count = ABORT_PENDING;
    term.typeahead.clear();
    term.command_line.clear();
}

template <class Done> void SerialPort::wait_for_line(Done done) {
    {
        std::lock_guard lock(m_);
        if (done()) return;
    }
    kick_now();
    kit_.os.console.present();
    std::unique_lock lock(m_);
    while (!done() && !line_->gone() && !platform::hangup_requested())
        sent_.wait_for(lock, RECHECK);
}

void SerialPort::port_send(std::string_view text) {
    send_to_line(text, true);
}

// Every byte for the caller passes here.
void SerialPort::send_to_line(std::string_view text, bool at_once) {
    if (port_number_ == 0) return;
    fold_abort();
    pause_char_.store(PAUSE_WHILE_SENDING, std::memory_order_relaxed);
    if (line_->gone()) return;
    staged_.append(text);
    if (use_bios_ && !at_once) {
        if (staged_.size() >= BIOS_BATCH) bios_write(true);
    } else if (at_once || staged_.size() >= PORT_SEND_MAX) {
        hand_over();
    }
}

void SerialPort::hand_over() {
    if (staged_.empty()) return;
    if (use_bios_) {
        bios_write();
        return;
    }
    std::swap(staged_, handing_);
    queue_for_thread(handing_);
    handing_.clear();
}

void SerialPort::queue_for_thread(std::string_view text) {
    while (!text.empty() && !line_->gone()) {
        const std::string_view piece = text.substr(0, PORT_SEND_MAX);
        text.remove_prefix(piece.size());
        bool full = false;
        {
            std::lock_guard lock(m_);
            full = transmit_.count() > SEND_WAIT_ABOVE;
        }
        if (full) wait_for_line([this] { return transmit_.count() <= SEND_RESUME_AT; });
        bool wake = false;
        {
            std::unique_lock lock(m_);
            transmit_.push(piece);
            wake = wake_for(lock);
        }
        if (wake) kick();
    }
    fold_abort();
}

void SerialPort::bios_write(bool whole_lines) {
    std::string rest;
    if (whole_lines) {
        // Whole lines: a line goes out with its end, together with the lines before it.
        const std::size_t line_end = staged_.rfind(static_cast<char>(LF));
        if (line_end != std::string::npos && staged_.size() - line_end - 1 < BIOS_BATCH) {
            rest = staged_.substr(line_end + 1);
            staged_.resize(line_end + 1);
        }
    }
    // Straight from here when the line takes it; what it does not take waits in the line.
    const std::size_t taken = line_->send_now(staged_);
    if (taken < staged_.size()) line_->queue(std::string_view(staged_).substr(taken));
    staged_ = std::move(rest);
    carrier_look_due_ = true;
    while (line_->pending() > 0 && !line_->gone() && !platform::hangup_requested()) {
        line_->transmit();
        if (line_->pending() == 0) break;
        kit_.os.console.present();
        line_->wait(false, true, nullptr, BIOS_WAIT_MS);
    }
    // The direct driver's erasing of the BIOS's echo (driver letter P) is left out: on Linux
    // nothing echoes an escape sequence onto the node's screen, so it would wipe real text.
}

void SerialPort::bios_poll() {
    std::string got;
    line_->receive(got);
    line_->transmit(); // answers to the other side's telnet negotiation
    std::lock_guard lock(m_);
    for (char b : got)
        if (!receive_.full()) receive_.push(static_cast<std::uint8_t>(b));
}

bool SerialPort::port_has_byte() {
    if (port_number_ == 0) return false;
    fold_abort();
    if (use_bios_) bios_poll();
    std::lock_guard lock(m_);
    return !receive_.empty();
}

std::uint8_t SerialPort::port_get_byte() {
    if (port_number_ == 0) return use_bios_ ? KEY_CARRIER_LOST : 0;
    fold_abort();
    if (use_bios_) {
        for (;;) {
            bios_poll();
            {
                std::lock_guard lock(m_);
                if (!receive_.empty()) return receive_.pop();
            }
            if (!carrier_present()) return KEY_CARRIER_LOST;
            kit_.os.console.present();
            line_->wait(true, false, nullptr, BIOS_WAIT_MS);
        }
    }
    std::uint8_t b = 0;
    for (;;) {
        {
            std::lock_guard lock(m_);
            if (!receive_.empty()) {
                b = receive_.pop();
                update_receive_signal();
                break;
            }
        }
        give_up_slice(kit_);
        if (!carrier_present()) {
            {
                std::lock_guard lock(m_);
                paused_ = false;
            }
            kick();
            return KEY_CARRIER_LOST;
        }
    }
    return strip_bit7_ ? static_cast<std::uint8_t>(b & 0x7F) : b;
}

int SerialPort::get_byte() {
    return port_has_byte() ? port_get_byte() : -1;
}

bool SerialPort::carrier_present() {
    if (port_number_ == 0) return false;
    fold_abort();
    if (use_bios_) {
        const std::uint64_t now = kit_.os.clock.monotonic_ms();
        if (carrier_look_due_ || now - carrier_looked_ms_ >= BIOS_LOOK_EVERY_MS) {
            bios_poll();
            carrier_seen_ = line_->carrier();
            carrier_looked_ms_ = now;
            carrier_look_due_ = false;
        }
        // A line found gone meanwhile (by a write or a read) counts at once.
        return carrier_seen_ && !line_->gone() && !platform::hangup_requested();
    }
    return line_->carrier() && !platform::hangup_requested();
}

void SerialPort::wait_transmit_empty() {
    if (port_number_ == 0) return;
    fold_abort();
    hand_over();
    if (!running_) return;
    wait_for_line([this] { return transmit_.empty() && in_flight_ == 0; });
    fold_abort();
}

void SerialPort::drain_below(std::size_t bytes) {
    if (port_number_ == 0) return;
    fold_abort();
    if (!use_bios_ || staged_.size() > bytes) hand_over();
    if (!running_) return;
    wait_for_line([this, bytes] { return transmit_.count() <= bytes; });
    fold_abort();
}

void SerialPort::drain() {
    wait_transmit_empty();
    pause_char_.store(PAUSE_NEVER, std::memory_order_relaxed);
}

void SerialPort::flush_queues() {
    std::lock_guard lock(m_);
    receive_.clear();
    transmit_.clear();
    ++flush_count_;
    update_receive_signal();
}

void SerialPort::flush() {
    // The direct driver's lines count as sent already: they go, and only what came in is
    // dropped.
    if (port_number_ != 0 && use_bios_) bios_write();
    staged_.clear();
    flush_queues();
}

void SerialPort::push() {
    if (port_number_ == 0) return;
    hand_over();
    kick_now();
}

std::size_t SerialPort::transmit_queued() {
    std::lock_guard lock(m_);
    return transmit_.count() + in_flight_;
}

bool SerialPort::output_paused() {
    std::lock_guard lock(m_);
    return paused_;
}

int SerialPort::wait_fd() const {
    if (port_number_ == 0 || !line_) return -1;
    return running_ ? receive_ready_.fd() : line_->input_fd();
}

void install_serial_port(Kit& kit, SerialPort& port) {
    kit.seams.open_port = [&kit, &port] {
        std::string failure = port.open_port();
        kit.port = port.port_number() != 0 ? &port : nullptr;
        return failure;
    };
    kit.seams.close_port = [&port] { port.close_port(); };
    kit.seams.hang_up = [&port] { port.hang_up(); };
    kit.seams.take_off_hook = [&port] { port.take_off_hook(); };
}

} // namespace trevanti::kit
