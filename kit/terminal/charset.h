// Callers whose terminals speak UTF-8: the one place where the kit's CP437 bytes become UTF-8
// on their way to the caller and the caller's UTF-8 becomes CP437 on its way in. Bytes below
// 128 (control codes, ANSI sequences, plain text) pass untouched both ways.
#pragma once

#include "kit/core/connection.h"
#include "platform/clock.h"

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

namespace trevanti::kit {

class Kit;

// CP437 bytes as UTF-8.
std::string cp437_text_to_utf8(std::string_view bytes);

// UTF-8 from the caller, taken byte by byte: a character that code page 437 has gives its
// byte, any other character or a broken sequence gives '?'.
class Utf8Decoder {
  public:
    // Appends what b completes: nothing while a sequence is open, '?' for a sequence b
    // breaks off, then b's own byte.
    void take(std::uint8_t b, std::deque<std::uint8_t>& out);
    void reset() { need_ = 0; }
    // Every byte so far was part of a sound UTF-8 character.
    bool sound() const { return !broken_ && need_ == 0; }

  private:
    char32_t code_ = 0;
    int need_ = 0; // continuation bytes still to come
    char32_t least_ = 0;
    bool broken_ = false;
};

// Text that is UTF-8 as CP437 (a character code page 437 has not becomes '?'); text that is
// no UTF-8 is taken for CP437 already and kept as it is.
std::string utf8_text_to_cp437(std::string_view text);

// A connection in front of the caller's line that changes some of what passes; the rest goes
// to the line as it is. The bytes a filter has made of the line's wait in ready_.
class LineFilter : public Connection {
  public:
    explicit LineFilter(Connection& line) : line_(line) {}

    void send(std::string_view bytes) override { line_.send(bytes); }
    int get_byte() override;
    bool carrier() override { return line_.carrier(); }
    void drain() override { line_.drain(); }
    void drain_below(std::size_t bytes) override { line_.drain_below(bytes); }
    void flush() override;
    void push() override { line_.push(); }
    int wait_fd() const override { return line_.wait_fd(); }

  protected:
    Connection& line_;
    std::deque<std::uint8_t> ready_;
};

class Utf8Connection : public LineFilter {
  public:
    explicit Utf8Connection(Connection& line) : LineFilter(line) {}

    void send(std::string_view bytes) override { line_.send(cp437_text_to_utf8(bytes)); }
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

// What the probe found, kept for the visit in the master environment: the menu's starts
// after each door ask the terminal no more.
inline constexpr char CHARSET_VARIABLE[] = "TRCHARSET";
inline constexpr char CHARSET_UTF8[] = "UTF8";
inline constexpr char CHARSET_CP437[] = "CP437";

// The terminal of this visit: as kept for the visit, else as the probe finds.
ProbeResult visit_terminal(Kit& kit);

// The node's character setting applied to the caller's connection, once it is open.
void start_charset(Kit& kit);

} // namespace trevanti::kit
