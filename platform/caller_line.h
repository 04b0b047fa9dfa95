// The caller's line as a command processor carries it to a program (CTTY): what the menu
// program records of the visit's connection, and the connection side of the carrying, which
// opens the recorded line, speaks telnet on it, notices the caller hanging up and translates
// between the caller's character set and the program's UTF-8.
#pragma once

#include "platform/cp437.h"
#include "platform/serial_line.h"
#include "platform/telnet.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace trevanti::platform {

// The master environment's variables that tell trshell's CTTY where the caller is.
inline constexpr char CTTY_LINE_VARIABLE[] = "TRCTTY";           // a COM<n> value: path, fd:N,...
inline constexpr char CTTY_TELNET_VARIABLE[] = "TRCTTYTELNET";   // "Y": the line speaks telnet
inline constexpr char CTTY_CHARSET_VARIABLE[] = "TRCTTYCHARSET"; // CP437, UTF8 or HOST

// The information file the menu wrote for this launch (a native path), for the DOS runner.
inline constexpr char DOOR_INFO_FILE_VARIABLE[] = "TRDORINFO";

// The caller's character set for the visit.
enum class CallerCharset : std::uint8_t { Cp437, Utf8, HostTranslates };

struct CallerCharsetName {
    CallerCharset charset;
    std::string_view name;
};
inline constexpr CallerCharsetName CALLER_CHARSET_NAMES[] = {
    {CallerCharset::Cp437, "CP437"},
    {CallerCharset::Utf8, "UTF8"},
    {CallerCharset::HostTranslates, "HOST"},
};

// What the menu program records of the visit's connection.
struct CallerLineRecord {
    std::string line; // as COM<n> names a line ("/dev/ttyS0", "fd:5", "telnet:5", "stdio")
    bool telnet = false;
    CallerCharset charset = CallerCharset::Cp437;
};

// The variables of a record, each NAME and value; a local caller (no line) gives them all
// empty, which removes them.
std::vector<std::pair<std::string, std::string>>
caller_line_variables(const std::optional<CallerLineRecord>& record);
// The record the variables hold; nothing when no line is recorded (a local caller).
std::optional<CallerLineRecord>
read_caller_line_record(const std::function<std::string(std::string_view name)>& variable);

// The size a caller's terminal has until it reports its own.
inline constexpr WindowSize DEFAULT_WINDOW{80, 25};

// What the program on the other side of the carrying speaks: a Linux program UTF-8, a DOS
// program code page 437.
enum class ProgramText : std::uint8_t { Utf8, Cp437 };

class CallerLine {
  public:
    // Opens the recorded line; on a telnet line the caller's terminal is asked for its window
    // size. Without success, nothing and the reason in error.
    static std::unique_ptr<CallerLine> open(const CallerLineRecord& record, std::string& error,
                                            ProgramText program = ProgramText::Utf8);

    // The caller's bytes that have arrived, telnet taken out, in the program's text.
    void receive(std::string& program_bytes);
    // The window size the caller reported since the last call, once.
    std::optional<WindowSize> take_window_size();
    WindowSize window() const { return window_; }
    // Waits up to timeout_ms, once per line, for the window size the caller's terminal was
    // asked for, so a program starts at the caller's size rather than hearing of it while it
    // sets up (a full-screen program may miss that). What the caller types meanwhile is kept.
    void await_window_size(int timeout_ms);

    // A program's output (in its text) for the caller; shown gets what the caller sees, in
    // CP437.
    void send_program_output(std::string_view output, std::string& shown);
    // CP437 text of the command processor's own (ECHO, TYPE, its messages).
    void send_text(std::string_view cp437);
    // Hands what waits to the line without waiting; waits up to timeout_ms for all of it.
    void transmit() { line_->transmit(); }
    void flush(int timeout_ms);
    std::size_t pending() const { return line_->pending(); }

    // The caller hung up (the connection closed or the carrier dropped).
    bool lost() const { return line_->gone() || !line_->carrier(); }
    int input_fd() const { return line_->input_fd(); }
    int output_fd() const { return line_->output_fd(); }
    // The descriptor a program must not get: the caller's line is carried, never handed on.
    int withheld_fd() const { return line_->input_fd(); }
    CallerCharset charset() const { return charset_; }

    ~CallerLine();
    CallerLine(const CallerLine&) = delete;
    CallerLine& operator=(const CallerLine&) = delete;

  private:
    CallerLine() = default;

    std::unique_ptr<SerialLine> line_;
    CallerCharset charset_ = CallerCharset::Cp437;
    ProgramText program_ = ProgramText::Utf8;
    WindowSize window_ = DEFAULT_WINDOW;
    bool window_awaited_ = false;
    std::string held_;       // the caller's bytes that came while the window size was awaited
    Utf8Decoder to_caller_;  // a CP437 caller's translation
    Utf8Decoder to_program_; // a UTF-8 caller's keys for a CP437 program
    Utf8Decoder to_console_; // what the console's CP437 screen shows
};

} // namespace trevanti::platform
