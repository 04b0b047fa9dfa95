#include "kit/terminal/charset.h"

#include "kit/core/clock_time.h"
#include "kit/core/kit.h"
#include "platform/caller_line.h"
#include "platform/master_environment.h"

namespace trevanti::kit {

namespace {

constexpr char PROBE[] = "\r\xEF\xBB\xBF\x1b[6n";
// Wipes what a terminal that is not UTF-8 drew for the probe ("[6n" too, without ANSI).
constexpr char PROBE_WIPE[] = "\r       \r";
constexpr std::int32_t PROBE_WAIT_MS = 1000;
constexpr int UTF8_COLUMN_BELOW = 3;
constexpr std::uint8_t ESC = 27;
// How long bytes that may begin a late report wait for the rest: a terminal sends a report
// in one piece, a caller's Esc should not wait for the next key.
constexpr std::uint64_t REPORT_HOLD_MS = 250;
constexpr std::size_t REPORT_NUMBER_DIGITS = 4;

// How far bytes go as a cursor position report, ESC [ digits ; digits R.
enum class ReportMatch { Partial, Complete, None };

ReportMatch match_report(std::string_view s) {
    if (s.empty() || s[0] != ESC) return ReportMatch::None;
    if (s.size() > 1 && s[1] != '[') return ReportMatch::None;
    std::size_t digits = 0;
    int numbers = 1;
    for (std::size_t i = 2; i < s.size(); ++i) {
        const char c = s[i];
        if (c >= '0' && c <= '9' && digits < REPORT_NUMBER_DIGITS) {
            ++digits;
        } else if (c == ';' && numbers == 1 && digits > 0) {
            ++numbers;
            digits = 0;
        } else if (c == 'R' && numbers == 2 && digits > 0 && i + 1 == s.size()) {
            return ReportMatch::Complete;
        } else {
            return ReportMatch::None;
        }
    }
    return ReportMatch::Partial;
}

// The answer to a cursor position request, ESC [ row ; column R, read byte by byte.
class PositionReport {
  public:
    // True when b completed a report; bytes that are no part of one go to stray.
    bool take(std::uint8_t b, std::string& stray) {
        switch (state_) {
        case 0:
            if (b == 27) {
                state_ = 1;
                return false;
            }
            stray += static_cast<char>(b);
            return false;
        case 1:
            state_ = b == '[' ? 2 : 0;
            if (state_ == 0) stray += static_cast<char>(b);
            row_ = column_ = 0;
            return false;
        case 2:
        case 3: {
            int& n = state_ == 2 ? row_ : column_;
            if (b >= '0' && b <= '9' && n < 10000) {
                n = n * 10 + (b - '0');
            } else if (b == ';' && state_ == 2) {
                state_ = 3;
            } else if (b == 'R' && state_ == 3) {
                state_ = 0;
                return true;
            } else {
                state_ = 0;
            }
            return false;
        }
        }
        return false;
    }
    int column() const { return column_; }

