// The program's end of a carried caller's line: what a program that talks to the caller gets
// instead of the line itself. A pseudo-terminal for a Linux program (its controlling
// terminal); a socket for a program that wants a plain byte stream (an emulator's serial
// port).
#pragma once

#include "platform/telnet.h"

#include <memory>
#include <string>

namespace trevanti::platform {

class ProgramSide {
  public:
    virtual ~ProgramSide() = default;
    // The carrier's end, non-blocking: the program's output is read from it, the caller's
    // bytes are written to it. -1 once hung up.
    virtual int carrier_fd() const = 0;
    // The program's end, for its descriptors; -1 once released.
    virtual int program_fd() const = 0;
    // Whether the program's end becomes its controlling terminal.
    virtual bool is_terminal() const = 0;
    // The carrier keeps only its own end once the program has its.
    virtual void release_program_end() = 0;
    // The caller's window changed size.
    virtual void resize(WindowSize size) = 0;
    // The caller is gone: the program's line hangs up.
    virtual void hang_up() = 0;
};

// A pseudo-terminal with the normal line discipline (CR becomes a new line, echo, erase, the
// interrupt keys) but no suspend key, of the given window size.
std::unique_ptr<ProgramSide> open_pseudo_terminal(WindowSize size, std::string& error);
// A connected pair of stream sockets.
std::unique_ptr<ProgramSide> open_socket_side(std::string& error);
// The carrier's end of a connection the program made itself (an emulator's serial line
// connected to a port of ours); hanging up closes it.
std::unique_ptr<ProgramSide> adopt_socket_side(int connected_fd);

} // namespace trevanti::platform
