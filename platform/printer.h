// The host's printers: LPT<n> names a device or file (appended to) or "|command"; without
// it, "|lp" when lp is on PATH, else no printer.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace trevanti::platform {

class Environment;

class Printer {
  public:
    virtual ~Printer() = default;
    // False when the printer does not take the byte (the time-out of a real printer).
    virtual bool print(char c) = 0;
    // Ends the output (a command's job is handed on now); false when that failed.
    virtual bool finish() { return true; }
};

class Printers {
  public:
    virtual ~Printers() = default;
    // Printer n (1 = LPT1); null when there is none.
    virtual Printer* printer(int n) = 0;
    // Closes printer n, as closing PRN ends a print job; the next printer(n) opens it again.
    // False when the device or command reported a failure at the end.
    virtual bool close(int n) {
        (void)n;
        return true;
    }
};

// The printers of this machine, each opened when first asked for and kept until the end.
class SystemPrinters : public Printers {
  public:
    explicit SystemPrinters(const Environment& env) : env_(env) {}
    Printer* printer(int n) override;
    bool close(int n) override;

    // Where printer n goes: a path, "|command", or "" for none.
    std::string target(int n) const;

  private:
    const Environment& env_;
    std::map<int, std::unique_ptr<Printer>> open_;
};

} // namespace trevanti::platform
