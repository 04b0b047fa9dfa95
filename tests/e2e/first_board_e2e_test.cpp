// docs/first-board.md, run as a sysop follows it: every command block of the guide, taken
// from the guide itself, on a product installed into a scratch prefix, as an unprivileged
// board user. The files it shows are written where it says, TRConfig and install get the
// answers of its tables, the test plays the board of route (a), and Debian's telnet client
// calls the nodes of route (b) through the guide's socat and systemd listeners. Only the
// systemctl lines are not run.
#include "tests/e2e/terminal_session.h"
#include "tests/support/drop_fixtures.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace trevanti {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::TerminalSession;

// ---- The guide, read into its steps ---------------------------------------------------

struct Step {
    enum class Kind { Heading, Command, File, Table } kind;
    std::string name; // the heading, the file's path below $BBS, the table's program
    std::string text; // the command block or the file's content
    std::vector<std::pair<std::string, std::string>> rows; // a table's rows
};

std::vector<Step> guide_steps() {
    std::ifstream in(std::string(SOURCE_DIR) + "/docs/first-board.md");
    std::vector<Step> steps;
    std::string line, marker_kind, marker_name;
    const std::regex marker(R"(^<!-- (file|form|answers): (\S+) -->$)");
    const std::regex row(R"(^\| ([^|]+?) \| `([^`]*)` \|$)");
    while (std::getline(in, line)) {
        std::smatch m;
        if (std::regex_match(line, m, marker)) {
            marker_kind = m[1];
            marker_name = m[2];
        } else if (line.starts_with("```")) {
            const std::string language = line.substr(3);
            std::string block;
            while (std::getline(in, line) && !line.starts_with("```")) block += line + "\n";
            if (marker_kind == "file") {
                steps.push_back({Step::Kind::File, marker_name, block, {}});
            } else {
                EXPECT_EQ(language, "sh") << "a block that is neither a command nor a file:\n"
                                          << block;
                steps.push_back({Step::Kind::Command, "", block, {}});
            }
            marker_kind.clear();
        } else if (!marker_kind.empty() && marker_kind != "file" && line.starts_with("|")) {
            if (steps.empty() || steps.back().kind != Step::Kind::Table ||
                steps.back().name != marker_name)
                steps.push_back({Step::Kind::Table, marker_name, "", {}});
            if (std::regex_match(line, m, row)) steps.back().rows.emplace_back(m[1], m[2]);
        } else if (line.starts_with("#")) {
            steps.push_back({Step::Kind::Heading, line.substr(line.find(' ') + 1), "", {}});
            marker_kind.clear();
        } else if (!line.empty() && !line.starts_with("|")) {
            marker_kind.clear(); // a marker stands right before its block or table
        }
    }
    return steps;
}

// The steps from the heading that starts with from up to the next one of the same level
// (or the one named until).
std::vector<Step> section(const std::vector<Step>& all, const std::string& from,
                          const std::string& until) {
    std::vector<Step> out;
    bool inside = false;
    for (const Step& s : all) {
        if (s.kind == Step::Kind::Heading && s.name.starts_with(from)) inside = true;
        if (s.kind == Step::Kind::Heading && !until.empty() && s.name.starts_with(until))
            inside = false;
        if (inside) out.push_back(s);
    }
    EXPECT_FALSE(out.empty()) << from;
    return out;
}

bool is_systemctl(const std::string& line) {
    return line.starts_with("sudo systemctl ") || line.starts_with("systemctl ");
}

// ---- The board's machine --------------------------------------------------------------

int free_port() {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    const bool bound = ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
                       ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) == 0;
    ::close(s);
    return bound ? ntohs(a.sin_port) : 0;
}

// True once something listens on the port (IPv4 or IPv6), looked up without connecting: a
// connection would take a node.
bool listening(const std::string& port) {
    char hex[8];
    std::snprintf(hex, sizeof hex, ":%04X", std::stoi(port));
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        std::ifstream in(table);
        for (std::string line; std::getline(in, line);) {
            std::istringstream fields(line);
            std::string slot, local, remote, state;
            fields >> slot >> local >> remote >> state;
            if (local.ends_with(hex) && state == "0A") return true;
        }
    }
    return false;
}

bool wait_listening(const std::string& port) {
    for (int i = 0; i < 200; ++i) {
        if (listening(port)) return true;
        ::usleep(50 * 1000);
    }
    return false;
}

