// The modem's part of the serial port: DTR, the hang-up at the end of a call, and going
// off-hook with the modem's answers.
#include "kit/core/clock_time.h"
#include "kit/core/kit.h"
#include "kit/terminal/serial_port.h"
#include "platform/control_codes.h"

namespace trevanti::kit {

namespace {

constexpr std::uint32_t DTR_DROP_MS = 500, DTR_RAISE_MS = 200;
constexpr std::uint32_t HANG_UP_SLOW_MS = 5000, HANG_UP_MS = 2000;
constexpr int OFF_HOOK_RETRIES = 5; // after the first attempt
constexpr std::int32_t RESPONSE_WAIT_MS = 1000;

} // namespace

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

} // namespace trevanti::kit
