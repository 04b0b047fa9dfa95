/*
 * Reads text from the one file held in the kit context, as whole lines through read_raw_line or as
 * comma fields through rb_field, and both advance the same file position. openfile has to come
 * first: the buffer it gets also marks that a file is open, and closefile clears that mark. With
 * no file open or at its end, the text readers return READBAS_END, which is_readbas_end tells
 * apart from an empty line, while rb_int and rb_flag turn it into 0 and false.
 */
#include "kit/core/readbas.h"

#include "kit/core/call_log.h"
#include "kit/core/kit.h"
#include "platform/ascii.h"
#include "shared/tools.h"

#include <charconv>

namespace trevanti::kit {

namespace {

constexpr std::size_t READBAS_LINE_MAX = 255;

// One line of at most 255 characters; CRs vanish wherever they stand.
std::string read_raw_line(ReadBas& rb) {
    if (rb.buffer == nullptr || rb.file.at_end()) return READBAS_END;
    std::string line;
    // What exceeds the limit is not dropped but comes back as the next line: 300 characters are
    // read as 255 and then 45. CRs do not count towards the limit.
    while (line.size() < READBAS_LINE_MAX) {
        int c = rb.file.peek_byte();
        // Ctrl-Z is only peeked at, so every later read stops at it again.
        if (c < 0 || c == CTRL_Z) break;
        rb.file.read_byte();
        if (c == '\n') break;
        if (c == '\r') continue;
        line.push_back(static_cast<char>(c));
    }
    return line;
}

} // namespace

bool is_readbas_end(std::string_view text) {
    return text == READBAS_END;
}

void openfile(Kit& kit, std::string_view name) {
    ReadBas& rb = kit.readbas;
    if (name.empty()) {
        rb.opened = false;
        return;
    }
    if (rb.buffer != nullptr) {
        // Built before rb.name is overwritten below, so that it names both the new file and the
        // one still open.
        const std::string warning =
            "?READBAS: openfile " + std::string(name) + " during " + rb.name.str() + "!";
        show_and_log(kit, warning, true);
        closefile(kit); // never leave the earlier file and its buffer behind
    }
    rb.name = name;
    rb.file.assign(name);
    rb.opened = rb.file.reset() == 0;
    // After a failed open the buffer stays null, so the readers return READBAS_END and there is no
    // memory to give back.
    if (!rb.opened) return;
    rb.buffer = static_cast<std::uint8_t*>(kit.dos.dos_getmem(READBAS_BUFFER));
    rb.file.set_buffer(rb.buffer, READBAS_BUFFER);
}

void closefile(Kit& kit) {
    ReadBas& rb = kit.readbas;
    rb.file.close();
    // The file lets go of the buffer before the block is freed, so it does not keep a pointer to
    // released memory.
    rb.file.set_buffer(nullptr, 0);
    void* block = rb.buffer;
    kit.dos.dos_freemem(block);
    rb.buffer = nullptr;
}

bool rb_at_end(Kit& kit) {
    return kit.readbas.buffer == nullptr || kit.readbas.file.at_end();
}

std::string rb_text(Kit& kit, std::size_t max) {
    std::string line = read_raw_line(kit.readbas);
    if (max == 0) max = 1;
    // The end mark is exempt from the cut: with max 1 it would shrink to an empty string and pass
    // for a blank line.
    if (!is_readbas_end(line) && line.size() > max - 1) line.resize(max - 1);
    return line;
}

std::string rb_clean(Kit& kit, std::size_t max) {
    std::string line = rb_text(kit, max);
    if (is_readbas_end(line)) return line;
    std::size_t start = 0;
    while (start < line.size() && platform::ascii_blank_or_control(line[start])) ++start;
    line.erase(0, start);
    // The comment character counts anywhere in the line: "COM1 # modem" becomes "COM1". A line
    // holding only a comment comes back empty; it is not skipped.
    std::size_t comment = line.find(kit.readbas.comment);
    if (comment != std::string::npos) {
        line.resize(comment);
        while (!line.empty() && platform::ascii_blank_or_control(line.back())) line.pop_back();
    }
    return line;
}

bool rb_flag(Kit& kit) {
    std::string line = rb_text(kit, 256);
    return !line.empty() && (line[0] == '-' || line[0] == 'Y');
}

std::int32_t rb_int(Kit& kit) {
    // At most nine characters are kept, so the largest value is 999999999 and fits 32 bits.
    std::string line = rb_text(kit, 10);
    std::string_view s = line;
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    std::int32_t value = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (ec != std::errc() || end == s.data()) return 0;
    // Only blanks or control characters may follow the digits: "12 " gives 12, "12A" gives 0.
    for (const char* p = end; p != s.data() + s.size(); ++p)
        if (!platform::ascii_blank_or_control(*p)) return 0;
    return value;
}

void rb_stored(Kit& kit, SavedText& slot) {
    savestr(kit, slot, rb_text(kit, 255));
}

void rb_skip(Kit& kit, int lines) {
    for (int i = 0; i < lines; ++i) rb_clean(kit, 255);
}

// Skips the blanks before a field and, when a comment starts there, the comment's whole line.
// True when it skipped a comment (the next field is then still to be found).
static bool rb_skip_comment(ReadBas& rb) {
    int c = rb.file.peek_byte();
    while (c == ' ') {
        rb.file.read_byte();
        c = rb.file.peek_byte();
    }
    // Tested only at the start of a field, so a comment character further in, as in "A#B", stays
    // part of the text.
    if (c != rb.comment) return false;
    while (c >= 0 && c != CTRL_Z && c != '\n') {
        rb.file.read_byte();
        c = rb.file.peek_byte();
    }
    if (c == '\n') rb.file.read_byte();
    return true;
}

// The field's text up to its comma or line end; past max each character replaces the last.
static std::string rb_field_text(ReadBas& rb, std::size_t max) {
    std::string field;
    for (;;) {
        const int c = rb.file.peek_byte();
        if (c < 0 || c == CTRL_Z) break; // the end stays for the next read to see
        rb.file.read_byte();
        if (c == ',') break;
        if (c == '\r') {
            if (rb.file.peek_byte() == '\n') rb.file.read_byte();
            break;
        }
        if (c == '\n') break; // a file written with bare line feeds ends its records too
        // With max 4, "ABCDEFG" fills up as "ABCD", then E, F and G each take the last place,
        // giving "ABCG".
        if (field.size() < max)
            field.push_back(static_cast<char>(c));
        else
            field.back() = static_cast<char>(c);
    }
    return field;
}

std::string rb_field(Kit& kit, std::size_t max) {
    ReadBas& rb = kit.readbas;
    for (;;) {
        // Checked again after each skipped comment, since that comment may have been the last
        // line.
        if (rb_at_end(kit)) return READBAS_END;
        if (!rb_skip_comment(rb)) return rb_field_text(rb, max == 0 ? 1 : max);
    }
}

std::string rb_word(Kit& kit) {
    std::string word = upcase_text(rb_field(kit, 65));
    if (!word.empty() && word.back() == '\\') word.pop_back();
    return word;
}

std::int32_t rb_number_field(Kit& kit) {
    return text_to_number(rb_field(kit, 10));
}

} // namespace trevanti::kit