class FirstBoard : public ::testing::Test {
  protected:
    FirstBoard() : steps(guide_steps()) {
        product = root.path() + "/opt/trevanti";
        bbs = root.path() + "/srv/bbs";
        port = std::to_string(free_port());
        const std::string install = std::string(CMAKE_COMMAND) + " --install '" + BUILD_DIR +
                                    "' --prefix '" + product + "' >/dev/null 2>&1";
        if (std::system(install.c_str()) != 0) ADD_FAILURE() << "the product did not install";
        fs::create_directories(root.path() + "/home");
        fs::create_directories(bbs);
        give_to_board_user();
        // The guide's first block says where the product and the board are and which port
        // callers use: the only lines the test gives values of its own.
        const Step& first = first_command();
        std::istringstream lines(first.text);
        std::string line;
        for (const char* name : {"TREVANTI", "BBS", "PORT"}) {
            std::getline(lines, line);
            EXPECT_TRUE(line.starts_with(std::string("export ") + name + "=")) << line;
        }
        prelude = "export TREVANTI='" + product + "' BBS='" + bbs + "' PORT=" + port + "\n";
        for (const Step& s : steps)
            if (s.kind == Step::Kind::Table && s.name == "TRConfig") form = s;
    }
    ~FirstBoard() override {
        for (pid_t group : listeners) {
            ::kill(-group, SIGTERM);
            ::waitpid(group, nullptr, 0);
        }
    }

