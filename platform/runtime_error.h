// Run-time errors: the language run-time's fatal I/O and range errors, and the faults that
// stand for them. One handler per process, as the run-time library's exit chain is one.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

namespace trevanti::platform {

// Error numbers as the run-time library gives them.
inline constexpr int RTE_FILE_NOT_FOUND = 2;
inline constexpr int RTE_FILE_ACCESS_DENIED = 5;
inline constexpr int RTE_DISK_READ = 100;
inline constexpr int RTE_DISK_WRITE = 101;
inline constexpr int RTE_INVALID_NUMERIC_FORMAT = 106;
inline constexpr int RTE_DEVICE_WRITE_FAULT = 160;
inline constexpr int RTE_DIVISION_BY_ZERO = 200;
inline constexpr int RTE_RANGE_CHECK = 201;
inline constexpr int RTE_HEAP_OVERFLOW = 203;
inline constexpr int RTE_INVALID_POINTER = 204;
inline constexpr int RTE_GENERAL_PROTECTION = 216;
inline constexpr int RTE_INVALID_INSTRUCTION = 217;

// A place in the code, taken where a call is written (as std::source_location would, which
// not every compiler we build with has yet).
struct CodePlace {
    const char* file;
    unsigned line;
    static constexpr CodePlace here(const char* file = __builtin_FILE(),
                                    unsigned line = __builtin_LINE()) {
        return {file, line};
    }
};

// A stable number for a place in the code; its halves are shown as SSSS:OOOO.
std::uint32_t code_site(const CodePlace& where);

// The handler must not return; it ends the program. Without one, the default writes
// "Runtime error N at SSSS:OOOO." to standard error, or "Runtime error N at SSSS:OOOO: what"
// when it is known what failed, and exits with code N. what is "" when nothing is known.
using RuntimeErrorHandler = void (*)(void* context, int code, std::uint32_t site,
                                     std::string_view what);
void set_runtime_error_handler(RuntimeErrorHandler handler, void* context);
void clear_runtime_error_handler();

[[noreturn]] void runtime_error(int code, const CodePlace& where = CodePlace::here());
// what names what failed, for example "TR9.CNF: No such file or directory".
[[noreturn]] void runtime_error(int code, std::string_view what,
                                const CodePlace& where = CodePlace::here());
[[noreturn]] void runtime_error_at(int code, std::uint32_t site, std::string_view what = {});

// The one-line report of a run-time error, without its line end.
std::string runtime_error_line(int code, std::uint32_t site, std::string_view what);
// A DOS error code or run-time error number in the host's plain words.
std::string error_words(int code);

// A file-size limit (SIGXFSZ) and a closed pipe (SIGPIPE) fail the write (EFBIG, EPIPE) like a
// full disk, instead of killing the program.
void ignore_write_signals();

// SIGSEGV and SIGBUS become run-time error 216, SIGFPE 200, SIGILL 217.
void install_fault_signals();

// During a call: SIGINT and SIGQUIT ignored, SIGPIPE ignored, SIGHUP and SIGTERM noted as a
// hang-up that hangup_requested() reports.
void install_call_signals();
bool hangup_requested();
void clear_hangup();

// For its lifetime a hang-up interrupts the blocking call under way in this thread (EINTR)
// instead of letting it restart: for waits that a slow or stuck file system may draw out.
// Also a hang-up whose signal another thread takes, or that comes just after the wait looked
// at hangup_requested() and before it began, ends the wait: the signal's handler has this
// thread interrupted once more, a moment later.
class HangupInterruptsWaits {
  public:
    HangupInterruptsWaits();
    ~HangupInterruptsWaits();
    HangupInterruptsWaits(const HangupInterruptsWaits&) = delete;
    HangupInterruptsWaits& operator=(const HangupInterruptsWaits&) = delete;

  private:
    bool changed_ = false;
    timer_t timer_{};
    bool timer_made_ = false;
};

} // namespace trevanti::platform
