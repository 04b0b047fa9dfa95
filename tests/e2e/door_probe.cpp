// A door for the tests: reads the door32.sys it is given, greets the caller through the
// connection line 1 and 2 name (standard I/O, or the descriptor of a socket) and echoes one
// typed line.
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

void put(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    std::ifstream in(argv[1]);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    if (lines.size() != 11) return 3;
    const bool socket = lines[0] == "2";
    const int in_fd = socket ? std::stoi(lines[1]) : 0;
    const int out_fd = socket ? in_fd : 1;
    put(out_fd, "\r\nDOOR PROBE: hello " + lines[5] + ", " + lines[8] + " minutes, line " +
                    lines[0] + ":" + lines[1] + "\r\nType something: ");
    std::string typed;
    char c = 0;
    while (::read(in_fd, &c, 1) == 1 && c != '\r' && c != '\n') typed += c;
    put(out_fd, "\r\nYou typed: " + typed + "\r\n");
    return 0;
}
