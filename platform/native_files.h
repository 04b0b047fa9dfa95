// Native paths and descriptors as the command processor uses them: what a path names, the
// working directory changed, the files a command's redirections open, and whole writes.
#pragma once

#include <string>
#include <string_view>

namespace trevanti::platform {

inline constexpr int STANDARD_INPUT = 0;
inline constexpr int STANDARD_OUTPUT = 1;
inline constexpr int STANDARD_ERROR = 2;

bool is_regular_file(const std::string& native);
bool is_directory(const std::string& native);
// A file this process may run.
bool is_executable(const std::string& native);
// Makes the directory the process's working directory; false when it cannot.
bool change_directory(const std::string& native);

// The descriptors a redirection opens, closed on exec and never a controlling terminal; -1
// with errno set when the file cannot be opened. A file written is created when missing,
// else emptied first unless appended to.
int open_null_device();
int open_to_read(const std::string& native);
int open_to_write(const std::string& native, bool append);
void close_descriptor(int fd);

// Writes all of text, through interruptions by signals; stops at the first failure.
void write_all(int fd, std::string_view text);

} // namespace trevanti::platform
