/*
 * Checks wildcard_match against a table of pattern and name pairs, then against patterns with very
 * many stars.
 */
#include "kit/caller/wildcard.h"

#include <gtest/gtest.h>

#include <string>

namespace trevanti::kit {
namespace {

struct MatchCase {
    std::string pattern;
    std::string name;
    bool matches;
};

// A star may match nothing before further text, so A*B takes AB, but a star that ends the pattern
// needs a character, so A* refuses A. Trailing blanks are ignored on both sides. The pattern *.*
// takes even an empty name, and *. goes by where the first dot stands.
TEST(WildcardMatch, Table) {
    const MatchCase cases[] = {
        {"*.*", "README.TXT", true},
        {"*.*", "", true},
        {"*.", "README", true},
        {"*.", "README.TXT", false},
        {"*.", "ABCDEFGHI.X", true}, // first dot at position 10
        {"*.", "ABCDEFGH.X", false}, // first dot at position 9
        {"*.", "", true},
        {"A*", "AB", true},
        {"A*", "A", false},
        {"*.TXT", "README.TXT", true},
        {"*.TXT", "readme.txt", true},  // the name is upper-cased
        {"*.txt", "README.TXT", false}, // the pattern is not
        {"*.TXT", "README.DOC", false},
        {"*.TXT", "README.TXTX", false},
        {"R?ADME.TXT", "README.TXT", true},
        {"README.TX?", "README.TX", false}, // ? never matches the end
        {"README.TXT", "README.TXT", true},
        {"README", "README.TXT", false},
        {"ABCDEFGH.TXT", "ABCDEFGH.TXTX", true}, // the name is cut to 12
        {"ABCDEFGH.TXTX", "ABCDEFGH.TXTX", false},
        {"*", "X", true},
        {"*", "", false},
        {"", "", true},
        {"", "A", false},
        {"A", "A ", true},
        {"A*B", "AB", true},
        {"A*B", "AXXB", true},
        {"A*B", "AXXC", false},
        {"*.Z*", "A.ZIP", true},
        {"*.Z*", "A.Z", false},
        {"?", "", false},
        {"A B", "A B", true},
        {"A ", "A", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(wildcard_match(c.pattern, c.name), c.matches)
            << "pattern [" << c.pattern << "] name [" << c.name << "]";
}

// There is no B to find. A matcher that tried each way of sharing 12 characters among 200 stars
// would practically never return, so a hang here is a failure too.
TEST(WildcardMatch, ManyStarsFailQuickly) {
    std::string pattern;
    for (int i = 0; i < 60; ++i) pattern += "*A";
    pattern += "*B";
    EXPECT_FALSE(wildcard_match(pattern, "AAAAAAAAAAAA"));
    EXPECT_FALSE(wildcard_match(std::string(200, '*') + "B", "AAAAAAAAAAAA"));
}

} // namespace
} // namespace trevanti::kit
