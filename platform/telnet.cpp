/*
 * Separates telnet commands from a caller's data one byte at a time and tracks each option for
 * both directions. decode() is a state machine whose state_, verb_ and sub_ outlive the call, so a
 * command split between two reads resumes where it stopped. Option verbs lead to negotiate();
 * subnegotiations gather in sub_ until subnegotiation() extracts a window size, which
 * take_window_size() hands out once. Nothing here does I/O: bytes to send are returned or appended
 * to a string.
 */
#include "platform/telnet.h"

#include "platform/control_codes.h"

#include <algorithm>
#include <utility>

namespace trevanti::platform {

namespace {

using namespace telnet;

// Options this side performs, and options it lets the other side perform.
constexpr std::array<std::uint8_t, 3> OURS = {BINARY, ECHO, SUPPRESS_GO_AHEAD};
// ECHO is absent, so an unrequested WILL ECHO from the other side is refused with DONT.
constexpr std::array<std::uint8_t, 2> THEIRS = {BINARY, SUPPRESS_GO_AHEAD};
// The offers at opening: ours to turn on, and binary from the other side too.
constexpr std::array<std::uint8_t, 3> OFFERED = {ECHO, SUPPRESS_GO_AHEAD, BINARY};
constexpr std::array<std::uint8_t, 1> REQUESTED = {BINARY};

template <std::size_t N> bool listed(const std::array<std::uint8_t, N>& list, std::uint8_t o) {
    return std::find(list.begin(), list.end(), o) != list.end();
}

void send_option(std::string& out, std::uint8_t verb, std::uint8_t option) {
    out += static_cast<char>(IAC);
    out += static_cast<char>(verb);
    out += static_cast<char>(option);
}

} // namespace

std::string TelnetCodec::opening() {
    std::string out;
    for (std::uint8_t o : OFFERED) {
        // Marks the offer as open, so that the DO accepting it is not answered with a second WILL.
        options_[o] |= OURS_ASKED;
        send_option(out, WILL, o);
    }
    for (std::uint8_t o : REQUESTED) {
        options_[o] |= THEIRS_ASKED;
        send_option(out, DO, o);
    }
    return out;
}

void TelnetCodec::encode(std::string_view data, std::string& wire) {
    for (char c : data) {
        wire += c;
        if (static_cast<std::uint8_t>(c) == IAC) wire += c;
    }
}

void TelnetCodec::decode(std::span<const std::uint8_t> received, std::string& data,
                         std::string& replies) {
    for (std::uint8_t b : received) {
        switch (state_) {
        case State::AfterCr:
            state_ = State::Data;
            // The CR itself was passed on when it arrived, so a lone Enter is not held back until
            // the next byte. CR LF gives one CR even when split between reads; any other byte is
            // handled as ordinary data.
            if (b == NUL || b == LF) break;
            [[fallthrough]];
        case State::Data:
            if (b == IAC) {
                state_ = State::Command;
            } else {
                data += static_cast<char>(b);
                if (b == CR) state_ = State::AfterCr;
            }
            break;
        case State::Command:
            if (b == IAC) {
                data += static_cast<char>(b);
                state_ = State::Data;
            } else {
                command(b);
            }
            break;
        case State::Option:
            negotiate(verb_, b, replies);
            state_ = State::Data;
            break;
        case State::Sub:
        case State::SubCommand:
            sub_byte(b);
            break;
        }
    }
}

void TelnetCodec::sub_byte(std::uint8_t b) {
    // Bytes beyond SUB_MAX are dropped, but the state holds until a command ends the
    // subnegotiation, so an overlong one never spills into the caller's data.
    if (state_ == State::Sub) {
        if (b == IAC)
            state_ = State::SubCommand;
        else if (sub_.size() < SUB_MAX)
            sub_ += static_cast<char>(b);
        return;
    }
    // IAC IAC is a data byte of the subnegotiation; anything but SE ends it unfinished and
    // counts as the command it names.
    if (b == IAC) {
        if (sub_.size() < SUB_MAX) sub_ += static_cast<char>(b);
        state_ = State::Sub;
    } else if (b == SE) {
        subnegotiation();
        state_ = State::Data;
    } else {
        command(b);
    }
}

void TelnetCodec::command(std::uint8_t byte) {
    // The four verbs are the consecutive values 251 to 254, with SB just below at 250. A second
    // IAC never gets here, as both callers handle it first.
    if (byte >= WILL && byte <= DONT) {
        verb_ = byte;
        state_ = State::Option;
    } else if (byte == SB) {
        sub_.clear();
        state_ = State::Sub;
    } else {
        state_ = State::Data; // NOP, go-ahead, break, interrupt and the rest mean nothing here
    }
}

std::string TelnetCodec::ask_window_size() {
    std::string out;
    // Empty when the request is still open or the option is on. A refusal clears both bits in
    // negotiate(), after which the question can be put again.
    if (options_[NAWS] & (THEIRS_ASKED | THEIRS_ON)) return out;
    options_[NAWS] |= THEIRS_ASKED;
    send_option(out, DO, NAWS);
    return out;
}

std::optional<WindowSize> TelnetCodec::take_window_size() {
    return std::exchange(window_, std::nullopt);
}

// IAC SB NAWS width(2) height(2) IAC SE; a side that cannot tell sends 0.
void TelnetCodec::subnegotiation() {
    constexpr std::size_t NAWS_LENGTH = 5;
    if (sub_.size() < NAWS_LENGTH || static_cast<std::uint8_t>(sub_[0]) != NAWS) return;
    auto word = [&](std::size_t at) {
        return (static_cast<std::uint8_t>(sub_[at]) << 8) | static_cast<std::uint8_t>(sub_[at + 1]);
    };
    // Each word is sent high byte first, after the option byte: 31, 1, 44, 0, 50 gives 1 * 256 +
    // 44 = 300 columns and 50 rows.
    const WindowSize size{word(1), word(3)};
    // Set even for a size of zero, so window_size_awaited() stops waiting on a side that cannot
    // tell. window_ then keeps its earlier value.
    window_reported_ = true;
    if (size.columns > 0 && size.rows > 0) window_ = size;
}

// Answers only what changes an option's state, so two sides never answer each other forever.
void TelnetCodec::negotiate(std::uint8_t verb, std::uint8_t option, std::string& replies) {
    // The table has 256 entries, so every possible option byte is a valid index.
    std::uint8_t& o = options_[option];
    switch (verb) {
    case DO:
        if (!listed(OURS, option)) {
            send_option(replies, WONT, option);
        } else if (!(o & OURS_ON)) {
            // After opening(), ECHO is only OURS_ASKED: the first DO switches it to OURS_ON
            // without a reply, and a repeated DO changes nothing. A DO for a listed option not yet
            // offered is answered with WILL.
            if (!(o & OURS_ASKED)) send_option(replies, WILL, option);
            o = static_cast<std::uint8_t>((o | OURS_ON) & ~OURS_ASKED);
        }
        break;
    case DONT:
        if (o & OURS_ON) send_option(replies, WONT, option);
        o = static_cast<std::uint8_t>(o & ~(OURS_ON | OURS_ASKED));
        break;
    case WILL:
        // An option we asked for is welcome too.
        if (!listed(THEIRS, option) && !(o & (THEIRS_ASKED | THEIRS_ON))) {
            // NAWS is not in THEIRS, so WILL NAWS ends here unless ask_window_size() has marked it
            // as asked.
            send_option(replies, DONT, option);
        } else if (!(o & THEIRS_ON)) {
            if (!(o & THEIRS_ASKED)) send_option(replies, DO, option);
            o = static_cast<std::uint8_t>((o | THEIRS_ON) & ~THEIRS_ASKED);
        }
        break;
    case WONT:
        if (o & THEIRS_ON) send_option(replies, DONT, option);
        // Clearing the asked bit as well is what makes a refused NAWS end window_size_awaited().
        o = static_cast<std::uint8_t>(o & ~(THEIRS_ON | THEIRS_ASKED));
        break;
    }
}

} // namespace trevanti::platform
