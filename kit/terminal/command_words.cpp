/*
 * Takes stacked commands off the command line word by word. next_command moves the first word into
 * command_word, where it can be replaced before push_back_command joins it to the rest again.
 */
#include "kit/terminal/command_words.h"

#include "kit/core/kit.h"
#include "shared/tools.h"

#include <algorithm>

namespace trevanti::kit {

namespace {

bool is_blank_or_control(char c) {
    return static_cast<unsigned char>(c) <= 32;
}

std::string trimmed_both(std::string_view s) {
    return trim_right(trim_left(s));
}

} // namespace

std::string split_word(std::string& line) {
    line = trimmed_both(line);
    std::size_t i = 0;
    while (i < line.size() && !is_blank_or_control(line[i]) && line[i] != ';' && line[i] != ',')
        ++i;
    std::string word = line.substr(0, std::min<std::size_t>(i, 128));
    // Exactly one separator goes too: "A;;B" leaves ";B", whose next word is empty. Characters of
    // a word past 128 are dropped.
    line.erase(0, std::min(i + 1, line.size()));
    return word;
}

void next_command(Kit& kit) {
    TerminalState& term = kit.term;
    if (term.line_count == PAGE_STOPPED) term.line_count = PAGE_START;
    std::string line(term.command_line.view());
    term.command_word = split_word(line);
    term.command_line = line;
    // Keeps the low 16 bits, so 65535 becomes -1.
    term.command_value = static_cast<std::int16_t>(
        static_cast<std::uint16_t>(text_to_number(term.command_word.view()) & 0xFFFF));
}

char command_char(const Kit& kit, std::size_t i) {
    return i < kit.term.command_word.size() ? kit.term.command_word[i] : '\0';
}

void push_back_command(Kit& kit) {
    TerminalState& term = kit.term;
    // command_word keeps its value, so a second call would prepend it again.
    if (!term.command_word.empty())
        term.command_line = term.command_word.str() + " " + term.command_line.str();
    term.command_line = trim_right(term.command_line.view());
}

} // namespace trevanti::kit
