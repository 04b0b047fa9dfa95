#include "platform/printer.h"

#include "platform/environment.h"
#include "platform/posix_file_system.h"
#include "platform/process.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/mman.h>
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

// The longest complaint of a print command that is kept: the reason, not a whole log.
constexpr std::size_t COMPLAINT_LIMIT = 200;

// A command that reads what is printed on its standard input; it finishes when we close.
// Its standard output is dropped (lp's "request id is ..." would land on the screen or the
// caller's connection) and its standard error kept, so its reason can be told in words.
class PipePrinter : public Printer {
  public:
    static std::unique_ptr<PipePrinter> start(const std::string& command) {
        int feed[2];
        if (::pipe2(feed, O_CLOEXEC) != 0) return nullptr;
        const int errors = ::memfd_create("print-command-errors", MFD_CLOEXEC);
        const int nowhere = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        ProgramStart start;
        start.path = "/bin/sh";
        start.argv = {"sh", "-c", command};
        start.stdin_fd = feed[0];
        start.stdout_fd = nowhere;
        start.stderr_fd = errors;
        const StartedProgram started =
            errors >= 0 && nowhere >= 0 ? start_program(start) : StartedProgram{};
        ::close(feed[0]);
        if (nowhere >= 0) ::close(nowhere);
        if (started.pid < 0) {
            ::close(feed[1]);
            if (errors >= 0) ::close(errors);
            return nullptr;
        }
        return std::unique_ptr<PipePrinter>(new PipePrinter(started.pid, feed[1], errors));
    }
    ~PipePrinter() override {
        finish();
        ::close(errors_);
    }
    PipePrinter(const PipePrinter&) = delete;
    PipePrinter& operator=(const PipePrinter&) = delete;

    // Unbuffered, so a command that has gone away refuses the very byte.
    bool print(char c) override { return feed_ >= 0 && write_byte(feed_, c); }
    // Waits for the command; it failed unless it exited with 0.
    bool finish() override {
        if (pid_ < 0) return status_ == 0;
        ::close(feed_);
        feed_ = -1;
        status_ = wait_program(pid_);
        pid_ = -1;
        read_complaint();
        return status_ == 0;
    }
    std::string complaint() const override { return complaint_; }

  private:
    PipePrinter(pid_t pid, int feed, int errors) : pid_(pid), feed_(feed), errors_(errors) {}

    // Its lines in one, without the blanks around them.
    void read_complaint() {
        char buf[COMPLAINT_LIMIT];
        const ssize_t n = ::pread(errors_, buf, sizeof buf, 0);
        std::string text;
        for (ssize_t i = 0; i < n; ++i) {
            const char c = buf[i];
            if (c == '\n' || c == '\r' || c == '\t') {
                if (!text.empty() && text.back() != ' ') text += ' ';
            } else if (static_cast<unsigned char>(c) >= ' ') {
                text += c;
            }
        }
        while (!text.empty() && text.back() == ' ') text.pop_back();
        complaint_ = text;
    }

    pid_t pid_;
    int feed_;
    int errors_;
    int status_ = 0;
    std::string complaint_;
};

bool on_path(const Environment& env, const std::string& program) {
    return !find_on_path(program, env.get("PATH").value_or("")).empty();
}

std::unique_ptr<Printer> open_printer(const std::string& target) {
    if (target.empty()) return nullptr;
    if (target.front() == '|') {
        return PipePrinter::start(target.substr(1));
    }
    const int fd = open_creating(target, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    return fd >= 0 ? std::make_unique<FilePrinter>(fd) : nullptr;
}

} // namespace

bool SystemPrinters::close(int n, std::string* said) {
    if (said) said->clear();
    const auto it = open_.find(n);
    if (it == open_.end()) return true;
    const bool finished = it->second->finish();
    if (said) *said = it->second->complaint();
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
