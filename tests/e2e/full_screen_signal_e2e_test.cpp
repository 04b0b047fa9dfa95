// TRConfig and install ended from outside (kill, a closed session) on a real pseudo-terminal:
// the terminal comes back as it was, off the alternate screen, with one line saying why, and
// a file being saved at that moment is the new one, with no temporary left beside it.
#include "shared/record_builders.h"
#include "tests/e2e/terminal_session.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace trevanti {
namespace {

using testing::TempDir;
using testing::TerminalSession;

constexpr const char* ALT_SCREEN_ON = "\033[?1049h";
constexpr const char* ALT_SCREEN_OFF = "\033[?1049l";

std::string category(const std::string& name) {
    return RecordBytes(MakeCategoryRecord(name, "TR1", 10));
}

// The sanitizers' options of the test's run, with the preloaded library allowed first.
std::string asan_options() {
    const char* own = std::getenv("ASAN_OPTIONS");
    return std::string(own != nullptr ? own : "") + ":verify_asan_link_order=0";
}

// A full-screen program on a pseudo-terminal whose settings are read before and after it.
struct FullScreenRun {
    TempDir dir;
    std::unique_ptr<TerminalSession> session;
    int line = -1; // the test's own descriptor of the terminal's side of the line
    termios before{};

    ~FullScreenRun() {
        if (line >= 0) ::close(line);
    }

