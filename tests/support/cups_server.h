// A CUPS scheduler of the test's own: private configuration, spool and socket in a scratch
// directory, one cups-pdf queue whose PDF files land there too. Nothing of the machine's
// own printing is used or changed, except the queue's cups-pdf settings file, which the
// cups-pdf backend only looks for in /etc/cups; it is removed again with the server.
#pragma once

#include "tests/support/temp_dir.h"

#include <string>
#include <sys/types.h>

namespace trevanti::testing {

class CupsServer {
  public:
    // Starts cupsd and adds the queue; on failure why() says what is missing.
    CupsServer();
    ~CupsServer();
    CupsServer(const CupsServer&) = delete;
    CupsServer& operator=(const CupsServer&) = delete;

    bool running() const { return why_.empty(); }
    const std::string& why() const { return why_; }
    // The value for CUPS_SERVER (the scheduler's socket) and the queue's name.
    const std::string& socket() const { return socket_; }
    const std::string& queue() const { return queue_; }

    // Waits up to the deadline for a PDF of the queue whose text (pdftotext -layout)
    // contains last_line, and returns that text; empty when none came.
    std::string wait_for_pdf_text(const std::string& last_line, int seconds = 90) const;

  private:
    bool start();
    std::string log_tail() const;

    TempDir dir_;
    std::string root_, socket_, queue_, pdf_conf_, why_;
    pid_t pid_ = -1;
};

} // namespace trevanti::testing
