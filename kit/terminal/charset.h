// Callers whose terminals speak UTF-8: the connection through which the kit's CP437 bytes
// become UTF-8 on their way to the caller and the caller's UTF-8 becomes CP437 on its way in,
// and the probe that finds out which a terminal speaks.
#pragma once

#include "kit/core/connection.h"
#include "kit/core/utf8_text.h"

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

namespace trevanti::kit {

class Kit;

class Utf8Connection : public Connection {
  public:
    explicit Utf8Connection(Connection& line) : line_(line) {}

    void send(std::string_view bytes) override { line_.send(cp437_text_to_utf8(bytes)); }
    bool has_byte() override;
    int get_byte() override;
    bool carrier() override { return line_.carrier(); }
    void drain() override { line_.drain(); }
    void drain_below(std::size_t bytes) override { line_.drain_below(bytes); }
    void flush() override;
    int wait_fd() const override { return line_.wait_fd(); }

  private:
    Connection& line_;
    Utf8Decoder decoder_;
    std::deque<std::uint8_t> ready_;
};

// The probe at the start of a visit: CR, a byte-order mark (EF BB BF), then a cursor
// position request. A terminal that drew nothing for the three bytes (column below 3) speaks
// UTF-8; one that answers nothing within a second is taken for CP437. Keys typed meanwhile
// are kept for the menu.
bool probe_utf8(Kit& kit, Connection& line);

// The terminal of this visit speaks UTF-8: as kept for the visit, else as the probe finds.
bool visit_terminal_is_utf8(Kit& kit);

// The node's character setting applied to the caller's connection, once it is open.
void start_charset(Kit& kit);

} // namespace trevanti::kit
