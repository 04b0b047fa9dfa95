/*
 * Brings up a private cupsd with one cups-pdf queue and reads back the text of what is printed on
 * it. The constructor sets the paths and the queue name, then start() checks the needed programs,
 * writes the configuration, forks cupsd, polls until it answers and adds the queue. A step that
 * makes start() fail leaves its reason in why_, which is what running() tests, and the constructor
 * then undoes what was begun. After a good start, wait_for_pdf_text() polls the output directory
 * for the printed page.
 */
#include "tests/support/cups_server.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace trevanti::testing {

namespace {

constexpr const char* CUPSD = "/usr/sbin/cupsd";
constexpr const char* CUPS_PDF_BACKEND = "/usr/lib/cups/backend/cups-pdf";
constexpr const char* CUPS_PDF_PPD = "/usr/share/ppd/cups-pdf/CUPS-PDF_noopt.ppd";

void write_file(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

std::string command_output(const std::string& command) {
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return out;
    char buf[4096];
    std::size_t n = 0;
    while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
    ::pclose(pipe);
    return out;
}

// Asks the shell, so the lookup uses the same PATH as the commands run later through system() and
// popen().
bool on_path(const std::string& program) {
    return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
}

} // namespace

CupsServer::CupsServer() {
    root_ = dir_.path();
    socket_ = root_ + "/cups.sock";
    // The process id keeps the queue name, and with it the settings file in /etc/cups, apart
    // between test processes running at once: process 4242 gets trevanti-test-4242.
    queue_ = "trevanti-test-" + std::to_string(::getpid());
    if (!start()) {
        // start() can fail before the fork or with cupsd already running, as when lpadmin fails.
        // The test for a positive pid matters, because kill(-1) would signal every process it may
        // reach.
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
            // The destructor still runs after a failed start and must not signal or wait for this
            // process again.
            pid_ = -1;
        }
        if (!pdf_conf_.empty()) std::remove(pdf_conf_.c_str());
        pdf_conf_.clear();
    }
}

CupsServer::~CupsServer() {
    // Waiting here means cupsd has ended before dir_ is destroyed, which happens after this body.
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
    if (!pdf_conf_.empty()) std::remove(pdf_conf_.c_str());
}

