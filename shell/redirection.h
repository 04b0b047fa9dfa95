// The <, > and >> of a command: the files opened for it, closed when it is done.
#pragma once

#include "shell/batch.h"
#include "shell/context.h"

#include <vector>

namespace trevanti::shell {

// The descriptors a command reads and writes instead of the inherited ones; -1 for none.
struct Streams {
    int in = -1;
    int out = -1;
    Streams() = default;
    Streams(const Streams&) = delete;
    Streams& operator=(const Streams&) = delete;
    ~Streams();
};

// Opens the command's redirections (NUL is the null device, CON the terminal it has); false,
// with the reason told, when one cannot be opened.
bool open_streams(ShellContext& ctx, const std::vector<Redirection>& list, Streams& s);

} // namespace trevanti::shell
