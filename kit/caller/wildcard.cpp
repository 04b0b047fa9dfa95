/*
 * Matches file names against DOS-style patterns. wildcard_match answers two special patterns
 * itself and gives the rest to Matcher, which walks pattern and name side by side and recurses at
 * a star. Only the name is upper-cased, so a lower-case letter in a pattern matches nothing.
 */
#include "kit/caller/wildcard.h"

#include "platform/ascii.h"

#include <cstdint>
#include <string>
#include <vector>

namespace trevanti::kit {

namespace {

constexpr std::size_t NAME_WIDTH = 12;
constexpr std::size_t PATTERN_MAX = 255;

class Matcher {
  public:
    Matcher(std::string_view pattern, std::string_view name)
        : pattern_(pattern.substr(0, PATTERN_MAX)), name_(name.substr(0, NAME_WIDTH)) {
        if (name_.empty() || name_.back() != ' ') name_ += ' ';
        name_ = platform::ascii_upper(name_);
        // The extra pattern row is for a position just past the end. Stars look up only non-blank
        // name positions, so the index stays within the table.
        known_.assign((pattern_.size() + 1) * name_.size(), UNKNOWN);
    }

    bool run() { return match(0, 0); }

  private:
    static constexpr std::int8_t UNKNOWN = -1;

    // Past the end of the name reads as the blank that ends it.
    char name_at(std::size_t j) const { return j < name_.size() ? name_[j] : ' '; }

    bool match(std::size_t i, std::size_t j) {
        for (;;) {
            const char c = name_at(j);
            if (i >= pattern_.size()) return c == ' ';
            const char p = pattern_[i];
            if (p == c || (p == '?' && c != ' ')) {
                ++i;
                ++j;
                continue;
            }
            if (c == ' ') return false;
            if (p != '*') return false;
            if (i + 1 == pattern_.size()) return true;
            for (std::size_t k = j; name_at(k) != ' '; ++k)
                if (match_rest(i + 1, k)) return true;
            return false;
        }
    }

    // A star tries every remaining position; remembering the answers keeps patterns full of
    // stars from taking exponential time.
    bool match_rest(std::size_t i, std::size_t j) {
        std::int8_t& slot = known_[i * name_.size() + j];
        if (slot == UNKNOWN) slot = match(i, j) ? 1 : 0;
        return slot == 1;
    }

    std::string_view pattern_;
    std::string name_;
    std::vector<std::int8_t> known_;
};

} // namespace

bool wildcard_match(std::string_view pattern, std::string_view name) {
    // Answered here because the matcher would insist on a dot in the name.
    if (pattern == "*.*") return true;
    if (pattern == "*.") {
        const std::size_t dot = name.find('.');
        // A dot counts only within the first nine characters: README.TXT has it at index 6, and 7
        // is not above 9, so "*." does not match.
        return dot == std::string_view::npos || dot + 1 > 9;
    }
    return Matcher(pattern, name).run();
}

} // namespace trevanti::kit
