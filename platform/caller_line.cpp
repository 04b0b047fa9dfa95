/*
 * Turns the record of a caller's connection into environment variables and back, opens the
 * recorded line and carries text over it both ways. Each direction is translated by two settings
 * fixed in open: the caller's character set and the program's text. Bytes typed while
 * await_window_size waits gather in held_, and the next receive hands them out first. Output is
 * queued on the line and leaves with transmit or flush.
 */
#include "platform/caller_line.h"

#include <chrono>

namespace trevanti::platform {

namespace {

constexpr char YES[] = "Y";
constexpr char NO[] = "N";
constexpr std::string_view FD_PREFIX = "fd:";
constexpr std::string_view TELNET_PREFIX = "telnet:";

std::string_view charset_name(CallerCharset c) {
    for (const CallerCharsetName& n : CALLER_CHARSET_NAMES)
        if (n.charset == c) return n.name;
    return CALLER_CHARSET_NAMES[0].name;
}

} // namespace

std::vector<std::pair<std::string, std::string>>
caller_line_variables(const std::optional<CallerLineRecord>& record) {
    // An empty line name counts as a local caller just as a missing record does, which matches
    // what read_caller_line_record makes of it.
    if (!record || record->line.empty())
        return {{CTTY_LINE_VARIABLE, ""}, {CTTY_TELNET_VARIABLE, ""}, {CTTY_CHARSET_VARIABLE, ""}};
    return {{CTTY_LINE_VARIABLE, record->line},
            {CTTY_TELNET_VARIABLE, record->telnet ? YES : NO},
            {CTTY_CHARSET_VARIABLE, std::string(charset_name(record->charset))}};
}

std::optional<CallerLineRecord>
read_caller_line_record(const std::function<std::string(std::string_view name)>& variable) {
    CallerLineRecord r;
    r.line = variable(CTTY_LINE_VARIABLE);
    if (r.line.empty()) return std::nullopt;
    // The name alone is enough: "telnet:5" speaks telnet whatever the variable says.
    r.telnet = variable(CTTY_TELNET_VARIABLE) == YES || r.line.starts_with(TELNET_PREFIX);
    const std::string charset = variable(CTTY_CHARSET_VARIABLE);
    // The comparison is exact, so an empty or unknown name, "utf8" among them, leaves the record's
    // default of Cp437.
    for (const CallerCharsetName& n : CALLER_CHARSET_NAMES)
        if (n.name == charset) r.charset = n.charset;
    return r;
}

std::unique_ptr<CallerLine> CallerLine::open(const CallerLineRecord& record, std::string& error,
                                             ProgramText program) {
    std::string name = record.line;
    // A socket that speaks telnet is opened as one, whichever way it was named.
    if (record.telnet && name.starts_with(FD_PREFIX))
        name = std::string(TELNET_PREFIX) + name.substr(FD_PREFIX.size());
    std::unique_ptr<SerialLine> line = SerialLine::open(name, error);
    if (!line) return nullptr;
    std::unique_ptr<CallerLine> caller(new CallerLine);
    caller->line_ = std::move(line);
    caller->charset_ = record.charset;
    caller->program_ = program;
    caller->line_->ask_window_size();
    caller->line_->transmit();
    return caller;
}

CallerLine::~CallerLine() {
    if (line_) line_->restore();
}

void CallerLine::await_window_size(int timeout_ms) {
    // The flag is set on the first call even if that one times out, so a later call returns at
    // once.
    if (std::exchange(window_awaited_, true)) return;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (line_->window_size_awaited() && !line_->gone()) {
        // The time left is worked out anew each round, so a caller who keeps typing cannot stretch
        // the wait.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            end - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        line_->wait(true, false, nullptr, static_cast<int>(left.count()));
        line_->receive(held_);
        line_->transmit(); // the telnet replies
    }
    // Taking the size here means take_window_size will not report it again; it is read through
    // window().
    if (std::optional<WindowSize> size = line_->take_window_size()) window_ = *size;
}

void CallerLine::receive(std::string& program_bytes) {
    // Held bytes are older than whatever the line has now, so they go first to keep the keys in
    // order.
    std::string got = std::exchange(held_, {});
    line_->receive(got);
    if (program_ == ProgramText::Cp437) {
        if (charset_ != CallerCharset::Utf8) {
            program_bytes += got;
            return;
        }
        // The decoder outlives the call, so a character split between two reads still comes out
        // whole: 0xC3 gives nothing, and 0xA9 in the next read completes U+00E9.
        for (char c : got) to_program_.take(static_cast<std::uint8_t>(c), program_bytes);
        return;
    }
    program_bytes += charset_ == CallerCharset::Cp437 ? cp437_text_to_utf8(got) : got;
}

std::optional<WindowSize> CallerLine::take_window_size() {
    std::optional<WindowSize> size = line_->take_window_size();
    if (size) window_ = *size;
    return size;
}

void CallerLine::send_program_output(std::string_view output, std::string& shown) {
    if (program_ == ProgramText::Cp437) {
        shown.append(output);
        send_text(output);
        return;
    }
    const std::string_view utf8 = output;
    // The console has a decoder of its own because it runs for every caller, while to_caller_ runs
    // only for a CP437 one.
    for (char c : utf8) to_console_.take(static_cast<std::uint8_t>(c), shown);
    if (charset_ != CallerCharset::Cp437) {
        line_->queue(utf8);
        return;
    }
    std::string cp437;
    cp437.reserve(utf8.size());
    for (char c : utf8) to_caller_.take(static_cast<std::uint8_t>(c), cp437);
    line_->queue(cp437);
}

void CallerLine::send_text(std::string_view cp437) {
    line_->queue(charset_ == CallerCharset::Utf8 ? cp437_text_to_utf8(cp437) : std::string(cp437));
}

void CallerLine::flush(int timeout_ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    line_->transmit();
    // A lost caller ends the loop, as bytes nobody takes would otherwise hold it until the
    // timeout.
    while (line_->pending() > 0 && !lost()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              end - std::chrono::steady_clock::now())
                              .count();
        if (left <= 0) return;
        line_->wait(false, true, nullptr, static_cast<int>(left));
        line_->transmit();
    }
}

} // namespace trevanti::platform
