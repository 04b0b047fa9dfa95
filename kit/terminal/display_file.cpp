#include "kit/terminal/display_file.h"

#include "kit/core/ansi_colours.h"
#include "kit/core/call_log.h"
#include "kit/core/kit.h"
#include "kit/terminal/macros.h"
#include "kit/terminal/output.h"
#include "kit/terminal/paging.h"
#include "kit/terminal/status_area.h"
#include "platform/control_codes.h"
#include "platform/file_system.h"
#include "shared/pstring.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

namespace trevanti::kit {

namespace {

constexpr std::size_t DISPLAY_NAME_MAX = 50;
constexpr std::size_t SECURITY_DIGITS = 3;
constexpr std::uint32_t BLOCK_MAX = 4096;
constexpr std::size_t BREAK_AT_BLANK_AFTER = 80;
constexpr std::size_t BREAK_ALWAYS_AFTER = 200;
constexpr std::string_view MACROS_SWITCH = "$NOMACS$";
constexpr char NO_BUFFER[] = "Can't allocate DISPLAY_FILE buffer!";
constexpr char REJECTED[] = "Rejected DISP request: ";

// The bytes of a display file that take() must look at one by one.
constexpr std::array<bool, 256> LOOKED_AT = [] {
    std::array<bool, 256> looked_at{};
    for (const char c : {CR, LF, CTRL_Z, '@'}) looked_at[static_cast<unsigned char>(c)] = true;
    return looked_at;
}();

// The level as three digits: "005", "020", "255".
std::string security_text(std::int16_t security) {
    std::string s = std::to_string(security);
    if (s.size() < SECURITY_DIGITS) s.insert(0, SECURITY_DIGITS - s.size(), '0');
    return s.substr(0, SECURITY_DIGITS);
}

// The candidate with the level in place of the first three letters of its file name, or
// empty when the name does not lend itself to that. A name whose third character is a digit
// already names a level.
std::string security_variant(std::string_view candidate, bool graphics_suffix,
                             std::string_view security) {
    const std::size_t cut = candidate.find_last_of("\\/:");
    const std::size_t start = cut == std::string_view::npos ? 0 : cut + 1;
    const std::string_view dir = candidate.substr(0, start);
    const std::string_view file = candidate.substr(start);
    const std::size_t dot = file.rfind('.');
    const std::string_view name = file.substr(0, dot);
    const std::string_view ext = dot == std::string_view::npos ? "" : file.substr(dot);
    const std::size_t shortest = graphics_suffix ? 4 : 3;
    if (name.size() <= shortest || static_cast<unsigned char>(name[2]) <= '9') return {};
    std::string variant(dir);
    variant.append(security).append(name.substr(3)).append(ext);
    return variant.substr(0, DISPLAY_NAME_MAX);
}

// One display in progress.
class Display {
  public:
    Display(Kit& kit, std::uint8_t mode) : kit_(kit), mode_(mode) {}

    void show(std::int16_t handle, char* block, std::uint32_t size) {
        std::int32_t filled = 0;
        std::int32_t at = 0;
        for (;;) {
            if (at >= filled) {
                // The end of the file reads nothing and leaves this Ctrl-Z to be taken.
                block[0] = CTRL_Z;
                const std::int32_t got =
                    kit_.dos.dos_read(handle, block, static_cast<std::uint16_t>(size));
                filled = std::max<std::int32_t>(got, 1);
                at = 0;
            }
            // A "More:" inside the file must not send a colour again afterwards.
            kit_.term.current_colour.clear();
            const std::size_t run = ordinary_run(block + at, static_cast<std::size_t>(filled - at));
            if (run > 0) {
                line_.append(std::string_view(block + at, run));
                at += static_cast<std::int32_t>(run);
                continue;
            }
            if (!take(block[at++])) break;
        }
        flush();
    }

  private:
    // How many of the n bytes at p join the line as they are, with nothing to look at: no
    // line end or Ctrl-Z, no "@" that may start a colour code (nor the three bytes after
    // one), no place where the line breaks. take() looks at the byte that ends the run.
    std::size_t ordinary_run(const char* p, std::size_t n) const {
        const std::size_t size = line_.size();
        if (code_bytes_left_ > 0 || size >= BREAK_ALWAYS_AFTER) return 0;
        n = std::min(n, BREAK_ALWAYS_AFTER - size);
        // Up to the 80th byte of the line a blank is ordinary, after it a blank breaks.
        const std::size_t blanks_from =
            size < BREAK_AT_BLANK_AFTER ? std::min(n, BREAK_AT_BLANK_AFTER - size) : 0;
        const auto* bytes = reinterpret_cast<const unsigned char*>(p);
        std::size_t k = 0;
        while (k < blanks_from && !LOOKED_AT[bytes[k]]) ++k;
        if (k < blanks_from) return k;
        while (k < n && !LOOKED_AT[bytes[k]] && bytes[k] != ' ') ++k;
        return k;
    }

