#include "kit/terminal/serial_port.h"

#include "kit/core/clock_time.h"
#include "kit/core/kit.h"
#include "platform/control_codes.h"
#include "platform/runtime_error.h"

#include <chrono>

namespace trevanti::kit {

namespace {

constexpr std::uint32_t DTR_DROP_MS = 500, DTR_RAISE_MS = 200;
constexpr std::uint32_t HANG_UP_SLOW_MS = 5000, HANG_UP_MS = 2000;
constexpr int OFF_HOOK_RETRIES = 5; // after the first attempt
constexpr std::int32_t RESPONSE_WAIT_MS = 1000;
// What one write hands the line: the whole queue where the line writes it as it is; telnet's
// encoding keeps what the system does not take at once, so that is kept small.
constexpr std::size_t TAKE_AT_ONCE = PORT_QUEUE_SIZE;
constexpr std::size_t TELNET_TAKE_AT_ONCE = 512;
// The main flow's kick writes the queue once it holds this much (about what one write of a
// pseudo-terminal takes in)...
constexpr std::size_t KICK_AT = 2048;
// ...and what stays below it the thread sends this long after it was queued, unless the
// program waits first.
constexpr int SEND_QUEUED_AFTER_MS = 2;
constexpr int CTS_RECHECK_MS = 10; // while output waits for clear to send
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

void SerialPort::stop_thread() {
    if (!running_) return;
    {
        std::lock_guard lock(m_);
        stop_ = true;
    }
    wake_.notify();
    running_ = false;
    // A fault in the line's thread reaches the fatal report on that thread; it cannot wait
    // for itself.
    if (thread_.get_id() == std::this_thread::get_id())
        thread_.detach();
    else
        thread_.join();
}

std::string SerialPort::open_port() {
    stop_thread(); // a port opened again starts afresh
    const CallerState& c = kit_.caller;
    port_number_ = c.LocalLogin ? 0 : c.ComPort;
    if (port_number_ < 1 || port_number_ > 8) port_number_ = 0;
    // A line the drop file names needs no port address.
    if (port_number_ != 0 && c.LineName.empty()) {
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
    std::string name = c.LineName.empty() ? kit_.os.env.get(com).value_or("") : c.LineName;
    if (name.empty()) name = "/dev/ttyS" + std::to_string(port_number_ - 1);
    std::string error;
    line_ = platform::SerialLine::open(name, error);
    if (!line_) {
        port_number_ = 0;
        // A line the drop file named is no COM port of the sysop's.
        return "Can't open " + (c.LineName.empty() ? com : "the drop file's line " + name) + ": " +
               error;
    }
    kit_.caller.OpenedLine = name;
    kit_.caller.OpenedLineTelnet = line_->kind() == platform::SerialLine::Kind::Telnet;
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
    kit_.caller.OpenedLine.clear();
}

// The line's thread: what the UART's interrupt handler does, on the caller's line. It takes
// the caller's bytes as they arrive (Ctrl-S and Ctrl-K at once), feeds the line while the
// line has no room for the main flow's output, and sends what the main flow left queued
// once it has waited there a moment.
void SerialPort::io_loop() {
    platform::SerialLine& line = *line_;
    std::string got;
    for (;;) {
        const ThreadWait w = next_wait(line);
        if (w.stop) return;
        const platform::LineReady ready = line.wait(true, w.for_output, &wake_, w.timeout_ms);
        if (ready.woken) wake_.clear();
        const bool timed_out = !ready.readable && !ready.writable && !ready.woken;
        bool gone = false;
        {
            std::unique_lock lock(m_);
            if (ready.readable) take_received(line, got);
            // The line has room again, or queued bytes have waited long enough.
            if (ready.readable || ready.writable || timed_out) {
                backlog_ = false;
                transmit_step(lock, line);
            }
            gone = line.gone();
            // Nothing leaves a line that is gone; waiting for it would be for ever.
            if (gone) {
                transmit_.clear();
                // The main flow's waits end at once: the carrier is gone.
                receive_ready_.notify();
                receive_signalled_ = true;
            }
        }
        sent_.notify_all();
        if (gone) return; // nothing can happen on it any more
    }
}

// What the thread waits for next: room on the line while output backs up there, a moment
// before sending what the main flow left queued, or else only the caller's bytes.
SerialPort::ThreadWait SerialPort::next_wait(const platform::SerialLine& line) {
    ThreadWait w;
    std::lock_guard lock(m_);
    if (stop_) {
        w.stop = true;
        return w;
    }
    const bool queued = line.pending() > 0 || !transmit_.empty();
    const bool cts_blocked = queued && !paused_ && !ignore_cts_ && !line.clear_to_send();
    w.for_output = queued && backlog_ && !paused_ && !cts_blocked;
    if (cts_blocked)
        w.timeout_ms = CTS_RECHECK_MS;
    else if (queued && !backlog_ && !paused_)
        w.timeout_ms = SEND_QUEUED_AFTER_MS;
    thread_idle_ = !queued;
    return w;
}

// Under the lock.
void SerialPort::take_received(platform::SerialLine& line, std::string& got) {
    got.clear();
    line.receive(got);
    for (char b : got) receive_step(static_cast<std::uint8_t>(b));
    update_receive_signal();
}

// The transmit step: the queue goes to the line as far as the line takes it now. What it
// does not take stays queued, where a Ctrl-S holds it and a Ctrl-K drops it, and the thread
// then waits for room (backlog_). Whoever runs it, thread or main flow, holds the right to
// write (writing_) and writes outside the lock, so the other side goes on meanwhile; the
// other side leaves the queue to it.
void SerialPort::transmit_step(std::unique_lock<std::mutex>& lock, platform::SerialLine& line) {
    if (writing_ || paused_ || (!ignore_cts_ && !line.clear_to_send())) return;
    writing_ = true;
    // A telnet line keeps its own buffer, which its receiving side writes too: it is
    // written under the lock.
    const bool telnet = line.kind() == platform::SerialLine::Kind::Telnet;
    if (line.pending() > 0) line.transmit();
    while (line.pending() == 0 && !transmit_.empty() && !paused_) {
        chunk_.clear();
        transmit_.copy_front(chunk_, telnet ? TELNET_TAKE_AT_ONCE : TAKE_AT_ONCE);
        const std::uint64_t flushes = flush_count_;
        if (!telnet) lock.unlock();
        const std::size_t taken = line.send_now(chunk_);
        if (!telnet) lock.lock();
        if (flushes == flush_count_) transmit_.drop_front(taken);
        sent_.notify_all(); // a main flow waiting for room goes on
        if (taken < chunk_.size()) break;
    }
    writing_ = false;
    backlog_ = line.pending() > 0 || (!transmit_.empty() && !paused_);
    in_flight_ = line.pending();
    sent_.notify_all();
}

// One received byte, as the receive step of the interrupt handler takes it.
void SerialPort::receive_step(std::uint8_t b) {
    if (paused_) {
        paused_ = false; // the byte that resumes output is dropped
        return;
    }
    // While the kit waits for a key nothing pauses; a caller's byte 255 is a byte like any.
    const std::uint8_t pause = pause_char_.load(std::memory_order_relaxed);
    if (pause != PAUSE_NEVER && b == pause) {
        paused_ = true;
        return;
    }
    if (b == KEY_ABORT) {
        transmit_.clear();
        receive_.clear();
        abort_pending_ = true;
        return;
    }
    if (b == KEY_CARRIER_LOST || receive_.full()) return;
    receive_.push(b);
}

void SerialPort::update_receive_signal() {
    const bool waiting = !receive_.empty() || abort_pending_;
    if (waiting == receive_signalled_) return;
    if (waiting)
        receive_ready_.notify();
    else
        receive_ready_.clear();
    receive_signalled_ = waiting;
}

void SerialPort::kick() {
    if (running_) wake_.notify();
}

// The kick: the main flow runs the transmit step itself; when the line has no room, the thread
// waits for it.
void SerialPort::kick_now() {
    if (!running_) return;
    bool wake = false;
    {
        std::unique_lock lock(m_);
        if (!backlog_) transmit_step(lock, *line_);
        wake = backlog_;
    }
    if (wake) wake_.notify();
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

void SerialPort::wait_transmit_below() {
    drain_below(SEND_RESUME_AT);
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

// After queueing: a write's worth the main flow writes itself, as the kick runs the transmit
// step, and the thread is woken only when the line has no room for it. Less wakes a sleeping
// thread, which sends it a moment later unless the program waits first. So a stream of
// output costs no wake-ups, and a prompt none beyond the one the key wait brings.
bool SerialPort::wake_for(std::unique_lock<std::mutex>& lock) {
    if (writing_ || backlog_) return false;
    if (transmit_.count() >= KICK_AT) {
        transmit_step(lock, *line_);
        return backlog_;
    }
    const bool wake = thread_idle_;
    thread_idle_ = false;
    return wake;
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

void SerialPort::lower_dtr() {
    if (port_number_ != 0) line_->lower_dtr();
}

void SerialPort::raise_dtr_rts() {
    if (port_number_ != 0) line_->raise_dtr_rts();
}

void SerialPort::hang_up() {
    if (port_number_ == 0) return;
    wait_transmit_empty();
    const PcboardSys& s = kit_.pcboard_sys;
    const bool slower_link =
        !kit_.caller.LocalLogin && s.text(sys::CONNECT_SPEED) != s.text(sys::DTE_SPEED);
    delay_ms(kit_, slower_link ? HANG_UP_SLOW_MS : HANG_UP_MS);
    lower_dtr();
}

void SerialPort::take_off_hook() {
    if (port_number_ == 0 || kit_.caller.LocalLogin) return;
    screen::LocalConsole& local = kit_.os.console;
    local.write("Going Off-Hook ...");
    int tries = 0;
    raise_dtr_rts();
    std::string response;
    do {
        ++tries;
        if (port_has_byte()) read_response_line();
        if (carrier_present()) {
            lower_dtr();
            delay_ms(kit_, DTR_DROP_MS);
            raise_dtr_rts();
            delay_ms(kit_, DTR_RAISE_MS);
        }
        port_send(std::string_view(&CR, 1));
        while (!read_response_line().empty()) {
        }
        port_send(std::string(kit_.board.off_hook_command.view()) + CR);
        do {
            response = read_response_line();
        } while (!response.empty() && response[0] == 'A'); // the modem's echo of the command
        local.write(response + " ");
    } while (response != "OK" && tries <= OFF_HOOK_RETRIES);
    local.write("\r\n");
}

// The command word collects the line, the pending command line receives it complete. The
// whole second is listened to, so the result is the last line the modem gave in it.
std::string SerialPort::read_response_line() {
    wait_transmit_empty();
    TerminalState& term = kit_.term;
    term.command_word.clear();
    term.command_line.clear();
    if (port_number_ == 0) return "";
    // A full second: counting whole seconds of the clock could leave only an instant.
    const std::int32_t start = ms_of_day(kit_);
    for (;;) {
        while (port_has_byte()) {
            const std::uint8_t b = port_get_byte();
            if (b >= 32 && b <= 126) {
                term.command_word += static_cast<char>(b);
            } else if (b == LF && term.command_word.size() >= 2) {
                term.command_line = term.command_word;
                term.command_word.clear();
            }
        }
        const std::int32_t now = ms_of_day(kit_);
        if (now - start >= RESPONSE_WAIT_MS || now < start || line_->gone()) break;
        give_up_slice(kit_, static_cast<std::uint32_t>(RESPONSE_WAIT_MS - (now - start)));
    }
    return term.command_line.str();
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
