#include "platform/printer.h"

#include "platform/environment.h"
#include "platform/posix_file_system.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace trevanti::platform {

namespace {

bool write_byte(int fd, char c) {
    for (;;) {
        const ssize_t n = ::write(fd, &c, 1);
        if (n == 1) return true;
        if (n < 0 && errno == EINTR) continue;
        return false;
    }
}

// A device or a file, appended to.
class FilePrinter : public Printer {
  public:
    explicit FilePrinter(int fd) : fd_(fd) {}
    ~FilePrinter() override { finish(); }
    bool print(char c) override { return fd_ >= 0 && write_byte(fd_, c); }
    bool finish() override {
        if (fd_ < 0) return true;
        const int closed = ::close(fd_);
        fd_ = -1;
        return closed == 0;
    }

  private:
    int fd_;
};

// A command that reads what is printed on its standard input; it finishes when we close.
class PipePrinter : public Printer {
  public:
    explicit PipePrinter(FILE* pipe) : pipe_(pipe) {}
    ~PipePrinter() override { finish(); }
    // Unbuffered, so a command that has gone away refuses the very byte.
    bool print(char c) override { return pipe_ != nullptr && write_byte(::fileno(pipe_), c); }
    // Waits for the command; it failed unless it exited with 0.
    bool finish() override {
        if (pipe_ == nullptr) return true;
        const int status = ::pclose(pipe_);
        pipe_ = nullptr;
        return status == 0;
    }

  private:
    FILE* pipe_;
};

bool on_path(const Environment& env, const std::string& program) {
    const std::string path = env.get("PATH").value_or("");
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = path.find(':', start);
        std::string dir = path.substr(start, end == std::string::npos ? end : end - start);
        if (dir.empty()) dir = ".";
        dir += '/';
        dir += program;
        if (::access(dir.c_str(), X_OK) == 0) return true;
        if (end == std::string::npos) return false;
        start = end + 1;
    }
}

std::unique_ptr<Printer> open_printer(const std::string& target) {
    if (target.empty()) return nullptr;
    if (target.front() == '|') {
        // Its own output (lp's "request id is ...") would land on the screen or the caller's
        // connection; the command can still send it elsewhere itself.
        const std::string command = "exec >/dev/null; " + target.substr(1);
        FILE* pipe = ::popen(command.c_str(), "we");
        return pipe ? std::make_unique<PipePrinter>(pipe) : nullptr;
    }
    const int fd = open_creating(target, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    return fd >= 0 ? std::make_unique<FilePrinter>(fd) : nullptr;
}

} // namespace

bool SystemPrinters::close(int n) {
    const auto it = open_.find(n);
    if (it == open_.end()) return true;
    const bool finished = it->second->finish();
    open_.erase(it);
    return finished;
}

std::string SystemPrinters::target(int n) const {
    if (n < 1) return {};
    std::string named = env_.get("LPT" + std::to_string(n)).value_or("");
    if (!named.empty()) return named;
    return on_path(env_, "lp") ? "|lp" : "";
}

Printer* SystemPrinters::printer(int n) {
    if (auto it = open_.find(n); it != open_.end()) return it->second.get();
    std::unique_ptr<Printer> opened = open_printer(target(n));
    if (!opened) return nullptr;
    return open_.emplace(n, std::move(opened)).first->second.get();
}

} // namespace trevanti::platform
