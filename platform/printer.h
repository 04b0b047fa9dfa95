// The host's printers: LPT<n> names a device or file (appended to) or "|command"; without
// it, "|lp" when lp is on PATH, else no printer.
#pragma once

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
};

class Printers {
  public:
    virtual ~Printers() = default;
    // Printer n (1 = LPT1); null when there is none.
    virtual Printer* printer(int n) = 0;
};

}
