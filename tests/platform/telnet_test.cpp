/*
 * Drives TelnetCodec with handmade byte sequences and no connection: decode splits what arrives
 * into data for the program and replies for the other side, and encode prepares data for the wire.
 * The codec remembers a half-received command, the state of each option and the last window size,
 * so what a byte means depends on what came before. Table cases therefore start with a fresh
 * codec, and opening is called first where our offers should already be pending. The negotiation
 * tests guard the rule that keeps two sides from answering each other forever.
 */
#include "platform/telnet.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace trevanti {
namespace {

using platform::TelnetCodec;
namespace tn = platform::telnet;

// Takes ints so that values above 127 can be listed without narrowing errors, and appends them one
// at a time so that zero bytes survive.
std::string bytes(std::initializer_list<int> list) {
    std::string s;
    for (int b : list) s += static_cast<char>(b);
    return s;
}

// A negotiation command is three bytes; DO NAWS, for example, is 255 253 31.
std::string option(int verb, int opt) {
    return bytes({tn::IAC, verb, opt});
}

struct Decoded {
    std::string data;
    std::string replies;
};

// Returns only what this call produced, while the codec, passed by reference, carries its state on
// to the next call.
Decoded decode(TelnetCodec& codec, const std::string& wire) {
    Decoded d;
    codec.decode({reinterpret_cast<const std::uint8_t*>(wire.data()), wire.size()}, d.data,
                 d.replies);
    return d;
}

// NAWS, TTYPE and TIMING_MARK are option numbers, which follow a verb; NOP, AYT, IP and GA are
// commands that stand directly after IAC.
constexpr int NAWS = 31, TTYPE = 24, TIMING_MARK = 6, NOP = 241, AYT = 246, IP = 244, GA = 249;

struct DataCase {
    const char* what;
    std::string wire;
    std::string data;
};

TEST(TelnetCodecTest, DataComesThroughWithCommandsTakenOut) {
    // After a CR, one LF or NUL is swallowed, so 13 10 arrives as 13; a command in between cancels
    // that and the LF stays. Inside a subnegotiation 255 255 is a data byte, and only 255 240
    // closes it properly. None of these inputs may cause a reply, not even AYT.
    const std::vector<DataCase> cases = {
        {"plain text", "hello", "hello"},
        {"doubled IAC is one 0xFF", bytes({'a', 255, 255, 'b'}), bytes({'a', 255, 'b'})},
        {"CR NUL", bytes({'x', 13, 0, 'y'}), bytes({'x', 13, 'y'})},
        {"CR LF", bytes({'x', 13, 10, 'y'}), bytes({'x', 13, 'y'})},
        {"CR then another byte", bytes({13, 'z'}), bytes({13, 'z'})},
        {"CR CR NUL", bytes({13, 13, 0}), bytes({13, 13})},
        {"LF on its own stays", bytes({10, 'q'}), bytes({10, 'q'})},
        {"NUL on its own stays", bytes({0, 'q'}), bytes({0, 'q'})},
        {"one-byte commands", bytes({'a', 255, NOP, 255, AYT, 255, IP, 255, GA, 'b'}), "ab"},
        {"subnegotiation with a doubled IAC inside",
         bytes({'a', 255, 250, NAWS, 0, 80, 255, 255, 24, 255, 240, 'b'}), "ab"},
        {"unfinished subnegotiation ends at the next command",
         bytes({255, 250, TTYPE, 0, 'v', 't', 255, NOP, 'k'}), "k"},
        {"CR, then a command, then LF", bytes({13, 255, NOP, 10}), bytes({13, 10})},
    };
    for (const DataCase& c : cases) {
        TelnetCodec codec;
        const Decoded d = decode(codec, c.wire);
        EXPECT_EQ(d.data, c.data) << c.what;
        EXPECT_EQ(d.replies, "") << c.what;
    }
}

TEST(TelnetCodecTest, StateCarriesAcrossReads) {
    // Holds one of each sequence that a read can cut in two: CR NUL, a doubled IAC, an option
    // request, a subnegotiation and CR LF.
    const std::string wire =
        bytes({'a', 13, 0, 255, 255, 255, 253, NAWS, 255, 250, 1, 2, 255, 240, 'b', 13, 10, 'c'});
    TelnetCodec whole;
    const Decoded all = decode(whole, wire);
    TelnetCodec split;
    Decoded pieces;
    // One byte per call puts a cut at each possible position.
    for (char c : wire) {
        const Decoded one = decode(split, std::string(1, c));
        pieces.data += one.data;
        pieces.replies += one.replies;
    }
    EXPECT_EQ(all.data, bytes({'a', 13, 255, 'b', 13, 'c'}));
    EXPECT_EQ(pieces.data, all.data);
    EXPECT_EQ(pieces.replies, all.replies);
    // Window size is something we ask of the other side, so a request that we report one is
    // refused.
    EXPECT_EQ(all.replies, option(tn::WONT, NAWS));
}

// The comparison is exact, so the order of the offers counts as well. WILL speaks for our
// direction and DO asks for theirs, which is why binary appears twice.
TEST(TelnetCodecTest, OpeningOffersEchoNoGoAheadAndBinaryBothWays) {
    TelnetCodec codec;
    EXPECT_EQ(codec.opening(), option(tn::WILL, tn::ECHO) +
                                   option(tn::WILL, tn::SUPPRESS_GO_AHEAD) +
                                   option(tn::WILL, tn::BINARY) + option(tn::DO, tn::BINARY));
}

// When opened is set, opening has run and our offers are pending, so a DO is an answer to them;
// otherwise the same DO is a fresh request.
struct NegotiationCase {
    const char* what;
    bool opened;
    std::string received;
    std::string replies;
};

TEST(TelnetCodecTest, AnswersChangeStateOnly) {
    // A reply is due only when a request changes something. In the switching-off case the DO
    // accepts our pending offer silently, the first DONT turns echo off and draws a WONT, and the
    // second finds it already off and draws nothing.
    const std::vector<NegotiationCase> cases = {
        {"agreement to our offer is not answered", true,
         option(tn::DO, tn::ECHO) + option(tn::DO, tn::SUPPRESS_GO_AHEAD), ""},
        {"refusal of our offer is not answered", true, option(tn::DONT, tn::ECHO), ""},
        {"a request for what we offer is agreed once", false,
         option(tn::DO, tn::ECHO) + option(tn::DO, tn::ECHO), option(tn::WILL, tn::ECHO)},
        {"an option we do not do is refused", true, option(tn::DO, TIMING_MARK),
         option(tn::WONT, TIMING_MARK)},
        {"an option of theirs we do not want is refused", true,
         option(tn::WILL, NAWS) + option(tn::WILL, TTYPE),
         option(tn::DONT, NAWS) + option(tn::DONT, TTYPE)},
        {"their binary, as asked, is taken without answer", true, option(tn::WILL, tn::BINARY), ""},
        {"their go-ahead suppression is welcome", false, option(tn::WILL, tn::SUPPRESS_GO_AHEAD),
         option(tn::DO, tn::SUPPRESS_GO_AHEAD)},
        {"switching off what is on is confirmed once", true,
         option(tn::DO, tn::ECHO) + option(tn::DONT, tn::ECHO) + option(tn::DONT, tn::ECHO),
         option(tn::WONT, tn::ECHO)},
        {"their binary switched off is confirmed once", true,
         option(tn::WILL, tn::BINARY) + option(tn::WONT, tn::BINARY) + option(tn::WONT, tn::BINARY),
         option(tn::DONT, tn::BINARY)},
        {"a refusal of something never on is not answered", false,
         option(tn::WONT, NAWS) + option(tn::DONT, TIMING_MARK), ""},
    };
    for (const NegotiationCase& c : cases) {
        TelnetCodec codec;
        if (c.opened) codec.opening();
        const Decoded d = decode(codec, c.received);
        EXPECT_EQ(d.data, "") << c.what;
        EXPECT_EQ(d.replies, c.replies) << c.what;
    }
}

TEST(TelnetCodecTest, OptionsInForceFollowTheNegotiation) {
    TelnetCodec codec;
    codec.opening();
    // The two binary commands concern opposite directions: DONT turns down ours and WILL agrees to
    // theirs, so one ends up off and the other on.
    decode(codec,
           option(tn::DO, tn::ECHO) + option(tn::DONT, tn::BINARY) + option(tn::WILL, tn::BINARY));
    EXPECT_TRUE(codec.ours(tn::ECHO));
    EXPECT_FALSE(codec.ours(tn::BINARY));
    EXPECT_FALSE(codec.ours(tn::SUPPRESS_GO_AHEAD)); // offered, not yet agreed
    EXPECT_TRUE(codec.theirs(tn::BINARY));
}

// Two sides that both start negotiating settle after a few exchanges.
TEST(TelnetCodecTest, TwoSidesStopAnsweringEachOther) {
    TelnetCodec a, b;
    // Both openings are made before either side reads, as when the offers cross on the line.
    std::string to_b = a.opening(), to_a = b.opening();
    int rounds = 0;
    // Round one draws a refusal of echo and an agreement to suppress go-ahead from each side;
    // round two draws nothing, so the loop ends. The cap of 10 turns an endless exchange into a
    // failed test instead of a hang.
    while ((!to_a.empty() || !to_b.empty()) && rounds < 10) {
        const Decoded at_b = decode(b, to_b);
        const Decoded at_a = decode(a, to_a);
        EXPECT_EQ(at_a.data + at_b.data, "");
        to_b = at_a.replies;
        to_a = at_b.replies;
        ++rounds;
    }
    EXPECT_LT(rounds, 4);
    EXPECT_TRUE(a.ours(tn::BINARY) && a.theirs(tn::BINARY));
    EXPECT_TRUE(a.ours(tn::SUPPRESS_GO_AHEAD) && a.theirs(tn::SUPPRESS_GO_AHEAD));
    EXPECT_FALSE(a.theirs(tn::ECHO)); // both offered echo; each refuses the other's
}

// An empty size means that what was received holds no usable report.
struct WindowCase {
    const char* what;
    std::string received;
    std::optional<platform::WindowSize> size;
};

// Asked for once, the window size comes as a subnegotiation, IAC doubled inside it.
TEST(TelnetCodecTest, TheWindowSizeIsAskedAndTaken) {
    const std::string agreed = option(tn::WILL, NAWS);
    // A report is width, then height, two bytes each with the high byte first: 0 132 0 43 is 132
    // by 43. In the doubled case 1 255 255 0 30 shrinks to 1 255 0 30, and 1 * 256 + 255 gives
    // 511. Zeros mean the size is unknown, and a report of two bytes is ignored.
    const std::vector<WindowCase> cases = {
        {"a report", agreed + bytes({255, 250, NAWS, 0, 80, 0, 25, 255, 240}),
         platform::WindowSize{80, 25}},
        {"the last of two reports",
         bytes({255, 250, NAWS, 0, 80, 0, 25, 255, 240}) +
             bytes({255, 250, NAWS, 0, 132, 0, 43, 255, 240}),
         platform::WindowSize{132, 43}},
        {"a doubled IAC in the size", bytes({255, 250, NAWS, 1, 255, 255, 0, 30, 255, 240}),
         platform::WindowSize{511, 30}},
        {"a side that cannot tell", bytes({255, 250, NAWS, 0, 0, 0, 0, 255, 240}), std::nullopt},
        {"a report cut short", bytes({255, 250, NAWS, 0, 80, 255, 240}), std::nullopt},
    };
    for (const WindowCase& c : cases) {
        TelnetCodec codec;
        codec.opening();
        EXPECT_EQ(codec.ask_window_size(), option(tn::DO, NAWS)) << c.what;
        EXPECT_EQ(codec.ask_window_size(), "") << c.what; // asked once
        const Decoded d = decode(codec, c.received);
        EXPECT_EQ(d.replies, "") << c.what; // the agreement to what we asked is not answered
        EXPECT_EQ(codec.take_window_size(), c.size) << c.what;
        // Taking the size uses it up, so a caller sees each report once.
        EXPECT_EQ(codec.take_window_size(), std::nullopt) << c.what;
    }
}

// Seven bytes become ten, one more for each 255. CR, NUL and 254 pass unchanged, so encode adds no
// NUL or LF after a CR.
TEST(TelnetCodecTest, EncodingDoublesIacOnly) {
    std::string wire;
    TelnetCodec::encode(bytes({'a', 255, 13, 0, 254, 255, 255}), wire);
    EXPECT_EQ(wire, bytes({'a', 255, 255, 13, 0, 254, 255, 255, 255, 255}));
}

} // namespace
} // namespace trevanti