    const Step& first_command() const {
        return *std::find_if(steps.begin(), steps.end(),
                             [](const Step& s) { return s.kind == Step::Kind::Command; });
    }
    void give_to_board_user() {
        if (::geteuid() != 0) return;
        const std::string chown = "chown -R 65534:65534 '" + root.path() + "'";
        if (std::system(chown.c_str()) != 0) ADD_FAILURE() << chown;
    }
    // sh running a command block after the prelude, as the board user.
    std::vector<std::string> shell(const std::string& block) const {
        std::vector<std::string> argv;
        if (::geteuid() == 0)
            argv = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"};
        argv.insert(argv.end(), {"/bin/sh", "-ec", prelude + block});
        return argv;
    }
    std::map<std::string, std::string> environment() const {
        return {{"HOME", root.path() + "/home"},
                {"PATH", "/usr/local/bin:/usr/bin:/bin"},
                {"TERM", "xterm"},
                {"LC_ALL", "C.UTF-8"},
                {"DOSDRIVES", ""},
                {"TREVNTI", ""},
                {"TRSHELL_ENV", ""},
                {"XDG_RUNTIME_DIR", ""},
                {"TMPDIR", root.path()}};
    }
    TerminalSession::Options options(const std::string& block) const {
        TerminalSession::Options o;
        o.argv = shell(block);
        o.cwd = root.path() + "/home";
        o.env = environment();
        return o;
    }
    // A command block that ends by itself.
    void run(const std::string& block) {
        TerminalSession s(options(block));
        EXPECT_EQ(s.wait_exit(60000), 0) << block << "\n" << s.screen_text();
    }
    // A block that leaves a listener running: its whole process group goes at the end.
    void run_in_background(const std::string& block) {
        const std::vector<std::string> argv = shell(block);
        std::vector<std::string> env_text;
        for (char** e = environ; *e; ++e) env_text.emplace_back(*e);
        for (const auto& [k, v] : environment()) {
            std::string entry = k;
            entry += '=';
            entry += v;
            env_text.push_back(entry);
        }
        std::vector<char*> args, envp;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        for (std::string& e : env_text) envp.push_back(e.data());
        envp.push_back(nullptr);
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::setpgid(0, 0);
            if (::chdir(bbs.c_str()) != 0) _exit(126);
            // The listener's own chatter stays out of the test's output.
            const int log = ::open((root.path() + "/listener.log").c_str(),
                                   O_WRONLY | O_CREAT | O_APPEND, 0644);
            if (log >= 0) ::dup2(log, 2);
            ::execve(args[0], args.data(), envp.data());
            _exit(127);
        }
        ::setpgid(pid, pid);
        listeners.push_back(pid);
    }
    void write_file(const Step& file, const std::map<std::string, std::string>& replaced = {}) {
        std::string text = file.text;
        for (const auto& [from, to] : replaced)
            for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos;
                 at += to.size())
                text.replace(at, from.size(), to);
        const std::string path = bbs + "/" + file.name;
        fs::create_directories(fs::path(path).parent_path());
        testing::write_native_file(path, text);
        give_to_board_user();
    }

    // TRConfig's Add Door Data with the guide's form: every field in the form's order.
    void add_door(TerminalSession& s, const Step& form) {
        static const std::array<const char*, 16> FIELDS = {"Door Name",
                                                           "Door Description",
                                                           "Lock Port?",
                                                           "Use Watchdog?",
                                                           "Security",
                                                           "Cmd Line 1",
                                                           "Cmd Line 2",
                                                           "Cmd Line 3",
                                                           "Cmd Line 4",
                                                           "Cmd Line 5",
                                                           "Cmd Line 6",
                                                           "Cmd Line 7",
                                                           "Cmd Line 8",
                                                           "Data File to Create",
                                                           "Path to Create Door Data File",
                                                           "Deleted?"};
        for (const auto& [field, value] : form.rows)
            EXPECT_NE(std::find(FIELDS.begin(), FIELDS.end(), field), FIELDS.end()) << field;
        ASSERT_TRUE(s.wait_for("Add Door Data")) << s.screen_text();
        s.type("5");
        ASSERT_TRUE(s.wait_for("Select category for new door:")) << s.screen_text();
        s.type("\r"); // Games, the first
        ASSERT_TRUE(s.wait_for("Add/Edit Door Data")) << s.screen_text();
        for (const char* field : FIELDS) {
            for (const auto& [name, value] : form.rows)
                if (name == field) s.type(value);
            s.type(std::string_view(field) == "Deleted?" ? "\033[21~" : "\t"); // F10 at the end
        }
        ASSERT_TRUE(s.wait_for("Would you like to add another door to Games?")) << s.screen_text();
        s.type("n");
        ASSERT_TRUE(s.wait_for("Quit to DOS")) << s.screen_text();
        s.type("9");
        EXPECT_EQ(s.wait_exit(), 0);
    }
    // install with the guide's answers, each when its question shows.
    void answer_install(TerminalSession& s, const Step& answers) {
        for (const auto& [question, answer] : answers.rows) {
            ASSERT_TRUE(s.wait_for(question)) << question << "\n" << s.screen_text();
            s.pump(100);
            // A question offers its default with the cursor after it: Backspace clears it.
            s.type(question.ends_with("(Y/N)?") ? answer : std::string(60, '\x7f') + answer + "\r");
        }
        ASSERT_TRUE(s.wait_for("Configuration Files and Batch Files Created!")) << s.screen_text();
        EXPECT_EQ(s.wait_exit(), 0);
    }
    // A command block without its systemctl lines, which only root on a real machine runs.
    static std::string without_systemctl(const std::string& text) {
        std::string block;
        std::istringstream lines(text);
        for (std::string line; std::getline(lines, line);)
            if (!is_systemctl(line)) block += line + "\n";
        return block;
    }
    // Blocks the tests run themselves: the board's door line and the listeners.
    static bool left_to_the_test(const std::string& text) {
        return text.find("$DROPFILE") != std::string::npos ||
               text.find("socat ") != std::string::npos ||
               text.find("systemd-socket-activate ") != std::string::npos;
    }
    // The guide fills TRConfig's form once; a later TRConfig block takes the same steps, the
    // door's script first.
    void add_door_again(TerminalSession& session) {
        ASSERT_FALSE(form.rows.empty()) << "no form for TRConfig";
        for (const Step& d : section(steps, "2. A door of your own", "3. ")) {
            if (door_written) break;
            if (d.kind == Step::Kind::File) write_file(d);
            if (d.kind == Step::Kind::Command && d.text.find("chmod") != std::string::npos)
                run(d.text);
        }
        door_written = true;
        add_door(session, form);
    }
    // Runs the steps of a part of the guide, but for the blocks left to the test.
    void follow(const std::vector<Step>& part) {
        for (std::size_t i = 0; i < part.size() && !HasFatalFailure(); ++i) {
            const Step& s = part[i];
            if (s.kind == Step::Kind::File) write_file(s);
            door_written =
                door_written || (s.kind == Step::Kind::File && s.name == "DOORS/HELLO.SH");
            if (s.kind != Step::Kind::Command || left_to_the_test(s.text)) continue;
            const std::string block = without_systemctl(s.text);
            const bool trconfig = block.find("/TRConfig\"") != std::string::npos;
            const bool install = block.find("/install\"") != std::string::npos;
            if (!trconfig && !install) {
                run(block);
                continue;
            }
            TerminalSession session(options(block));
            if (trconfig) {
                add_door_again(session);
                continue;
            }
            ASSERT_TRUE(i + 1 < part.size() && part[i + 1].kind == Step::Kind::Table);
            answer_install(session, part[i + 1]);
        }
    }
    const Step& command_with(const std::vector<Step>& part, const std::string& text) {
        for (const Step& s : part)
            if (s.kind == Step::Kind::Command && s.text.find(text) != std::string::npos) return s;
        ADD_FAILURE() << "no command with " << text;
        return part.front();
    }
    const Step& file_named(const std::vector<Step>& part, const std::string& name) {
        for (const Step& s : part)
            if (s.kind == Step::Kind::File && s.name == name) return s;
        ADD_FAILURE() << "no file " << name;
        return part.front();
    }

    // A telnet caller of route (b): to the menu, the guide's door, and back to the board.
    void call_hello(TerminalSession& caller, const std::string& node_dir) {
        ASSERT_TRUE(caller.wait_for("Welcome to the Door Menu of MY TREVANTI BOARD, MARY!", 15000))
            << caller.screen_text();
        caller.type("\r");
        ASSERT_TRUE(caller.wait_for("News:")) << caller.screen_text();
        caller.type("\r");
        ASSERT_TRUE(caller.wait_for("Door Command [1-3]")) << caller.screen_text();
        open_hello(caller);
        ASSERT_TRUE(caller.wait_for("Hello, MARY JONES! This is my first door.", 10000))
            << caller.screen_text();
        EXPECT_NE(
            testing::read_native_file(bbs + "/" + node_dir + "/door32.sys").find("2\r\n0\r\n"),
            std::string::npos);
        caller.type("\r");
        ASSERT_TRUE(caller.wait_for("Door Command [1-3]", 10000)) << caller.screen_text();
        caller.type("X\r");
        ASSERT_TRUE(caller.wait_for("Back at MY TREVANTI BOARD.", 10000)) << caller.screen_text();
        EXPECT_TRUE(caller.wait_for("Connection closed by foreign host.", 10000))
            << caller.screen_text();
        EXPECT_NE(caller.wait_exit(), -1);
    }
    // Games, then the Hello door by the number the door list gives it.
    void open_hello(TerminalSession& caller) {
        caller.type("1\r");
        ASSERT_TRUE(caller.wait_for("My first door")) << caller.screen_text();
        const std::string screen = caller.screen_text();
        const std::smatch found = [&] {
            std::smatch m;
            std::regex_search(screen, m, std::regex(R"(\[(\d+)\]\s+Hello)"));
            return m;
        }();
        ASSERT_FALSE(found.empty()) << screen;
        caller.type(found[1].str() + "\r");
    }
    TerminalSession::Options telnet() const {
        TerminalSession::Options o;
        o.argv = {"/usr/bin/telnet", "127.0.0.1", port};
        o.env = {{"TERM", "xterm"}, {"LC_ALL", "C.UTF-8"}};
        o.answer_queries = true;
        return o;
    }

    TempDir root;
    std::vector<Step> steps;
    std::string product, bbs, port, prelude;
    Step form{Step::Kind::Table, "", "", {}};
    std::vector<pid_t> listeners;
    bool door_written = false;
};

