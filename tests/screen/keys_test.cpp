/*
 * Feeds terminal bytes to the key decoder and compares the PC key codes that come out. The decoder
 * keeps state between calls: feed appends the codes it is sure of and holds back an unfinished
 * sequence or character, and flush forces out what is held. Most cases go through a helper that
 * does both on a fresh decoder; the last two tests call them separately to check the holding
 * itself.
 */
#include "screen/keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace trevanti::screen {
namespace {

// The PC codes of the bytes, the sequence taken as complete at the end.
std::vector<int> decoded(std::string_view bytes, KeyDecoder::Options options = {}) {
    // Without the flush a lone Esc would give nothing, since it could still be the start of a
    // longer sequence.
    KeyDecoder decoder(options);
    std::vector<int> out;
    decoder.feed(bytes, out);
    decoder.flush(out);
    return out;
}

// A key without a character is two codes, a 0 and then its scan code, so F1 is {0, 59}.
std::vector<int> ext(int scan) {
    return {0, scan};
}

// The number after the semicolon is the modifier: 2 is Shift, 3 is Alt and 5 is Ctrl. Shifted
// function keys count up from 84, so Shift-F10 is 84 + 9 = 93. Esc and a digit are joined from two
// strings because a hex escape would swallow the digit, and the NUL case gives its length because
// a plain literal would end at the NUL.
TEST(KeyDecoder, BytesBecomePcCodes) {
    const struct {
        const char* name;
        std::string bytes;
        std::vector<int> codes;
    } cases[] = {
        {"letters", "aZ", {'a', 'Z'}},
        {"Enter, Tab, Backspace", "\r\t\b", {13, 9, 8}},
        {"DEL is the PC's Backspace", "\x7f", {8}},
        {"Esc alone", "\x1b", {27}},
        {"Esc then a digit", std::string("\x1b") + "1", {27, '1'}},
        {"Esc Esc", "\x1b\x1b", {27, 27}},
        {"Esc [ with nothing after", "\x1b[", {27, '['}},
        {"Alt with a letter", "\x1bx", ext(45)},
        {"Alt-O is not a sequence", "\x1bO", ext(24)},
        {"F1 (SS3)", "\x1bOP", ext(59)},
        {"F4 (SS3)", "\x1bOS", ext(62)},
        {"F5", "\x1b[15~", ext(63)},
        {"F10", "\x1b[21~", ext(68)},
        {"F11", "\x1b[23~", ext(133)},
        {"F12", "\x1b[24~", ext(134)},
        {"rxvt F1", "\x1b[11~", ext(59)},
        {"Linux console F3", "\x1b[[C", ext(61)},
        {"Shift-F1", "\x1b[1;2P", ext(84)},
        {"Shift-F10", "\x1b[21;2~", ext(93)},
        {"Ctrl-F2", "\x1b[1;5Q", ext(95)},
        {"Alt-F10", "\x1b[21;3~", ext(113)},
        {"Shift-F12", "\x1b[24;2~", ext(136)},
        {"F13 is Shift-F1 (xterm's terminfo)", "\x1b[25~", ext(84)},
        {"up, down, right, left", "\x1b[A\x1b[B\x1b[C\x1b[D", {0, 72, 0, 80, 0, 77, 0, 75}},
        {"application cursor keys", "\x1bOA\x1bOH\x1bOF", {0, 72, 0, 71, 0, 79}},
        {"Home, End", "\x1b[H\x1b[F", {0, 71, 0, 79}},
        {"Home, End (vt220)", "\x1b[1~\x1b[4~", {0, 71, 0, 79}},
        {"Ins, Del, PgUp, PgDn", "\x1b[2~\x1b[3~\x1b[5~\x1b[6~", {0, 82, 0, 83, 0, 73, 0, 81}},
        {"Shift-Tab", "\x1b[Z", ext(15)},
        {"keypad 5", "\x1b[E", ext(76)},
        {"an unknown sequence is dropped", "\x1b[99~x", {'x'}},
        {"Ctrl-Up has no code", "\x1b[1;5A", {}},
        {"a broken sequence leaves the next byte", "\x1b[1\rz", {13, 'z'}},
        {"UTF-8 letter in CP437", "\xc3\xa9", {0x82}},
        {"UTF-8 box corner", "\xe2\x94\x8c", {0xDA}},
        {"UTF-8 without a CP437 glyph", std::string("\xe2\x82\xac") + "a", {'a'}},
        {"a NUL is dropped", std::string("\0a", 2), {'a'}},
    };
    for (const auto& c : cases) EXPECT_EQ(decoded(c.bytes), c.codes) << c.name;
}

TEST(KeyDecoder, TheLinuxConsoleShiftsFunctionKeysByTen) {
    const KeyDecoder::Options linux_console{true, true};
    // The default options read this same sequence as F11, code 133.
    EXPECT_EQ(decoded("\x1b[23~", linux_console), ext(84)); // Shift-F1
    EXPECT_EQ(decoded("\x1b[34~", linux_console), ext(93)); // Shift-F10
    EXPECT_EQ(decoded("\x1b[[E", linux_console), ext(63));  // F5
}

TEST(KeyDecoder, WithoutUtf8TheMetaBitIsAlt) {
    const KeyDecoder::Options meta{false, false};
    EXPECT_EQ(decoded("\xe1", meta), ext(30)); // meta-a
    // Without its top bit 0xB1 is the digit 1, which gives no code here, while 0xE1 becomes 'a'
    // and so Alt-A.
    EXPECT_EQ(decoded("\xb1", meta), (std::vector<int>{}));
}

TEST(KeyDecoder, ASequenceSplitAcrossReadsIsHeldUntilItEnds) {
    // One decoder must see all the pieces, since the held bytes live in it; only the final "~"
    // completes F5.
    KeyDecoder decoder;
    std::vector<int> out;
    for (const char* piece : {"\x1b", "[", "1", "5"}) {
        decoder.feed(piece, out);
        EXPECT_TRUE(out.empty()) << piece;
        EXPECT_TRUE(decoder.holding()) << piece;
    }
    decoder.feed("~", out);
    EXPECT_EQ(out, ext(63));
    EXPECT_FALSE(decoder.holding());

    out.clear();
    decoder.feed("\xe2\x94", out); // a character cut in two
    EXPECT_TRUE(out.empty());
    decoder.feed("\x8c", out);
    EXPECT_EQ(out, std::vector<int>{0xDA});
}

TEST(KeyDecoder, FlushTakesWhatIsHeldAsItStands) {
    KeyDecoder decoder;
    std::vector<int> out;
    decoder.feed("a\x1b", out);
    // The letter comes out at once, and only the Esc after it is held.
    EXPECT_EQ(out, std::vector<int>{'a'});
    decoder.flush(out);
    EXPECT_EQ(out, (std::vector<int>{'a', 27}));
    out.clear();
    // 0xC3 less 0x80 is 0x43, 'C', so the flush gives the code of Alt-C even though UTF-8 is on.
    decoder.feed("\xc3", out); // a lead byte that never got its second: meta-C
    decoder.flush(out);
    EXPECT_EQ(out, ext(46));
}

} // namespace
} // namespace trevanti::screen
