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
    // What a print command said on its standard error, once it has finished: its own reason
    // when it failed ("lp: No default destination"); "" for a device or a silent command.
    virtual std::string complaint() const { return {}; }
};

class Printers {
  public:
    virtual ~Printers() = default;
    // Printer n (1 = LPT1); null when there is none.
    virtual Printer* printer(int n) = 0;
    // Closes printer n, as closing PRN ends a print job; the next printer(n) opens it again.
    // False when the device or command reported a failure at the end. said, when given, gets
    // the printer's complaint().
    virtual bool close(int n, std::string* said = nullptr) {
        (void)n;
        if (said) said->clear();
        return true;
    }
};

// The printers of this machine, each opened when first asked for and kept until the end.
class SystemPrinters : public Printers {
  public:
    explicit SystemPrinters(const Environment& env) : env_(env) {}
    Printer* printer(int n) override;
    bool close(int n, std::string* said = nullptr) override;

    // Where printer n goes: a path, "|command", or "" for none.
    std::string target(int n) const;

  private:
    const Environment& env_;
    std::map<int, std::unique_ptr<Printer>> open_;
};

} // namespace trevanti::platform
