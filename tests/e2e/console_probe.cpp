// Test helper: opens the node's console as a run would, draws a known screen and reports every
// key byte it reads, one decimal number a line, on the descriptor given as first argument.
// A second argument "caller" says that standard input and output are the caller's connection.
// The key q ends it; s hands the terminal back until a line is typed; b rings the bell.
#include "platform/clock.h"
#include "platform/environment.h"
#include "screen/local_console_tty.h"
#include "screen/local_screen.h"

#include <cstdlib>
#include <string>

#include <poll.h>
#include <unistd.h>

using namespace trevanti;

namespace {

void report(int fd, const std::string& line) {
    const std::string text = line + "\n";
    if (::write(fd, text.data(), text.size()) < 0) std::exit(3);
}

void draw_test_screen(screen::LocalConsole& con) {
    screen::LocalScreen& s = con.screen();
    con.write("\x1b[2J\x1b[1;1H\x1b[1;31mRED\x1b[0m plain \x1b[1;33;44mYB\x1b[0m\r\n");
    con.write("\x1b[5;31mblink\x1b[0m \x1b[1;30mgrey\x1b[0;37;47mhid\x1b[0m\r\n");
    con.write("\x01\xc9\xcd\xbb\xb0\xdb\xe1\x18\r\n");
    con.write("\x1b[10;20H\x1b[32mG\x1b[0m");
    // The status area as the sysop's console draws it.
    s.full_window();
    s.goto_xy(1, s.main_rows + 1);
    s.status_colours();
    con.write("STATUS LINE");
    s.goto_xy(70, s.main_rows + 2);
    s.flag_colours();
    con.write("X");
    s.normal_colours();
    s.set_window(s.main_rows);
    con.write("\x1b[0m\x1b[4;1HREADY");
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    const int out = std::atoi(argv[1]);
    const bool caller = argc > 2 && std::string(argv[2]) == "caller";
    platform::ProcessEnvironment env;
    platform::SystemClock clock;
    auto con = screen::open_local_console(env, clock, caller);
    if (con->headless()) {
        report(out, "headless");
        return 0;
    }
    report(out, "tty rows=" + std::to_string(con->screen().rows()) +
                    " main=" + std::to_string(con->screen().main_rows));
    draw_test_screen(*con);
    for (;;) {
        while (con->key_waiting()) {
            const int k = con->read_key();
            report(out, std::to_string(k));
            if (k == 'q') return 0;
            if (k == 'b') con->write("\a");
            if (k == 's') {
                con->suspend();
                report(out, "suspended");
                char line[64];
                if (::read(con->wait_fd(), line, sizeof line) <= 0) return 6;
                con->resume();
                report(out, "resumed");
            }
        }
        con->present(); // before the wait, as the kit's waits do
        pollfd p{con->wait_fd(), POLLIN, 0};
        if (::poll(&p, 1, 10000) == 0) return 4; // nobody typed anything for ten seconds
        if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) return 5;
    }
}
