// Work for many processes at once, as the nodes of one board would run it.
#pragma once

#include <functional>
#include <string>

namespace trevanti::testing {

// Runs child(index) for index 0 to n-1, each in a process of its own forked from this one,
// and waits for them all; true when every one of them started and exited with 0. A child
// gets a copy of the caller's memory, and it ends with child's result without running the
// rest of the test program.
bool run_in_processes(int n, const std::function<int(int index)>& child);

// True once some process waits for a lock on the file (a line of /proc/locks with "->").
bool lock_awaited(const std::string& path);

} // namespace trevanti::testing
