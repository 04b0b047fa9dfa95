// Callers whose terminals speak UTF-8: the connection through which the kit's CP437 bytes
// become UTF-8 on their way to the caller and the caller's UTF-8 becomes CP437 on its way in,
// and the probe that finds out which a terminal speaks.
#pragma once

#include "kit/core/connection.h"
#include "kit/core/utf8_text.h"
#include "platform/clock.h"

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

namespace trevanti::kit {

class Kit;

// A connection in front of the caller's line that changes some of what passes; the rest goes
// to the line as it is. The bytes a filter has made of the line's wait in ready.
class LineFilter : public Connection {
  public:
    explicit LineFilter(Connection& line) : line(line) {}

    void send(std::string_view bytes) override { line.send(bytes); }
    int get_byte() override;
    bool carrier() override { return line.carrier(); }
    void drain() override { line.drain(); }
    void drain_below(std::size_t bytes) override { line.drain_below(bytes); }
    void flush() override;
    void push() override { line.push(); }
    int wait_fd() const override { return line.wait_fd(); }

  protected:
    Connection& line;
    std::deque<std::uint8_t> ready;
};

class Utf8Connection : public LineFilter {
  public:
    explicit Utf8Connection(Connection& line) : LineFilter(line) {}

    void send(std::string_view bytes) override { line.send(cp437_text_to_utf8(bytes)); }
    bool has_byte() override;
    void flush() override;

  private:
    Utf8Decoder decoder_;
};

// The probe at the start of a visit: CR, a byte-order mark (EF BB BF), then a cursor
// position request. A terminal that drew nothing for the three bytes (column below 3) speaks
// UTF-8; one that answers nothing within a second is taken for CP437. Keys typed meanwhile
// are kept for the menu.
struct ProbeResult {
    bool utf8 = false;
    bool answered = false; // false: the answer may still come, late
};
ProbeResult probe_utf8(Kit& kit, Connection& line);

// The caller's line after a probe that went unanswered: the terminal's late answer (a cursor
// position report, ESC [ row ; column R) is taken out instead of reaching the menu as keys.
// Bytes that may begin a report are held until they complete one, which is dropped, or until
// they cannot; bytes held for longer than a moment (an Esc the caller typed) pass on then.
class LateReportFilter : public LineFilter {
  public:
    LateReportFilter(Connection& line, platform::Clock& clock) : LineFilter(line), clock_(clock) {}

    bool has_byte() override;
    void flush() override;

  private:
    void take(std::uint8_t b);
    void release_held();

    platform::Clock& clock_;
    std::string held_; // the start of what may be a report
    std::uint64_t held_since_ms_ = 0;
    bool dropped_ = false; // a probe has one answer: after it, everything passes
};

// The terminal of this visit: as kept for the visit, else as the probe finds.
ProbeResult visit_terminal(Kit& kit);

// The node's character setting applied to the caller's connection, once it is open; then
// keep_caller_line.
void start_charset(Kit& kit);

// Keeps in the master environment, at every start, what the command processor's CTTY needs
// of the caller's line: the line, whether it speaks telnet, the character set in effect. A
// caller at the node leaves none, so CTTY then changes nothing.
void keep_caller_line(Kit& kit);

} // namespace trevanti::kit
