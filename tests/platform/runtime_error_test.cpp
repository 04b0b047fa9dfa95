/*
 * Checks how a run-time error ends the process: the line on standard error, the exit code, and the
 * handler that may step in first. The death tests run their statement in a child process and match
 * its exit status and error output, so a handler or signal setup made inside the statement does
 * not reach the other tests. Signals and real faults are shown to take the same route as errors
 * raised by a call, each with a code of its own. The last test covers the call signals, which end
 * nothing and only set a flag that the program asks for.
 */
#include "platform/runtime_error.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <sys/mman.h>

namespace trevanti::platform {
namespace {

// Builds the expected report as a regular expression, with the site split into 16-bit halves:
// 0x12AB34CD becomes 12AB:34CD. The anchors make any additional output a mismatch.
std::string report_pattern(int code, std::uint32_t site) {
    char text[64];
    std::snprintf(text, sizeof text, "^Runtime error %d at %04X:%04X\\.\n$", code, site >> 16,
                  site & 0xFFFF);
    return text;
}

TEST(CodeSite, IsStableForAPlaceAndDiffersBetweenPlaces) {
    // A default argument is evaluated where the call stands, so the two calls below yield two
    // different places although they share one lambda.
    auto site_here = [](const CodePlace& where = CodePlace::here()) { return where; };
    const CodePlace first = site_here();
    const CodePlace second = site_here();
    EXPECT_EQ(code_site(first), code_site(first));
    EXPECT_NE(code_site(first), code_site(second));
}

TEST(RuntimeErrorDeathTest, DefaultReportsOnStandardErrorAndExitsWithTheCode) {
    // Taken once, outside the child, so that the report and the expected pattern are worked out
    // from the same place.
    const CodePlace where = CodePlace::here();
    EXPECT_EXIT(runtime_error(RTE_FILE_NOT_FOUND, where), ::testing::ExitedWithCode(2),
                report_pattern(2, code_site(where)));
    EXPECT_EXIT(runtime_error_at(RTE_DISK_WRITE, 0x12AB34CDu), ::testing::ExitedWithCode(101),
                "^Runtime error 101 at 12AB:34CD\\.\n$");
}

TEST(RuntimeErrorDeathTest, TheReportNamesWhatFailed) {
    // Text about the failure follows the site after a colon, and the closing full stop of the
    // plain report is dropped.
    EXPECT_EXIT(runtime_error_at(RTE_FILE_NOT_FOUND, 0x2C98A076u,
                                 "TR9.CNF: " + error_words(RTE_FILE_NOT_FOUND)),
                ::testing::ExitedWithCode(2),
                "^Runtime error 2 at 2C98:A076: TR9.CNF: No such file or directory\n$");
}

TEST(RuntimeError, ErrorWordsAreTheHostsPlainWords) {
    // The run-time meaning of a code comes first: 5 is access denied, not the host's own error 5.
    // Code 28 gets the host's words, 3 shares those of 2, and an unknown code is shown as its
    // number.
    const struct {
        int code;
        const char* words;
    } cases[] = {{2, "No such file or directory"},
                 {3, "No such file or directory"},
                 {5, "Permission denied"},
                 {101, "Disk write error"},
                 {106, "Invalid numeric format"},
                 {28, "No space left on device"},
                 {255, "Error 255"}};
    for (const auto& c : cases) EXPECT_EQ(error_words(c.code), c.words) << c.code;
}

// Prints what it was given and leaves with 99, a status none of the run-time errors here use, so
// the status alone proves that the handler ran. The context is printed as a string and must not be
// null when the handler is really called. The text is printed by length because a string_view need
// not end in a zero byte.
void handler_exits(void* context, int code, std::uint32_t site, std::string_view what) {
    std::fprintf(stderr, "handler %s %d %08X%.*s\n", static_cast<const char*>(context), code, site,
                 static_cast<int>(what.size()), what.data());
    std::_Exit(99);
}

void handler_returns(void*, int, std::uint32_t, std::string_view) {}

// A handler that fails again on its way out, as an exit hook whose log write fails would.
void handler_fails_again(void*, int, std::uint32_t, std::string_view) {
    runtime_error_at(RTE_DISK_WRITE, 0x00010002u);
}

TEST(RuntimeErrorDeathTest, HandlerEndsTheProgram) {
    // A writable array, because the context parameter is a plain void pointer and a literal would
    // need a cast.
    char name[] = "exit_hook";
    EXPECT_EXIT(
        {
            set_runtime_error_handler(handler_exits, name);
            runtime_error_at(RTE_RANGE_CHECK, 0xDEADBEEFu, " X.DAT");
        },
        ::testing::ExitedWithCode(99), "^handler exit_hook 201 DEADBEEF X.DAT\n$");
}

TEST(RuntimeErrorDeathTest, HandlerThatReturnsFallsBackToTheDefault) {
    EXPECT_EXIT(
        {
            set_runtime_error_handler(handler_returns, nullptr);
            runtime_error_at(RTE_HEAP_OVERFLOW, 0x00050006u);
        },
        ::testing::ExitedWithCode(203), "^Runtime error 203 at 0005:0006\\.\n$");
}

// Error 5 starts the handler, which raises error 101. The second error is reported directly,
// without entering the handler again, which would recurse without end; its code and site are the
// ones that come out.
TEST(RuntimeErrorDeathTest, ErrorInsideTheHandlerEndsAtOnce) {
    EXPECT_EXIT(
        {
            set_runtime_error_handler(handler_fails_again, nullptr);
            runtime_error_at(RTE_FILE_ACCESS_DENIED, 0x00030004u);
        },
        ::testing::ExitedWithCode(101), "^Runtime error 101 at 0001:0002\\.\n$");
}

// A handler still in place would end the child with 99 instead of 204.
TEST(RuntimeErrorDeathTest, ClearedHandlerIsNotCalled) {
    EXPECT_EXIT(
        {
            set_runtime_error_handler(handler_exits, nullptr);
            clear_runtime_error_handler();
            runtime_error_at(RTE_INVALID_POINTER, 0x00070008u);
        },
        ::testing::ExitedWithCode(204), "^Runtime error 204 at 0007:0008\\.\n$");
}

TEST(FaultSignalsDeathTest, BecomeRunTimeErrors) {
    struct Case {
        int signal;
        int code;
    };
    // The pattern stops after "at" because the site of a raised signal is not known in advance.
    for (const Case& c :
         {Case{SIGSEGV, 216}, Case{SIGBUS, 216}, Case{SIGFPE, 200}, Case{SIGILL, 217}}) {
        EXPECT_EXIT(
            {
                install_fault_signals();
                std::raise(c.signal);
            },
            ::testing::ExitedWithCode(c.code), "^Runtime error " + std::to_string(c.code) + " at")
            << c.signal;
    }
}

// Writing to a page mapped without access rights faults for certain, and volatile keeps the
// compiler from dropping the store. The site may be any eight hex digits.
TEST(FaultSignalsDeathTest, RealFaultReachesTheHandler) {
    EXPECT_EXIT(
        {
            set_runtime_error_handler(handler_exits, const_cast<char*>("fault"));
            install_fault_signals();
            void* page = ::mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            *static_cast<volatile int*>(page) = 1;
        },
        ::testing::ExitedWithCode(99), "^handler fault 216 [0-9A-F]{8}\n$");
}

// Deep enough to overflow any stack, yet a bounded recursion to the compiler.
void recurse(volatile char* previous, std::size_t depth) {
    // Each call takes at least 1 KiB, so an 8 MiB stack is used up within 8192 calls.
    volatile char frame[1024];
    frame[0] = previous != nullptr ? previous[0] : char{1};
    if (depth > 0) recurse(frame, depth - 1);
    // A write after the recursive call keeps it from being a tail call, which could be turned into
    // a loop that uses no stack.
    frame[1] = 0;
}

// A signal handler cannot run on the exhausted stack; without a separate one the child would be
// killed by the signal and never reach the report.
TEST(FaultSignalsDeathTest, StackOverflowStillReportsOnTheSpareStack) {
    EXPECT_EXIT(
        {
            install_fault_signals();
            recurse(nullptr, static_cast<std::size_t>(1) << 40);
        },
        ::testing::ExitedWithCode(216), "^Runtime error 216 at");
}

// A fault during fault handling must end in death by the signal, not in another round of
// reporting. The empty pattern accepts any error output.
TEST(FaultSignalsDeathTest, FaultInTheHandlerKillsTheProcess) {
    EXPECT_EXIT(
        {
            set_runtime_error_handler(
                [](void*, int, std::uint32_t, std::string_view) { std::raise(SIGSEGV); }, nullptr);
            install_fault_signals();
            std::raise(SIGSEGV);
        },
        ::testing::KilledBySignal(SIGSEGV), "");
}

// Each digit is 1 when its step went as expected. SIGINT, SIGQUIT and SIGPIPE would end the
// process by default, so reaching the print already shows that they were disarmed. SIGTERM counts
// as a hang-up too.
TEST(CallSignalsDeathTest, HangUpIsNotedAndCtrlCIgnored) {
    EXPECT_EXIT(
        {
            install_call_signals();
            clear_hangup();
            bool quiet = !hangup_requested();
            std::raise(SIGINT);
            std::raise(SIGQUIT);
            std::raise(SIGPIPE);
            bool still_quiet = !hangup_requested();
            std::raise(SIGHUP);
            bool hup = hangup_requested();
            clear_hangup();
            bool cleared = !hangup_requested();
            std::raise(SIGTERM);
            bool term = hangup_requested();
            std::fprintf(stderr, "%d%d%d%d%d\n", quiet, still_quiet, hup, cleared, term);
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "^11111\n$");
}

} // namespace
} // namespace trevanti::platform
