#include "shared/node_config.h"

#include "platform/control_codes.h"
#include "platform/runtime_error.h"
#include "shared/whole_file.h"

#include <array>

namespace trevanti {

namespace {

// Widths the menu program reads for lines 1 to 14 (line 4 is a number and has none).
constexpr std::array<std::size_t, 14> MENU_WIDTHS = {80, 50, 50, 0,  40, 40, 40,
                                                     40, 40, 40, 10, 1,  1,  80};
// Widths the editor reads; line 4 it takes as a text of five characters.
constexpr std::array<std::size_t, 14> EDITOR_WIDTHS = {80, 80, 80, 5,  40, 40, 40,
                                                       40, 40, 40, 10, 1,  1,  80};

// Hands out the lines of a text one by one; past the end every line is empty.
class LineReader {
  public:
    explicit LineReader(std::string_view text) : text_(text.substr(0, text.find(CTRL_Z))) {}

    std::string_view next() {
        const std::size_t start = pos_;
        while (pos_ < text_.size() && text_[pos_] != '\r' && text_[pos_] != '\n') ++pos_;
        const std::string_view line = text_.substr(start, pos_ - start);
        if (pos_ < text_.size()) {
            if (text_[pos_] == '\r' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '\n') ++pos_;
            ++pos_;
        }
        return line;
    }

  private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

// A whole number as the run-time's Read of an integer takes it: leading blanks, an optional
// sign, decimal digits, then a blank or the end of the line. Nothing but blanks reads as 0.
bool parse_int16_line(std::string_view line, std::int16_t& value) {
    std::size_t i = 0;
    while (i < line.size() && is_blank(line[i])) ++i;
    if (i == line.size()) {
        value = 0;
        return true;
    }
    bool negative = false;
    if (line[i] == '+' || line[i] == '-') negative = line[i++] == '-';
    const std::size_t digits_start = i;
    std::int32_t magnitude = 0;
    while (i < line.size() && line[i] >= '0' && line[i] <= '9') {
        magnitude = magnitude * 10 + (line[i] - '0');
        if (magnitude > 32768) return false;
        ++i;
    }
    if (i == digits_start) return false;
    if (i < line.size() && !is_blank(line[i])) return false;
    const std::int32_t v = negative ? -magnitude : magnitude;
    if (v > 32767) return false;
    value = static_cast<std::int16_t>(v);
    return true;
}

} // namespace

namespace {

// Lines 1 to 3 by the given widths; the reader stands at line 4 afterwards.
void parse_head(LineReader& lines, const std::array<std::size_t, 14>& widths, NodeConfig& cfg) {
    cfg = NodeConfig{};
    cfg.PortDriver = lines.next().substr(0, widths[0]);
    cfg.BoardName = lines.next().substr(0, widths[1]);
    cfg.Reserved3 = lines.next().substr(0, widths[2]);
}

// Lines 5 to 14 by the given widths.
void parse_tail(LineReader& lines, const std::array<std::size_t, 14>& widths, NodeConfig& cfg) {
    auto field = [&lines, &widths](std::size_t line_number) {
        return lines.next().substr(0, widths[line_number - 1]);
    };
    cfg.WatchdogDirCommand = field(5);
    cfg.WatchdogOnCommand = field(6);
    cfg.WatchdogOffCommand = field(7);
    cfg.PortLockDirCommand = field(8);
    cfg.PortUnlockCommand = field(9);
    cfg.PortLockCommand = field(10);
    cfg.NodeNumber = field(11);
    cfg.GoodbyeEnabled = field(12);
    cfg.StackingEnabled = field(13);
    cfg.NodeDirectory = field(14);
}

} // namespace

int ParseNodeConfig(std::string_view bytes, NodeConfig& cfg) {
    LineReader lines(bytes);
    parse_head(lines, MENU_WIDTHS, cfg);
    if (!parse_int16_line(lines.next(), cfg.Reserved4)) return platform::RTE_INVALID_NUMERIC_FORMAT;
    parse_tail(lines, MENU_WIDTHS, cfg);
    AddFinalBackslash(cfg.NodeDirectory);
    return 0;
}

void ParseNodeConfigForEditor(std::string_view bytes, NodeConfig& cfg) {
    LineReader lines(bytes);
    parse_head(lines, EDITOR_WIDTHS, cfg);
    if (!parse_int16_line(lines.next().substr(0, EDITOR_WIDTHS[3]), cfg.Reserved4))
        cfg.Reserved4 = 0;
    parse_tail(lines, EDITOR_WIDTHS, cfg);
}

namespace {

// Reads until the end of the file, or until the text surely holds fourteen line ends (a line
// end takes at most two bytes) or a Ctrl-Z, so an endless file cannot exhaust memory.
int read_config_text(platform::FileSystem& fs, int handle, std::string& text) {
    std::array<char, 4096> chunk;
    std::size_t line_end_bytes = 0;
    for (;;) {
        const platform::IoResult got = fs.read(handle, chunk.data(), chunk.size());
        if (!got.ok()) return got.error;
        if (got.value <= 0) return 0;
        const std::string_view part(chunk.data(), static_cast<std::size_t>(got.value));
        text.append(part);
        for (char c : part) {
            if (c == CTRL_Z) return 0;
            if (c == '\r' || c == '\n') ++line_end_bytes;
        }
        if (line_end_bytes >= 2 * MENU_WIDTHS.size()) return 0;
    }
}

} // namespace

int ReadNodeConfigText(platform::FileSystem& fs, std::string_view name, std::string& text) {
    const platform::IoResult opened = fs.open(name, 0);
    if (!opened.ok()) return opened.error;
    const int handle = static_cast<int>(opened.value);
    const int read_error = read_config_text(fs, handle, text);
    fs.close(handle);
    return read_error;
}

int TryReadNodeConfig(platform::FileSystem& fs, std::string_view name, NodeConfig& cfg) {
    std::string text;
    const int error = ReadNodeConfigText(fs, name, text);
    if (error != 0) return error;
    return ParseNodeConfig(text, cfg);
}

NodeConfig ReadNodeConfig(platform::FileSystem& fs, std::string_view name) {
    NodeConfig cfg;
    const int error = TryReadNodeConfig(fs, name, cfg);
    if (error != 0)
        platform::runtime_error(error, std::string(name) + ": " + platform::error_words(error));
    return cfg;
}

std::string NodeConfigLines(const NodeConfig& cfg) {
    const std::string reserved4 = std::to_string(cfg.Reserved4);
    const std::array<std::string_view, 14> fields = {cfg.PortDriver,         cfg.BoardName,
                                                     cfg.Reserved3,          reserved4,
                                                     cfg.WatchdogDirCommand, cfg.WatchdogOnCommand,
                                                     cfg.WatchdogOffCommand, cfg.PortLockDirCommand,
                                                     cfg.PortUnlockCommand,  cfg.PortLockCommand,
                                                     cfg.NodeNumber,         cfg.GoodbyeEnabled,
                                                     cfg.StackingEnabled,    cfg.NodeDirectory};
    std::string text;
    for (std::string_view f : fields) {
        text.append(f);
        text.append("\r\n");
    }
    return text;
}

int WriteNodeConfig(platform::FileSystem& fs, std::string_view name, const NodeConfig& cfg) {
    return WriteWholeFile(fs, name, NodeConfigLines(cfg));
}

} // namespace trevanti
