#include "platform/runtime_error.h"

#include "platform/terminal_modes.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dlfcn.h>
#include <string>
#include <ucontext.h>
#include <unistd.h>

namespace trevanti::platform {

namespace {

// The process's one exit chain, as the run-time library has it; signal handlers reach it,
// so it cannot live in an object.
RuntimeErrorHandler g_handler = nullptr;
void* g_handler_context = nullptr;
volatile std::sig_atomic_t g_in_runtime_error = 0;
volatile std::sig_atomic_t g_hangup = 0;

constexpr std::uint32_t FNV_OFFSET = 2166136261u;
constexpr std::uint32_t FNV_PRIME = 16777619u;

constexpr std::uint32_t fnv1a(std::uint32_t hash, const char* bytes, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        hash ^= static_cast<unsigned char>(bytes[i]);
        hash *= FNV_PRIME;
    }
    return hash;
}

void report(int code, std::uint32_t site, std::string_view what) {
    const std::string line = runtime_error_line(code, site, what) + "\n";
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
}

// Back to zero when a test's end throws out of the handler, so the next error is reported
// again; a real end never comes back.
struct RuntimeErrorEntered {
    RuntimeErrorEntered() { g_in_runtime_error = 1; }
    ~RuntimeErrorEntered() { g_in_runtime_error = 0; }
    RuntimeErrorEntered(const RuntimeErrorEntered&) = delete;
    RuntimeErrorEntered& operator=(const RuntimeErrorEntered&) = delete;
};

struct FaultSignal {
    int signal;
    int code;
};

constexpr FaultSignal FAULT_SIGNALS[] = {
    {SIGSEGV, RTE_GENERAL_PROTECTION},
    {SIGBUS, RTE_GENERAL_PROTECTION},
    {SIGFPE, RTE_DIVISION_BY_ZERO},
    {SIGILL, RTE_INVALID_INSTRUCTION},
};

// Room for the exit chain to run on after a stack overflow.
constexpr std::size_t FAULT_STACK_SIZE = std::size_t{256} * 1024;
alignas(16) char g_fault_stack[FAULT_STACK_SIZE];

// The faulting instruction as an offset into its program or library, so the number stays
// the same from run to run; the faulting data address where that is unknown.
std::uint32_t fault_site(const siginfo_t* info, void* context) {
    std::uintptr_t pc = 0;
#if defined(__x86_64__)
    if (context != nullptr)
        pc = static_cast<std::uintptr_t>(
            static_cast<ucontext_t*>(context)->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
    if (context != nullptr) pc = static_cast<ucontext_t*>(context)->uc_mcontext.pc;
#else
    (void)context;
#endif
    if (pc != 0) {
        Dl_info where{};
        // The address is the fault's program counter, not a pointer the compiler could follow.
        void* address = reinterpret_cast<void*>(pc); // NOLINT(performance-no-int-to-ptr)
        if (::dladdr(address, &where) != 0 && where.dli_fbase != nullptr)
            pc -= reinterpret_cast<std::uintptr_t>(where.dli_fbase);
        return static_cast<std::uint32_t>(pc);
    }
    return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(info->si_addr));
}

void on_fault(int signal, siginfo_t* info, void* context) {
    int code = RTE_GENERAL_PROTECTION;
    for (const FaultSignal& f : FAULT_SIGNALS)
        if (f.signal == signal) code = f.code;
    runtime_error_at(code, fault_site(info, context));
}

constexpr int IGNORED_IN_CALL[] = {SIGINT, SIGQUIT, SIGPIPE};
constexpr int HANGUP_SIGNALS[] = {SIGHUP, SIGTERM};

// The terminals go back at once: whoever sent the signal may end now and leave the terminal
// to a shell that takes its present mode as the one to keep.
// The timer that interrupts the thread waiting under a HangupInterruptsWaits, when there is
// one; the hang-up's handler starts it (timer_settime may be called in a handler).
timer_t g_wait_timer{};
volatile std::sig_atomic_t g_wait_timer_set = 0;

void on_hangup(int) {
    g_hangup = 1;
    if (g_wait_timer_set != 0) {
        itimerspec soon{};
        soon.it_value.tv_nsec = 1'000'000L; // a millisecond: the wait has begun by then
        ::timer_settime(g_wait_timer, 0, &soon, nullptr);
    }
    put_back_terminal_modes();
}

// The waiting thread's interruption does nothing but end the call it lands in.
void on_wait_interrupted(int /*signal*/) {}

int wait_interrupt_signal() {
    return SIGRTMIN + 3;
}

} // namespace

std::uint32_t code_site(const CodePlace& where) {
    const char* file = where.file;
    const char* base = file;
    for (const char* p = file; *p != '\0'; ++p)
        if (*p == '/' || *p == '\\') base = p + 1;
    std::uint32_t hash = fnv1a(FNV_OFFSET, base, std::strlen(base));
    const std::uint_least32_t line = where.line;
    const char line_bytes[4] = {static_cast<char>(line & 0xFF), static_cast<char>(line >> 8 & 0xFF),
                                static_cast<char>(line >> 16 & 0xFF),
                                static_cast<char>(line >> 24 & 0xFF)};
    return fnv1a(hash, line_bytes, sizeof line_bytes);
}

