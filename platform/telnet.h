// The telnet protocol on a caller's connection: data bytes both ways, commands and option
// negotiation kept away from the keys.
#pragma once

#include "platform/window_size.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace trevanti::platform {

namespace telnet {
inline constexpr std::uint8_t IAC = 255, DONT = 254, DO = 253, WONT = 252, WILL = 251, SB = 250,
                              SE = 240;
inline constexpr std::uint8_t BINARY = 0, ECHO = 1, SUPPRESS_GO_AHEAD = 3, NAWS = 31;
} // namespace telnet

class TelnetCodec {
  public:
    // What the line offers when it opens: echo, no go-ahead, binary both ways.
    std::string opening();
    // Received bytes: the caller's data goes to data, answers for the other side to replies.
    // CR NUL and CR LF give a single CR; a doubled IAC gives one 0xFF.
    void decode(std::span<const std::uint8_t> received, std::string& data, std::string& replies);
    // Data as it goes on the wire: every 0xFF doubled.
    static void encode(std::string_view data, std::string& wire);

    // Asks the other side to report its window size (DO NAWS); the bytes to send.
    std::string ask_window_size();
    // The size the other side last reported, once after each report.
    std::optional<WindowSize> take_window_size();
    // Asked, and neither refused nor answered with a size yet.
    bool window_size_awaited() const {
        return (options_[telnet::NAWS] & (THEIRS_ASKED | THEIRS_ON)) != 0 && !window_reported_;
    }

    // Options in force: ours (we WILL) and the other side's (they WILL).
    bool ours(std::uint8_t option) const { return (options_[option] & OURS_ON) != 0; }
    bool theirs(std::uint8_t option) const { return (options_[option] & THEIRS_ON) != 0; }

  private:
    enum class State : std::uint8_t { Data, AfterCr, Command, Option, Sub, SubCommand };
    static constexpr std::uint8_t OURS_ON = 1, OURS_ASKED = 2, THEIRS_ON = 4, THEIRS_ASKED = 8;

    static constexpr std::size_t SUB_MAX = 64; // longer subnegotiations are cut

    void command(std::uint8_t byte);
    void negotiate(std::uint8_t verb, std::uint8_t option, std::string& replies);
    // A byte within a subnegotiation (State::Sub or State::SubCommand).
    void sub_byte(std::uint8_t b);
    void subnegotiation();

    State state_ = State::Data;
    std::uint8_t verb_ = 0;
    std::array<std::uint8_t, 256> options_{};
    std::string sub_; // the subnegotiation being read
    std::optional<WindowSize> window_;
    bool window_reported_ = false;
};

} // namespace trevanti::platform