    // False when reading stops.
    bool take(char c) {
        if (code_bytes_left_ > 0) --code_bytes_left_;
        if (c == '@') code_bytes_left_ = PCB_CODE_LENGTH - 1;
        switch (c) {
        case CR:
            return true;
        case LF:
            return end_line();
        case CTRL_Z:
            flush();
            return false;
        default:
            break;
        }
        line_ += c;
        bool blank = c == ' ';
        const std::size_t n = line_.size();
        if (n >= PCB_CODE_LENGTH && line_[n - 4] == '@' && line_[n - 3] == 'X') {
            const std::string code(line_.view().substr(n - PCB_CODE_LENGTH));
            line_.truncate(n - PCB_CODE_LENGTH);
            line_ += pcb_colour(kit_, code);
            blank = true;
        }
        if ((line_.size() > BREAK_AT_BLANK_AFTER && blank) || line_.size() > BREAK_ALWAYS_AFTER) {
            if (page_check(kit_)) {
                line_.clear();
                return false;
            }
            flush();
        }
        return true;
    }

    // The line end goes out even when the page check stops the display; the line does not.
    bool end_line() {
        const bool stop = page_check(kit_);
        if (stop) line_.clear();
        if (mode_ == DISPLAY_COMMENTED) {
            if (!line_.empty() && line_[0] == ';') line_[0] = ' ';
            out_macro_text(kit_, line_.view());
        } else {
            flush();
        }
        out_newline(kit_);
        line_.clear();
        return !stop;
    }

    void flush() {
        // Without "$" or "@" nothing expands, and the line is not the macro switch.
        const std::string_view raw = line_.view();
        if (std::memchr(raw.data(), '$', raw.size()) == nullptr &&
            std::memchr(raw.data(), '@', raw.size()) == nullptr) {
            out_text(kit_, raw);
            line_.clear();
            return;
        }
        const std::string text = macros_on_ ? expand_macros(kit_, raw) : line_.str();
        if (text == MACROS_SWITCH)
            macros_on_ = !macros_on_;
        else
            out_text(kit_, text);
        line_.clear();
    }

    Kit& kit_;
    std::uint8_t mode_;
    bool macros_on_ = true;
    int code_bytes_left_ = 0; // bytes after an "@" that take() must look at one by one
    PString<255> line_;
};

} // namespace

std::string resolve_display_name(Kit& kit, std::string_view name) {
    name = name.substr(0, DISPLAY_NAME_MAX);
    // The variants are tried in one directory after another: each is read once.
    const platform::LookupChain chain(kit.dos.file_system());
    const std::string security = security_text(kit.caller.Security);
    const std::string language(kit.caller.Language.view());
    std::array<std::string, 4> suffixes;
    std::size_t count = 0;
    if (kit.caller.AnsiGraphics) {
        suffixes[count++] = "G" + language;
        if (!language.empty()) suffixes[count++] = "G";
    }
    suffixes[count++] = language;
    if (!language.empty()) suffixes[count++] = "";

    for (std::size_t i = 0; i < count; ++i) {
        std::string candidate = (std::string(name) + suffixes[i]).substr(0, DISPLAY_NAME_MAX);
        std::string variant =
            security_variant(candidate, !suffixes[i].empty() && suffixes[i][0] == 'G', security);
        if (!variant.empty() && kit.dos.file_exists(variant)) return variant;
        if (kit.dos.file_exists(candidate)) return candidate;
    }
    return {};
}

namespace {

void show_resolved(Kit& kit, std::string_view resolved, std::uint8_t mode) {
    if (resolved.empty()) return;
    const std::int16_t handle = kit.dos.dos_open(resolved, 0);
    if (handle < 0) return;

    send_default_colour(kit);
    const std::uint32_t size = std::min(kit.dos.dos_maxavail() / 4, BLOCK_MAX);
    if (size < 1) {
        show_and_log(kit, NO_BUFFER, true);
        kit.dos.dos_close(handle);
        return;
    }
    void* block = kit.dos.dos_getmem(size);
    Display(kit, mode).show(handle, static_cast<char*>(block), size);
    kit.dos.dos_close(handle);
    kit.dos.dos_freemem(block);

    redraw_status(kit);
    // A Ctrl-K ends this display only.
    if (kit.term.line_count.output_aborted()) kit.term.line_count = PAGE_START;
}

} // namespace

void display_file(Kit& kit, std::string_view name, std::uint8_t mode) {
    name = name.substr(0, DISPLAY_NAME_MAX);
    if (page_check(kit) || name.empty()) return;
    show_resolved(kit, resolve_display_name(kit, name), mode);
}

void display_resolved_file(Kit& kit, std::string_view resolved, std::uint8_t mode) {
    if (page_check(kit)) return;
    show_resolved(kit, resolved, mode);
}

void show_file(Kit& kit, std::string_view name) {
    display_file(kit, name.substr(0, DISPLAY_NAME_MAX), DISPLAY_SCREEN);
}

void display_request(Kit& kit, std::string_view name) {
    name = name.substr(0, DISPLAY_NAME_MAX);
    if (kit.dos.file_exists(name) &&
        kit.caller_side.check_file_access(kit, name, kit.board.file_security_path.view())) {
        show_file(kit, name);
        return;
    }
    show_and_log(kit, std::string(REJECTED) + std::string(name), true);
}

} // namespace trevanti::kit