bool CupsServer::start() {
    if (::access(CUPSD, X_OK) != 0) {
        why_ = std::string(CUPSD) + " is not installed (scripts/deps.sh installs cups)";
        return false;
    }
    if (::geteuid() != 0) {
        why_ = "cupsd runs the cups-pdf backend only for root, and this test is not root";
        return false;
    }
    for (const char* need : {CUPS_PDF_BACKEND, CUPS_PDF_PPD})
        if (::access(need, R_OK) != 0) {
            why_ = std::string(need) + " is missing (printer-driver-cups-pdf)";
            return false;
        }
    for (const char* program : {"lpadmin", "lp", "lpstat", "pdftotext"})
        if (!on_path(program)) {
            why_ = std::string(program) + " is not on PATH (cups-client, poppler-utils)";
            return false;
        }

    // The filters run as the scheduler's user lp and must reach the queue's PPD.
    ::chmod(root_.c_str(), 0755);
    for (const char* sub : {"spool", "cache", "state", "log", "pdf", "pdfspool"})
        fs::create_directories(root_ + "/" + sub);
    // Made apart from the others because it gets mode 01777, so that processes of any user can
    // create files in it.
    fs::create_directories(root_ + "/tmp");
    ::chmod((root_ + "/tmp").c_str(), 01777);
    // The only Listen line names a socket path, so this scheduler opens no network port.
    write_file(root_ + "/cupsd.conf", "Listen " + socket_ +
                                          "\nLogLevel info\nBrowsing Off\nWebInterface No\n"
                                          "DefaultAuthType None\n"
                                          "<Location />\n  Order allow,deny\n  Allow all\n"
                                          "</Location>\n");
    write_file(root_ + "/cups-files.conf",
               "ServerRoot " + root_ + "\nRequestRoot " + root_ + "/spool\nTempDir " + root_ +
                   "/tmp\nStateDir " + root_ + "/state\nCacheDir " + root_ + "/cache\nErrorLog " +
                   root_ + "/log/error_log\nAccessLog " + root_ + "/log/access_log\nPageLog " +
                   root_ + "/log/page_log\nPrintcap " + root_ +
                   "/printcap\nServerBin /usr/lib/cups\nDataDir /usr/share/cups\n");
    // cups-pdf reads the settings of queue Q from /etc/cups/cups-pdf-Q.conf, where Q is the
    // name after "cups-pdf:/" in the device URI.
    pdf_conf_ = "/etc/cups/cups-pdf-" + queue_ + ".conf";
    // Out and AnonDirName name the same directory, so PDFs of known and of anonymous users both
    // land where wait_for_pdf_text() looks.
    write_file(pdf_conf_, "Out " + root_ + "/pdf\nAnonDirName " + root_ + "/pdf\nSpool " + root_ +
                              "/pdfspool\nLog " + root_ + "/log\nGrp root\n");
    // write_file() returns nothing, so the file's presence shows whether it could be created.
    // Clearing pdf_conf_ leaves the cleanup nothing to remove.
    if (!fs::exists(pdf_conf_)) {
        why_ = "cannot write " + pdf_conf_;
        pdf_conf_.clear();
        return false;
    }

    // The -f option keeps cupsd in the foreground, so pid_ stays the scheduler itself and both the
    // check for an early end and the later SIGTERM reach it.
    pid_ = ::fork();
    if (pid_ == 0) {
        std::freopen("/dev/null", "r", stdin);
        // Catches what cupsd prints outside its error log; log_tail() reads both files.
        std::freopen((root_ + "/log/cupsd.out").c_str(), "w", stdout);
        ::dup2(::fileno(stdout), 2);
        ::execl(CUPSD, "cupsd", "-f", "-c", (root_ + "/cupsd.conf").c_str(), "-s",
                (root_ + "/cups-files.conf").c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    if (pid_ < 0) {
        why_ = "fork failed";
        return false;
    }
    // Put before a command, this sets the variable for that command alone and points it at the
    // private scheduler instead of the machine's own.
    const std::string server = "CUPS_SERVER='" + socket_ + "' ";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;) {
        int status = 0;
        // With WNOHANG the call gives 0 while cupsd runs and its pid once it has ended, including
        // the 127 of a failed execl. The child is then reaped, so pid_ is reset before the cleanup
        // could signal a number that may be reused.
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            why_ = "cupsd ended at its start: " + log_tail();
            return false;
        }
        // The socket file alone does not prove that the scheduler answers, so lpstat has to
        // succeed too.
        if (fs::exists(socket_) && std::system((server + "lpstat -r >/dev/null 2>&1").c_str()) == 0)
            break;
        if (std::chrono::steady_clock::now() > deadline) {
            why_ = "cupsd did not answer on " + socket_ + " within 30 s: " + log_tail();
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // Poppler's cairo renderer keeps the text of the page, so pdftotext can read it back.
    const std::string add = server + "lpadmin -p " + queue_ + " -E -v cups-pdf:/" + queue_ +
                            " -P " + CUPS_PDF_PPD +
                            " -o pdftops-renderer-default=pdftocairo >/dev/null 2>&1";
    if (std::system(add.c_str()) != 0) {
        why_ = "lpadmin could not add the queue: " + log_tail();
        return false;
    }
    return true;
}

std::string CupsServer::log_tail() const {
    // tail's complaints are dropped, so a log that does not exist yet is simply left out.
    std::string text = command_output("tail -n 5 '" + root_ + "/log/error_log' '" + root_ +
                                      "/log/cupsd.out' 2>/dev/null");
    return text.empty() ? "(no log)" : text;
}

// Looking for last_line also covers a PDF still being written: its text lacks that line or cannot
// be extracted, and the next round tries again. With seconds at 0 the directory is not looked at.
std::string CupsServer::wait_for_pdf_text(const std::string& last_line, int seconds) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        std::error_code ec;
        // The error code turns a directory that cannot be opened into an empty round instead of an
        // exception.
        for (const auto& entry : fs::directory_iterator(root_ + "/pdf", ec)) {
            if (entry.path().extension() != ".pdf") continue;
            std::string text =
                command_output("pdftotext -layout '" + entry.path().string() + "' - 2>/dev/null");
            if (text.find(last_line) != std::string::npos) return text;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return {};
}

} // namespace trevanti::testing