  private:
    int state_ = 0;
    int row_ = 0, column_ = 0;
};

} // namespace

bool Utf8Connection::has_byte() {
    // Only as much is taken from the line as makes one byte: the rest keeps the line's
    // descriptor readable for the waits.
    while (ready.empty() && line.has_byte()) {
        const int b = line.get_byte();
        if (b < 0) break;
        decoder_.take(static_cast<std::uint8_t>(b), ready);
    }
    return !ready.empty();
}

int LineFilter::get_byte() {
    if (!has_byte()) return -1;
    const std::uint8_t b = ready.front();
    ready.pop_front();
    return b;
}

void LineFilter::flush() {
    line.flush();
    ready.clear();
}

void Utf8Connection::flush() {
    LineFilter::flush();
    decoder_.reset();
}

bool LateReportFilter::has_byte() {
    while (ready.empty() && line.has_byte()) {
        const int b = line.get_byte();
        if (b < 0) break;
        take(static_cast<std::uint8_t>(b));
    }
    if (ready.empty() && !held_.empty() && clock_.monotonic_ms() - held_since_ms_ >= REPORT_HOLD_MS)
        release_held();
    return !ready.empty();
}

void LateReportFilter::flush() {
    LineFilter::flush();
    held_.clear();
}

void LateReportFilter::take(std::uint8_t b) {
    if (dropped_) {
        ready.push_back(b);
        return;
    }
    if (held_.empty() && b != ESC) {
        ready.push_back(b);
        return;
    }
    if (held_.empty()) held_since_ms_ = clock_.monotonic_ms();
    held_ += static_cast<char>(b);
    switch (match_report(held_)) {
    case ReportMatch::Partial:
        return;
    case ReportMatch::Complete:
        held_.clear();
        dropped_ = true;
        return;
    case ReportMatch::None:
        break;
    }
    // Not a report after all: the bytes are the caller's, an Esc that broke it off may begin one.
    held_.pop_back();
    release_held();
    if (b == ESC) {
        held_ = static_cast<char>(b);
        held_since_ms_ = clock_.monotonic_ms();
    } else {
        ready.push_back(b);
    }
}

void LateReportFilter::release_held() {
    ready.insert(ready.end(), held_.begin(), held_.end());
    held_.clear();
}

ProbeResult probe_utf8(Kit& kit, Connection& line) {
    line.send(PROBE);
    line.drain();
    PositionReport report;
    std::string stray;
    bool utf8 = false;
    bool answered = false;
    const std::int32_t start = ms_of_day(kit);
    while (!answered) {
        while (!answered && line.has_byte()) {
            const int b = line.get_byte();
            if (b < 0) break;
            if (report.take(static_cast<std::uint8_t>(b), stray)) {
                answered = true;
                utf8 = report.column() < UTF8_COLUMN_BELOW;
            }
        }
        const std::int32_t now = ms_of_day(kit);
        if (answered || now - start >= PROBE_WAIT_MS || now < start || !line.carrier()) break;
        give_up_slice(kit);
    }
    line.send(PROBE_WIPE);
    // What the caller typed meanwhile is theirs: the menu gets it first.
    kit.term.typeahead += stray; // cut where it is full
    return {utf8, answered};
}

ProbeResult visit_terminal(Kit& kit) {
    const platform::EnvironmentBlock block = platform::FindMasterEnvironment(kit.os.env);
    const std::string known = platform::GetMasterVariable(block, CHARSET_VARIABLE);
    if (known == CHARSET_UTF8) return {true, true};
    if (known == CHARSET_CP437) return {false, true};
    const ProbeResult result = probe_utf8(kit, *kit.port);
    platform::SetMasterVariable(block, CHARSET_VARIABLE,
                                result.utf8 ? CHARSET_UTF8 : CHARSET_CP437);
    return result;
}

namespace {

void apply_charset(Kit& kit) {
    const TrevantiSettings& s = kit.settings;
    if (kit.port == nullptr || s.host_translates || s.charset == Charset::Cp437) return;
    if (s.charset == Charset::Detect) {
        const ProbeResult terminal = visit_terminal(kit);
        if (!terminal.answered) { // and so taken for CP437
            kit.translation = std::make_unique<LateReportFilter>(*kit.port, kit.os.clock);
            kit.port = kit.translation.get();
            return;
        }
        if (!terminal.utf8) return;
    }
    kit.translation = std::make_unique<Utf8Connection>(*kit.port);
    kit.port = kit.translation.get();
}

} // namespace

void start_charset(Kit& kit) {
    apply_charset(kit);
    keep_caller_line(kit);
}

void keep_caller_line(Kit& kit) {
    std::optional<platform::CallerLineRecord> record;
    const CallerState& c = kit.caller;
    if (kit.port != nullptr && !c.LocalLogin && !c.opened_line.empty()) {
        record = platform::CallerLineRecord{c.opened_line, c.opened_line_telnet,
                                            platform::CallerCharset::Cp437};
        if (kit.settings.host_translates)
            record->charset = platform::CallerCharset::HostTranslates;
        else if (dynamic_cast<const Utf8Connection*>(kit.translation.get()) != nullptr)
            record->charset = platform::CallerCharset::Utf8;
    }
    const platform::EnvironmentBlock block = platform::FindMasterEnvironment(kit.os.env);
    for (const auto& [name, value] : platform::caller_line_variables(record))
        if (platform::GetMasterVariable(block, name) != value)
            platform::SetMasterVariable(block, name, value);
}

} // namespace trevanti::kit