TEST_F(FirstBoard, EveryBlockIsACommandOrAFile) {
    int commands = 0, files = 0;
    for (const Step& s : steps) {
        commands += s.kind == Step::Kind::Command;
        files += s.kind == Step::Kind::File;
    }
    EXPECT_GE(commands, 10);
    EXPECT_EQ(files, 4);
}

// Route (a): the test is the board. It writes DOOR32.SYS for a caller on a socket and runs
// the guide's door line with the socket as descriptor 3.
TEST_F(FirstBoard, RouteADoorOfALinuxBoard) {
    const std::vector<Step> part = section(steps, "Route (a)", "Route (b)");
    follow(part);
    if (HasFatalFailure()) return;
    const std::string drop = root.path() + "/board/node1/door32.sys";
    fs::create_directories(fs::path(drop).parent_path());
    testing::write_native_file(drop, testing::joined_lines(testing::door32_lines(2, 3, 30)));
    give_to_board_user();

    TerminalSession::Options o = options(command_with(part, "$DROPFILE").text);
    o.env["DROPFILE"] = drop;
    o.socket = true;
    o.answer_queries = true;
    TerminalSession caller(o);
    ASSERT_TRUE(caller.wait_for("Door Command [1-2]", 15000)) << caller.screen_text();
    open_hello(caller);
    ASSERT_TRUE(caller.wait_for("Hello, Ann Smith! This is my first door.", 10000))
        << caller.screen_text();
    caller.type("\r\n"); // Enter as a telnet client sends it
    ASSERT_TRUE(caller.wait_for("Door Command [1-2]", 10000)) << caller.screen_text();
    caller.type("X\r");
    EXPECT_EQ(caller.wait_exit(), 0);
    EXPECT_NE(testing::read_native_file(bbs + "/TREV/CALLERS.LOG").find("Opened Door (Hello)"),
              std::string::npos);
    // The sample was copied out: the product directory holds only what the package put there.
    EXPECT_FALSE(fs::exists(product + "/sample/NODE1/door32.sys"));
}

