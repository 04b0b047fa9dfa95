#include "kit/terminal/charset.h"
#include "kit/terminal/line_input.h"
#include "kit/terminal/output.h"
#include "platform/master_environment.h"
#include "tests/kit/kit_fixture.h"
#include "tests/support/memory_connection.h"

#include <gtest/gtest.h>

namespace trevanti {
namespace {

using testing::KitFixture;

TEST(Charset, Cp437BecomesUtf8AndControlsPassUntouched) {
    EXPECT_EQ(kit::cp437_text_to_utf8("\xC9\xCD\xBB"), "\u2554\u2550\u2557"); // box corners
    EXPECT_EQ(kit::cp437_text_to_utf8("\x82t\xE9"), "\u00E9t\u0398");
    const std::string controls = "\x1b[1;31mA\r\n\x07\x01\x7f";
    EXPECT_EQ(kit::cp437_text_to_utf8(controls), controls);
    EXPECT_EQ(kit::cp437_text_to_utf8("\xFF"), "\u00A0");
}

std::string decoded(std::string_view utf8) {
    kit::Utf8Decoder d;
    std::deque<std::uint8_t> out;
    for (char c : utf8) d.take(static_cast<std::uint8_t>(c), out);
    return {out.begin(), out.end()};
}

TEST(Charset, TypedUtf8BecomesCp437) {
    const struct {
        std::string in;
        std::string out;
    } cases[] = {
        {"\u00E9", "\x82"},           // é
        {"caf\u00E9!", "caf\x82!"},   // mixed with ASCII
        {"\u2550\u00A0", "\xCD\xFF"}, // box line, no-break space
        {"\u263A", "?"},              // a glyph of a control byte stays out
        {"\u20AC", "?"},              // not in code page 437
        {"\xF0\x9F\x98\x80", "?"},    // four bytes
        {"\xC3", ""},                 // still open
        {"\xC3"
         "A",
         "?A"},                // broken off by a plain byte
        {"\xC0\xAF", "??"},    // overlong lead, stray continuation
        {"\xE0\x80\xAF", "?"}, // overlong in three bytes
        {"\xED\xA0\x80", "?"}, // a surrogate
        {"\xFF\xFE", "??"},
    };
    for (const auto& c : cases) EXPECT_EQ(decoded(c.in), c.out) << c.in;
}

TEST(Charset, TheConnectionTranslatesBothWaysAndTakesOneByteAtATime) {
    testing::MemoryConnection line;
    kit::Utf8Connection utf8(line);
    utf8.send("\xDA\xC4\xBF ok");
    EXPECT_EQ(line.sent(), "\u250C\u2500\u2510 ok");
    line.type("\u00E9x");
    ASSERT_TRUE(utf8.has_byte());
    // What is not needed for the byte stays with the line, which stays readable.
    EXPECT_TRUE(line.has_byte());
    EXPECT_EQ(utf8.get_byte(), 130);
    EXPECT_EQ(utf8.get_byte(), 'x');
    EXPECT_EQ(utf8.get_byte(), -1);
    line.type("\xC3");
    EXPECT_FALSE(utf8.has_byte());
    line.type("\xA9");
    EXPECT_EQ(utf8.get_byte(), 130);
}

class ProbeTest : public KitFixture {
  protected:
    bool probe(std::string_view answer) {
        kit::Kit& kit = k();
        line.type(answer);
        return kit::probe_utf8(kit, line).utf8;
    }
    testing::MemoryConnection line;
};

TEST_F(ProbeTest, ColumnBelowThreeIsUtf8) {
    EXPECT_TRUE(probe("\x1b[5;1R"));
    EXPECT_EQ(line.sent().substr(0, 8), "\r\xEF\xBB\xBF\x1b[6n");
    EXPECT_EQ(k().term.typeahead, "");
}

TEST_F(ProbeTest, ColumnFourIsCp437AndTypedKeysAreKept) {
    EXPECT_FALSE(probe("1\x1b[12;4R"));
    EXPECT_EQ(k().term.typeahead, "1");
}

TEST_F(ProbeTest, NoAnswerWithinASecondIsCp437) {
    const std::uint64_t before = clock.monotonic_ms();
    EXPECT_FALSE(probe("x"));
    EXPECT_GE(clock.monotonic_ms() - before, 1000u);
    EXPECT_EQ(k().term.typeahead, "x");
}

TEST_F(ProbeTest, TheNodesSettingChoosesTheTranslation) {
    const struct {
        kit::Charset charset;
        bool host_translates;
        const char* answer;
        bool translated;
    } cases[] = {
        {kit::Charset::Cp437, false, "\x1b[1;1R", false},
        {kit::Charset::Utf8, false, "", true},
        {kit::Charset::Utf8, true, "", false},
        {kit::Charset::Detect, false, "\x1b[1;1R", true},
        {kit::Charset::Detect, false, "\x1b[1;4R", false},
        {kit::Charset::Detect, true, "\x1b[1;1R", false},
    };
    for (const auto& c : cases) {
        kit::Kit& kit = make_kit();
        testing::MemoryConnection port;
        port.type(c.answer);
        kit.port = &port;
        kit.caller.LocalLogin = false;
        kit.settings.charset = c.charset;
        kit.settings.host_translates = c.host_translates;
        kit::start_charset(kit);
        kit::out_text(kit, "\xB3");
        EXPECT_EQ(port.sent().ends_with("\u2502"), c.translated) << port.sent();
        EXPECT_EQ(port.sent().ends_with("\xB3"), !c.translated);
        // No probe unless the node asks for detection.
        EXPECT_EQ(port.sent().find("\x1b[6n") != std::string::npos,
                  c.charset == kit::Charset::Detect && !c.host_translates);
    }
}

// The visit's terminal is asked once: the menu's later starts take the answer from the
// master environment.
TEST_F(ProbeTest, TheAnswerIsKeptForTheVisit) {
    auto block = platform::MasterEnvironmentFile::create(platform::env_block_build({}, 512));
    ASSERT_TRUE(block);
    env.set(platform::MASTER_ENVIRONMENT_VARIABLE, block->path());
    for (const char* answer : {"\x1b[3;1R", ""}) {
        kit::Kit& kit = make_kit();
        testing::MemoryConnection port;
        port.type(answer);
        kit.port = &port;
        kit.caller.LocalLogin = false;
        kit.settings.charset = kit::Charset::Detect;
        kit::start_charset(kit);
        EXPECT_EQ(port.sent().find("\x1b[6n") != std::string::npos, *answer != '\0');
        kit::out_text(kit, "\xB3");
        EXPECT_TRUE(port.sent().ends_with("\u2502")) << answer;
    }
    EXPECT_EQ(platform::GetMasterVariable(platform::FindMasterEnvironment(env), "TRCHARSET"),
              "UTF8");
}

// What CTTY needs is kept at every start: the line, telnet, the character set in effect; a
// caller at the node leaves nothing, and removes what an earlier caller left.
TEST_F(ProbeTest, TheCallersLineIsKeptForCtty) {
    auto block = platform::MasterEnvironmentFile::create(platform::env_block_build({}, 512));
    ASSERT_TRUE(block);
    env.set(platform::MASTER_ENVIRONMENT_VARIABLE, block->path());
    struct Case {
        const char* what;
        std::string line; // as the port opened it; empty: a caller at the node
        bool telnet;
        kit::Charset charset;
        bool host_translates;
        std::string kept_line, kept_telnet, kept_charset;
    } cases[] = {
        {"telnet, UTF-8", "telnet:5", true, kit::Charset::Utf8, false, "telnet:5", "Y", "UTF8"},
        {"a serial line in CP437", "/dev/ttyS0", false, kit::Charset::Cp437, false, "/dev/ttyS0",
         "N", "CP437"},
        {"a host that translates", "fd:4", false, kit::Charset::Utf8, true, "fd:4", "N", "HOST"},
        {"a caller at the node", "", false, kit::Charset::Utf8, false, "", "", ""},
    };
    for (const Case& c : cases) {
        kit::Kit& kit = make_kit();
        testing::MemoryConnection port;
        kit.port = c.line.empty() ? nullptr : &port;
        kit.caller.LocalLogin = c.line.empty();
        kit.caller.opened_line = c.line;
        kit.caller.opened_line_telnet = c.telnet;
        kit.settings.charset = c.charset;
        kit.settings.host_translates = c.host_translates;
        kit::start_charset(kit);
        kit::keep_caller_line(kit);
        const platform::EnvironmentBlock b = platform::FindMasterEnvironment(env);
        EXPECT_EQ(platform::GetMasterVariable(b, "TRCTTY"), c.kept_line) << c.what;
        EXPECT_EQ(platform::GetMasterVariable(b, "TRCTTYTELNET"), c.kept_telnet) << c.what;
        EXPECT_EQ(platform::GetMasterVariable(b, "TRCTTYCHARSET"), c.kept_charset) << c.what;
    }
}

// What the caller's keys become behind the filter, arrival by arrival; "+" in a case moves the
// clock past the moment for which the start of a report is held.
TEST_F(ProbeTest, ALateReportIsTakenOutAndEverythingElsePasses) {
    const struct {
        const char* name;
        std::vector<std::string> arrivals;
        std::string keys;
    } cases[] = {
        {"the late answer, then Enter", {"\x1b[1;1R\r"}, "\r"},
        {"the answer in pieces", {"\x1b[1", ";1", "R5\r"}, "5\r"},
        {"an arrow key", {"\x1b[A5"}, "\x1b[A5"},
        {"a report broken off", {"\x1b[12;x"}, "\x1b[12;x"},
        {"Esc, then the answer", {"\x1b\x1b[2;3Rx"}, "\x1bx"},
        {"a lone Esc passes after a moment", {"\x1b", "+"}, "\x1b"},
        {"a second report is the caller's", {"\x1b[1;1R\x1b[1;1R"}, "\x1b[1;1R"},
        {"digits without end", {"\x1b[123456"}, "\x1b[123456"},
    };
    for (const auto& c : cases) {
        testing::MemoryConnection port;
        kit::LateReportFilter filter(port, clock);
        std::string keys;
        for (const std::string& arrival : c.arrivals) {
            if (arrival == "+")
                clock.advance_ms(1000);
            else
                port.type(arrival);
            for (int b; (b = filter.get_byte()) >= 0;) keys += static_cast<char>(b);
        }
        EXPECT_EQ(keys, c.keys) << c.name;
    }
}

// The answer coming after the probe's second: it neither opens a category nor reaches the
// line the caller types next.
TEST_F(ProbeTest, ALateAnswerNeverBecomesTypedKeys) {
    kit::Kit& kit = make_kit();
    testing::MemoryConnection port;
    kit.port = &port;
    kit.caller.LocalLogin = false;
    kit.user.bytes[kit::usr::PAGE_LENGTH] = 23;
    kit.settings.charset = kit::Charset::Detect;
    kit::start_charset(kit);
    port.type("\x1b[1;1R\r1\r");
    std::string first, second;
    kit::read_line(kit, first, 80, true);
    kit::read_line(kit, second, 80, true);
    EXPECT_EQ(first, "");
    EXPECT_EQ(second, "1");
    kit::out_text(kit, "\xB3");
    EXPECT_TRUE(port.sent().ends_with("\xB3")); // still taken for CP437
}

} // namespace
} // namespace trevanti
