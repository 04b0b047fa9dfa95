// The interrupt driver's side of the serial port: the line's thread that plays the UART's
// interrupt handler, and the steps the main flow shares with it.
#include "kit/core/kit.h"
#include "kit/terminal/serial_port.h"
#include "platform/runtime_error.h"

namespace trevanti::kit {

namespace {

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

} // namespace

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

} // namespace trevanti::kit