// Route (b) with socat: two telnet callers at once get the two nodes.
TEST_F(FirstBoard, RouteBTelnetThroughSocat) {
    const std::vector<Step> part = section(steps, "Route (b)", "With systemd");
    follow(part);
    if (HasFatalFailure()) return;
    const std::string listen = command_with(part, "socat ").text;
    EXPECT_NE(listen.find("max-children=2"), std::string::npos) << listen;
    EXPECT_NE(file_named(part, "bin/node.sh").text.find("NODES=2\n"), std::string::npos);
    run_in_background(listen);

    ASSERT_TRUE(wait_listening(port));
    TerminalSession first(telnet());
    ASSERT_TRUE(first.wait_for("Welcome to the Door Menu", 15000)) << first.screen_text();
    TerminalSession second(telnet());
    ASSERT_TRUE(second.wait_for("Welcome to the Door Menu", 15000)) << second.screen_text();
    call_hello(first, "BOARD");
    call_hello(second, "BOARD/NODE2");
    EXPECT_NE(testing::read_native_file(bbs + "/BOARD/CALLER2").find("Opened Door (Hello)"),
              std::string::npos);
}

// Route (b) with systemd: the units pass systemd-analyze verify and say what the guide's
// systemd-socket-activate line does, which a telnet caller then reaches.
TEST_F(FirstBoard, RouteBTelnetThroughSystemdSocketActivation) {
    std::vector<Step> part = section(steps, "Route (b)", "When something");
    // The units name the board's paths: the test's own, as the guide tells the sysop to.
    const std::map<std::string, std::string> paths = {
        {"/srv/bbs", bbs},
        {"/opt/trevanti", product},
        {"ListenStream=2323", "ListenStream=" + port}};
    for (const char* unit : {"systemd/trevanti-node.socket", "systemd/trevanti-node@.service"})
        EXPECT_NE(std::find_if(
                      part.begin(), part.end(),
                      [&](const Step& s) { return s.kind == Step::Kind::File && s.name == unit; }),
                  part.end())
            << unit;
    part.erase(
        std::remove_if(part.begin(), part.end(),
                       [](const Step& s) { return s.text.find("socat ") != std::string::npos; }),
        part.end());
    for (Step& s : part)
        if (s.kind == Step::Kind::File && s.name.starts_with("systemd/")) {
            write_file(s, paths);
            s.kind = Step::Kind::Heading; // written already
        }
    follow(part);
    if (HasFatalFailure()) return;
    const std::string socket = testing::read_native_file(bbs + "/systemd/trevanti-node.socket");
    const std::string service = testing::read_native_file(bbs + "/systemd/trevanti-node@.service");
    EXPECT_NE(socket.find("Accept=yes\nMaxConnections=2\n"), std::string::npos) << socket;
    EXPECT_NE(service.find("ExecStart=" + bbs + "/bin/node.sh\n"), std::string::npos) << service;
    EXPECT_NE(service.find("StandardInput=socket\nStandardOutput=socket\n"), std::string::npos);
    EXPECT_NE(service.find("User=bbs\n"), std::string::npos);

    const std::string activate = command_with(part, "systemd-socket-activate ").text;
    EXPECT_NE(activate.find("\"$BBS/bin/node.sh\""), std::string::npos) << activate;
    run_in_background(activate);
    ASSERT_TRUE(wait_listening(port));
    TerminalSession caller(telnet());
    call_hello(caller, "BOARD");
}

} // namespace
} // namespace trevanti
