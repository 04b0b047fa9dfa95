// How the process ends. The real end is the only place that calls std::exit; a test puts in
// one that throws, so it can look at what the way out left behind.
#pragma once

namespace trevanti::platform {

class ProcessExit {
  public:
    virtual ~ProcessExit() = default;
    [[noreturn]] virtual void exit(int code) = 0;
};

// Ends the process with the exit code.
class SystemExit final : public ProcessExit {
  public:
    [[noreturn]] void exit(int code) override;
};

// What a TestExit throws instead of ending the process.
struct ProgramEnded {
    int code;
};

class TestExit final : public ProcessExit {
  public:
    [[noreturn]] void exit(int code) override { throw ProgramEnded{code}; }
};

// The real end, for code that has no context to take one from.
ProcessExit& system_exit();

// Ends through the given end (which must not come back; if it does, the process ends anyway).
[[noreturn]] void end_process(ProcessExit& end, int code);

} // namespace trevanti::platform