void set_runtime_error_handler(RuntimeErrorHandler handler, void* context) {
    g_handler = handler;
    g_handler_context = context;
}

void clear_runtime_error_handler() {
    g_handler = nullptr;
    g_handler_context = nullptr;
}

void runtime_error(int code, const CodePlace& where) {
    runtime_error_at(code, code_site(where));
}

void runtime_error(int code, std::string_view what, const CodePlace& where) {
    runtime_error_at(code, code_site(where), what);
}

void runtime_error_at(int code, std::uint32_t site, std::string_view what) {
    if (g_in_runtime_error != 0) {
        // A run-time error on the way out (in the handler or an exit function): report it
        // and end at once rather than run the exit chain again.
        report(code, site, what);
        std::_Exit(code);
    }
    const RuntimeErrorEntered entered;
    if (g_handler != nullptr) g_handler(g_handler_context, code, site, what);
    // No handler, or one that came back although it must not.
    report(code, site, what);
    std::exit(code);
}

std::string runtime_error_line(int code, std::uint32_t site, std::string_view what) {
    char head[48];
    std::snprintf(head, sizeof head, "Runtime error %d at %04X:%04X", code,
                  static_cast<unsigned>(site >> 16), static_cast<unsigned>(site & 0xFFFF));
    std::string line = head;
    if (what.empty()) return line + ".";
    line += ": ";
    line.append(what);
    return line;
}

std::string error_words(int code) {
    switch (code) {
    case 2:
    case 3:
        return std::strerror(ENOENT);
    case 4:
        return std::strerror(EMFILE);
    case 5:
        return std::strerror(EACCES);
    case 6:
        return std::strerror(EBADF);
    case 8:
        return std::strerror(ENOMEM);
    case RTE_DISK_READ:
        return "Disk read error";
    case RTE_DISK_WRITE:
        return "Disk write error";
    case RTE_INVALID_NUMERIC_FORMAT:
        return "Invalid numeric format";
    case RTE_DEVICE_WRITE_FAULT:
        return "Device write fault";
    default:
        // Other DOS codes are the host's own error numbers.
        return code > 0 && code < RTE_DISK_READ ? std::strerror(code)
                                                : "Error " + std::to_string(code);
    }
}

void ignore_write_signals() {
    std::signal(SIGXFSZ, SIG_IGN);
    std::signal(SIGPIPE, SIG_IGN);
}

void install_fault_signals() {
    static bool stack_ready = false;
    if (!stack_ready) {
        stack_t stack{};
        stack.ss_sp = g_fault_stack;
        stack.ss_size = sizeof g_fault_stack;
        stack.ss_flags = 0;
        stack_ready = ::sigaltstack(&stack, nullptr) == 0;
    }
    struct sigaction action {};
    action.sa_sigaction = on_fault;
    sigemptyset(&action.sa_mask);
    // Reset to the default at once, so a fault inside the exit chain ends the process.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND | SA_NODEFER;
    for (const FaultSignal& f : FAULT_SIGNALS) ::sigaction(f.signal, &action, nullptr);
}

void install_call_signals() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    for (int signal : IGNORED_IN_CALL) ::sigaction(signal, &ignore, nullptr);

    struct sigaction note {};
    note.sa_handler = on_hangup;
    sigemptyset(&note.sa_mask);
    sigaddset(&note.sa_mask, SIGTTOU);
    note.sa_flags = SA_RESTART;
    for (int signal : HANGUP_SIGNALS) ::sigaction(signal, &note, nullptr);
}

HangupInterruptsWaits::HangupInterruptsWaits() {
    for (int signal : HANGUP_SIGNALS) {
        struct sigaction now {};
        if (::sigaction(signal, nullptr, &now) != 0 || now.sa_handler != on_hangup) continue;
        now.sa_flags &= ~SA_RESTART;
        ::sigaction(signal, &now, nullptr);
        changed_ = true;
    }
    if (!changed_ || g_wait_timer_set != 0) return;
    struct sigaction interrupted {};
    interrupted.sa_handler = on_wait_interrupted; // without SA_RESTART
    sigemptyset(&interrupted.sa_mask);
    if (::sigaction(wait_interrupt_signal(), &interrupted, nullptr) != 0) return;
    sigevent to_this_thread{};
    to_this_thread.sigev_notify = SIGEV_THREAD_ID;
    to_this_thread.sigev_signo = wait_interrupt_signal();
    to_this_thread._sigev_un._tid = ::gettid();
    if (::timer_create(CLOCK_MONOTONIC, &to_this_thread, &timer_) != 0) return;
    timer_made_ = true;
    g_wait_timer = timer_;
    g_wait_timer_set = 1;
}

HangupInterruptsWaits::~HangupInterruptsWaits() {
    if (timer_made_) {
        g_wait_timer_set = 0;
        ::timer_delete(timer_);
    }
    if (!changed_) return;
    for (int signal : HANGUP_SIGNALS) {
        struct sigaction now {};
        if (::sigaction(signal, nullptr, &now) != 0 || now.sa_handler != on_hangup) continue;
        now.sa_flags |= SA_RESTART;
        ::sigaction(signal, &now, nullptr);
    }
}

bool hangup_requested() {
    return g_hangup != 0;
}

void clear_hangup() {
    g_hangup = 0;
}

} // namespace trevanti::platform
