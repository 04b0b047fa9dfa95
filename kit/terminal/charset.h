// Callers whose terminals speak UTF-8: the one place where the kit's CP437 bytes become UTF-8
// on their way to the caller and the caller's UTF-8 becomes CP437 on its way in. Bytes below
// 128 (control codes, ANSI sequences, plain text) pass untouched both ways.
#pragma once

#include "kit/core/connection.h"
#include "platform/cp437.h"

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

namespace trevanti::kit {

class Kit;

using platform::cp437_text_to_utf8;
// A character that code page 437 has gives its byte, any other character or a broken
// sequence gives '?'.
using platform::utf8_text_to_cp437;
using platform::Utf8Decoder;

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

// What the probe found, kept for the visit in the master environment: the menu's starts
// after each door ask the terminal no more.
inline constexpr char CHARSET_VARIABLE[] = "TRCHARSET";
inline constexpr char CHARSET_UTF8[] = "UTF8";
inline constexpr char CHARSET_CP437[] = "CP437";

// The terminal of this visit speaks UTF-8: as kept for the visit, else as the probe finds.
bool visit_terminal_is_utf8(Kit& kit);

// The node's character setting applied to the caller's connection, once it is open.
void start_charset(Kit& kit);

// Keeps in the master environment, at every start, what the command processor's CTTY needs
// of the caller's line: the line, whether it speaks telnet, the character set in effect. A
// caller at the node leaves none, so CTTY then changes nothing.
void keep_caller_line(Kit& kit);

} // namespace trevanti::kit