    void start(const std::string& program, std::map<std::string, std::string> env = {}) {
        TerminalSession::Options o;
        o.cwd = dir.path();
        o.keep_line = true;
        o.alternate_screen = true;
        o.env = std::move(env);
        o.env["DOSDRIVES"] = "C=" + dir.path();
        o.env["TERM"] = "xterm";
        o.env["LC_ALL"] = "C.UTF-8";
        // A first program that leaves the line alone, so its settings can be read with
        // nothing else on it.
        o.argv = {"/bin/true"};
        session = std::make_unique<TerminalSession>(o);
        ASSERT_EQ(session->wait_exit(), 0);
        line = ::open(session->slave_name().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        ASSERT_GE(line, 0);
        ASSERT_EQ(::tcgetattr(line, &before), 0);
        ASSERT_TRUE(before.c_lflag & ICANON);
        ASSERT_TRUE(before.c_lflag & ECHO);
        o.argv = {program};
        session->start(o);
    }

    void at(std::string_view text, std::string_view keys) {
        ASSERT_TRUE(session->wait_for(text)) << "waiting for " << text << "\n"
                                             << session->screen_text();
        session->type(keys);
    }

    // After the program has ended: the line's modes as before it, the normal screen in view.
    void expect_terminal_given_back() {
        termios after{};
        ASSERT_EQ(::tcgetattr(line, &after), 0);
        EXPECT_EQ(after.c_lflag & (ICANON | ECHO | ISIG), before.c_lflag & (ICANON | ECHO | ISIG));
        EXPECT_EQ(after.c_lflag, before.c_lflag);
        EXPECT_EQ(after.c_iflag, before.c_iflag);
        EXPECT_EQ(after.c_oflag, before.c_oflag);
        const std::string& raw = session->raw();
        ASSERT_NE(raw.rfind(ALT_SCREEN_ON), std::string::npos) << "drew on the alternate screen";
        EXPECT_GT(raw.rfind(ALT_SCREEN_OFF), raw.rfind(ALT_SCREEN_ON));
    }

    std::vector<std::string> temporaries() const {
        std::vector<std::string> found;
        for (const auto& e : std::filesystem::recursive_directory_iterator(dir.path()))
            if (e.path().filename().string().find(".trtmp") != std::string::npos)
                found.push_back(e.path().string());
        return found;
    }
};

struct SignalCase {
    const char* name;
    const char* program;
    int signal;
    const char* ready; // the screen text that shows the program waiting for a key
    const char* gone;  // a text of the program's screen that must not stay in view
    const char* line;  // the line it ends with on standard error
};

void PrintTo(const SignalCase& c, std::ostream* os) {
    *os << c.name;
}

class EndSignal : public ::testing::TestWithParam<SignalCase> {};

TEST_P(EndSignal, GivesTheTerminalBackAndEndsWithItsLine) {
    const SignalCase& c = GetParam();
    FullScreenRun run;
    run.start(c.program);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(run.session->wait_for(c.ready)) << run.session->screen_text();
    ASSERT_EQ(::kill(run.session->pid(), c.signal), 0);
    EXPECT_EQ(run.session->wait_exit(), 128 + c.signal);
    run.expect_terminal_given_back();
    EXPECT_TRUE(run.session->wait_for(c.line)) << run.session->screen_text();
    EXPECT_EQ(run.session->screen_text().find(c.gone), std::string::npos)
        << run.session->screen_text();
    EXPECT_TRUE(run.temporaries().empty());
    EXPECT_FALSE(run.dir.exists("TR1.CNF"));
}

// Ctrl-C and Ctrl-\ are keys on the raw keyboard, so SIGINT and SIGQUIT come only from kill.
INSTANTIATE_TEST_SUITE_P(
    FullScreenPrograms, EndSignal,
    ::testing::Values(
        SignalCase{"TrconfigTerm", TRCONFIG_BIN, SIGTERM, "Quit to DOS", "Quit to DOS",
                   "TRConfig ended by SIGTERM. The files are as last saved."},
        SignalCase{"TrconfigHup", TRCONFIG_BIN, SIGHUP, "Quit to DOS", "Quit to DOS",
                   "TRConfig ended by SIGHUP. The files are as last saved."},
        SignalCase{"TrconfigInt", TRCONFIG_BIN, SIGINT, "Quit to DOS", "Quit to DOS",
                   "TRConfig ended by SIGINT. The files are as last saved."},
        SignalCase{"TrconfigQuit", TRCONFIG_BIN, SIGQUIT, "Quit to DOS", "Quit to DOS",
                   "TRConfig ended by SIGQUIT. The files are as last saved."},
        SignalCase{"InstallTerm", INSTALL_BIN, SIGTERM, "Enter your BBS name: ",
                   "Installation Utility", "install ended by SIGTERM. Nothing was written."},
        SignalCase{"InstallHup", INSTALL_BIN, SIGHUP, "Enter your BBS name: ",
                   "Installation Utility", "install ended by SIGHUP. Nothing was written."}),
    [](const ::testing::TestParamInfo<SignalCase>& info) { return info.param.name; });

// A signal in the middle of the sort's save: the sort's file is written whole and renamed
// into place first, then the editor ends, leaving no temporary.
TEST(EndSignalDuringSave, TheFileBeingSavedIsTheNewOneAndNoTemporaryStays) {
    FullScreenRun run;
    run.dir.write("CATEGORY.DAT", category("Beta") + category("Alpha"));
    run.start(TRCONFIG_BIN, {{"LD_PRELOAD", FAULT_SHIM},
                             {"ASAN_OPTIONS", asan_options()},
                             {"TRFAULT_SCOPE", run.dir.path() + "/"},
                             {"TRFAULT_OP", "write"},
                             {"TRFAULT_PATH", ".CATEGORY.DAT.trtmp"},
                             {"TRFAULT_ACTION", "sigterm"}});
    if (HasFatalFailure()) return;
    run.at("Quit to DOS", "4");
    run.at("Total Categories: 2", "s\r");
    EXPECT_EQ(run.session->wait_exit(), 128 + SIGTERM);
    run.expect_terminal_given_back();
    EXPECT_TRUE(run.session->wait_for("TRConfig ended by SIGTERM. The files are as last saved."))
        << run.session->screen_text();
    EXPECT_EQ(run.dir.read("CATEGORY.DAT"), category("Alpha") + category("Beta"));
    EXPECT_TRUE(run.temporaries().empty());
}

// install's questions for a board of two nodes, and node 1's (in C:\PCB).
void answer_for_two_nodes_and_the_first(FullScreenRun& run) {
    run.at("Enter your BBS name: ", "Test BBS\r");
    run.at("Path of your Trevanti directory: ", "\r");
    run.at("How many BBS nodes are you running? 1", "2\r");
    run.at("Would you like to enable the Goodbye option from Trevanti? Y", "\r");
    run.at("Would you like to enable internal command stacking? Y", "\r");
    run.at("Continue (Y/N)? N", "y");
    run.at("PCBoard Directory for Node 1: ", "C:\\PCB\r");
    run.at("PCBoard Batch File for Node 1: BOARD", "\r");
}

// install on a pseudo-terminal with two nodes, stopped at node 2's first question, once by
// Esc and once by SIGHUP: node 1's files stay, and the line after the screen says so.
struct StopCase {
    const char* name;
    int signal; // 0: Esc
    int status;
    const char* line;
};

void PrintTo(const StopCase& c, std::ostream* os) {
    *os << c.name;
}

class InstallStopped : public ::testing::TestWithParam<StopCase> {};

TEST_P(InstallStopped, AtTheSecondNodeSaysTheFirstWasSetUp) {
    const StopCase& c = GetParam();
    FullScreenRun run;
    run.dir.write("PCB/PCBOARD.SYS", "");
    run.start(INSTALL_BIN);
    if (HasFatalFailure()) return;
    answer_for_two_nodes_and_the_first(run);
    ASSERT_TRUE(run.session->wait_for("PCBoard Directory for Node 2: "))
        << run.session->screen_text();
    if (c.signal == 0)
        run.session->type("\033");
    else
        ASSERT_EQ(::kill(run.session->pid(), c.signal), 0);
    EXPECT_EQ(run.session->wait_exit(), c.status);
    run.expect_terminal_given_back();
    EXPECT_TRUE(run.session->wait_for(c.line)) << run.session->screen_text();
    EXPECT_TRUE(run.dir.exists("TR1.CNF"));
    EXPECT_TRUE(run.dir.exists("PCB/TREVNTI"));
    EXPECT_FALSE(run.dir.exists("TR2.CNF"));
    EXPECT_TRUE(run.temporaries().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Install, InstallStopped,
    ::testing::Values(StopCase{"Esc", 0, 0, "Node 1 of 2 was set up."},
                      StopCase{"Hup", SIGHUP, 128 + SIGHUP,
                               "install ended by SIGHUP. Node 1 of 2 was set up."}),
    [](const ::testing::TestParamInfo<StopCase>& info) { return info.param.name; });

// install signalled in the middle of each node's save, the last one's included: the node's
// files are written whole first, then install ends with the signal's status and says how far
// it came, never with the success screen.
struct SaveSignalCase {
    const char* name;
    const char* file; // the temporary being written when the signal comes
    int signal;
    const char* line;
    bool second_node_written;
};

void PrintTo(const SaveSignalCase& c, std::ostream* os) {
    *os << c.name;
}

class InstallSignalledDuringSave : public ::testing::TestWithParam<SaveSignalCase> {};

TEST_P(InstallSignalledDuringSave, EndsOnceTheSaveIsDone) {
    const SaveSignalCase& c = GetParam();
    FullScreenRun run;
    run.dir.write("PCB/PCBOARD.SYS", "");
    run.dir.write("PCB2/PCBOARD.SYS", "");
    run.start(INSTALL_BIN, {{"LD_PRELOAD", FAULT_SHIM},
                            {"ASAN_OPTIONS", asan_options()},
                            {"TRFAULT_SCOPE", run.dir.path() + "/"},
                            {"TRFAULT_OP", "write"},
                            {"TRFAULT_PATH", c.file},
                            {"TRFAULT_ACTION", c.signal == SIGTERM ? "sigterm" : "sighup"}});
    if (HasFatalFailure()) return;
    answer_for_two_nodes_and_the_first(run);
    if (c.second_node_written) {
        run.at("PCBoard Directory for Node 2: ", "C:\\PCB2\r");
        run.at("PCBoard Batch File for Node 2: BOARD2", "\r");
    }
    EXPECT_EQ(run.session->wait_exit(), 128 + c.signal);
    run.expect_terminal_given_back();
    EXPECT_TRUE(run.session->wait_for(c.line)) << run.session->screen_text();
    EXPECT_EQ(run.session->screen_text().find("Files Created!"), std::string::npos)
        << run.session->screen_text();
    EXPECT_TRUE(run.dir.exists("TR1.CNF"));
    EXPECT_TRUE(run.dir.exists("PCB/TREVNTI"));
    EXPECT_EQ(run.dir.exists("TR2.CNF"), c.second_node_written);
    EXPECT_EQ(run.dir.exists("PCB2/TREVNTI"), c.second_node_written);
    EXPECT_TRUE(run.temporaries().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Install, InstallSignalledDuringSave,
    ::testing::Values(SaveSignalCase{"FirstNodeTerm", ".TR1.CNF.trtmp", SIGTERM,
                                     "install ended by SIGTERM. Node 1 of 2 was set up.", false},
                      SaveSignalCase{"FirstNodeBatchHup", "PCB/.TREVNTI.trtmp", SIGHUP,
                                     "install ended by SIGHUP. Node 1 of 2 was set up.", false},
                      SaveSignalCase{"LastNodeTerm", ".TR2.CNF.trtmp", SIGTERM,
                                     "install ended by SIGTERM. Nodes 1 to 2 of 2 were set up.",
                                     true},
                      SaveSignalCase{"LastNodeBatchHup", "PCB2/.TREVNTI.trtmp", SIGHUP,
                                     "install ended by SIGHUP. Nodes 1 to 2 of 2 were set up.",
                                     true}),
    [](const ::testing::TestParamInfo<SaveSignalCase>& info) { return info.param.name; });

// The line itself going away (the ssh session closed) with SIGHUP ignored, as under nohup:
// the program sees the terminal gone and ends instead of waiting on it for ever.
TEST(LineGone, WithHangupsIgnoredTheProgramStillEnds) {
    const std::pair<const char*, const char*> programs[] = {{TRCONFIG_BIN, "Quit to DOS"},
                                                            {INSTALL_BIN, "Enter your BBS name: "}};
    for (const auto& [program, ready] : programs) {
        TempDir dir;
        TerminalSession::Options o;
        o.cwd = dir.path();
        o.env = {{"DOSDRIVES", "C=" + dir.path()}, {"TERM", "xterm"}, {"LC_ALL", "C.UTF-8"}};
        o.argv = {"/bin/sh", "-c", std::string("trap '' HUP; exec ") + program};
        TerminalSession s(o);
        ASSERT_TRUE(s.wait_for(ready)) << s.screen_text();
        s.hang_up();
        EXPECT_EQ(s.wait_exit(), 128 + SIGHUP) << program;
        EXPECT_FALSE(dir.exists("TR1.CNF"));
    }
}

// Esc before the confirmation: the screen goes, and the line left in view says why nothing
// changed.
TEST(InstallLeft, EscBeforeTheConfirmationSaysNothingWasWritten) {
    FullScreenRun run;
    run.start(INSTALL_BIN);
    if (HasFatalFailure()) return;
    run.at("Enter your BBS name: ", "x\r");
    run.at("Path of your Trevanti directory: ", "\033");
    EXPECT_EQ(run.session->wait_exit(), 0);
    run.expect_terminal_given_back();
    EXPECT_TRUE(run.session->wait_for("Nothing was written.")) << run.session->screen_text();
    EXPECT_EQ(run.session->screen_text().find("Installation Utility"), std::string::npos);
    EXPECT_FALSE(run.dir.exists("TR1.CNF"));
}

} // namespace
} // namespace trevanti
