/*
 * Feeds short INI texts to read_trevanti_ini and checks either the settings or the error that
 * comes back. Each call stands alone: it takes the text, the node's number as text and, where a
 * test passes them, the settings to start from. The good texts show the order of precedence:
 * starting settings first, then [board], then the section of the node asked for. The last test
 * leaves the reader and checks within_page_hours on the two minute values that PageHours fills.
 */
#include "kit/core/trevanti_ini.h"

#include <gtest/gtest.h>

namespace trevanti {
namespace {

using kit::Charset;
using kit::read_trevanti_ini;

// A comment and an empty section count as a valid file, so what comes back is the starting
// settings unchanged.
TEST(TrevantiIni, DefaultsWithoutAnyKey) {
    const kit::TrevantiIniResult r = read_trevanti_ini("; nothing set\r\n[board]\r\n", "1");
    ASSERT_TRUE(r.ok) << r.error;
    const kit::TrevantiSettings& s = r.settings;
    EXPECT_EQ(s.board_name, "");
    EXPECT_EQ(s.sysop_name, "Sysop");
    EXPECT_EQ(s.caller_log, "CALLERS.LOG");
    EXPECT_EQ(s.logoff_screen, "");
    // Page hours are kept as minutes after midnight: 08:00 is 480 and 22:00 is 1320.
    EXPECT_EQ(s.page_start, 8 * 60);
    EXPECT_EQ(s.page_end, 22 * 60);
    EXPECT_EQ(s.keyboard_timeout, 10);
    EXPECT_TRUE(s.pass_all_characters);
    EXPECT_FALSE(s.use_alias);
    EXPECT_FALSE(s.telnet);
    EXPECT_EQ(s.charset, Charset::Cp437);
    EXPECT_FALSE(s.host_translates);
    EXPECT_EQ(s.com_port, 1);
}

// A drop-file host's caller is asked for UTF-8 unless the file says otherwise; a PCBoard
// node keeps CP437.
TEST(TrevantiIni, TheCharsetDefaultDependsOnTheHost) {
    // The rows without a Charset key show the host's default; the others show that a key in either
    // section overrides it, whichever host it is.
    const struct {
        bool drop_file_host;
        const char* text;
        Charset expected;
    } cases[] = {
        {false, "", Charset::Cp437},
        {true, "", Charset::Detect},
        {true, "[board]\nBoardName = X\n", Charset::Detect},
        {true, "[board]\nCharset = cp437\n", Charset::Cp437},
        {true, "[node 1]\nCharset = utf8\n", Charset::Utf8},
        {false, "[node 1]\nCharset = detect\n", Charset::Detect},
    };
    for (const auto& c : cases) {
        // The third argument is what the reader starts from, so a key the text leaves out keeps
        // its value from there. Without the argument the charset starts as Cp437.
        const kit::TrevantiIniResult r =
            read_trevanti_ini(c.text, "1", kit::default_trevanti_settings(c.drop_file_host));
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(r.settings.charset, c.expected) << c.drop_file_host << " " << c.text;
    }
}

// One text is read for two nodes. Section and key names match in any case, and [NODE3] without a
// blank is the same form as [node 2].
TEST(TrevantiIni, TheNodesSectionWinsOverTheBoards) {
    const char text[] = "[Board]\n"
                        "BoardName = The Lighthouse\n"
                        "charset=utf8\n"
                        "Telnet = yes\n"
                        "PageHours = 22:00-06:30\n"
                        "[node 2]\n"
                        "Charset = detect\n"
                        "HostTranslates = on\n"
                        "# node 3 keeps the board's settings\n"
                        "[NODE3]\n"
                        "Telnet = no\n"
                        "CallerLog = C:\\LOGS\\NODE3.LOG\n";
    const kit::TrevantiIniResult two = read_trevanti_ini(text, "2");
    ASSERT_TRUE(two.ok) << two.error;
    EXPECT_EQ(two.settings.board_name, "The Lighthouse");
    EXPECT_EQ(two.settings.charset, Charset::Detect);
    EXPECT_TRUE(two.settings.host_translates);
    EXPECT_TRUE(two.settings.telnet);
    // Node 3's CallerLog must not leak into node 2, which has none of its own and so keeps the
    // default.
    EXPECT_EQ(two.settings.caller_log, "CALLERS.LOG");
    EXPECT_EQ(two.settings.page_start, 22 * 60);
    // PageHours may run past midnight: 22:00-06:30 gives 1320 and 390, with the end smaller than
    // the start.
    EXPECT_EQ(two.settings.page_end, 6 * 60 + 30);
    // The node is matched by its number and not its spelling: "03" finds [NODE3].
    const kit::TrevantiIniResult three = read_trevanti_ini(text, "03");
    ASSERT_TRUE(three.ok) << three.error;
    // Charset comes from [board], as node 3 sets none; Telnet is yes there and the node's own no
    // replaces it.
    EXPECT_EQ(three.settings.charset, Charset::Utf8);
    EXPECT_FALSE(three.settings.telnet);
    EXPECT_EQ(three.settings.caller_log, "C:\\LOGS\\NODE3.LOG");
}

// The second row holds three UTF-8 characters: the first two have CP437 codes, 0x82 and 0xCD, and
// the euro sign has none and becomes a question mark. Bytes that do not form valid UTF-8 are kept
// as they are.
TEST(TrevantiIni, WrittenInUtf8OrCp437) {
    const struct {
        std::string text;
        std::string board_name;
    } cases[] = {
        {"\xEF\xBB\xBF[board]\r\nBoardName = Plain\r\n", "Plain"}, // a UTF-8 editor's mark
        {"[board]\nBoardName = Caf\xC3\xA9 \xE2\x95\x90 \xE2\x82\xAC\n", "Caf\x82 \xCD ?"},
        {"[board]\nBoardName = Caf\x82 \xCD\n", "Caf\x82 \xCD"}, // CP437 already
        {"[board]\nBoardName = \xC3 x\xA9\n", "\xC3 x\xA9"},     // no UTF-8: CP437
    };
    for (const auto& c : cases) {
        const kit::TrevantiIniResult r = read_trevanti_ini(c.text, "1");
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(r.settings.board_name, c.board_name) << c.text;
    }
    // The texts for callers become CP437; a path keeps its bytes, as the host names its files.
    std::string names;
    // Each name character takes two bytes in UTF-8, so 200 bytes go in and 100 CP437 characters
    // must come out, none of them cut off.
    for (int i = 0; i < 100; ++i) names += "\xC3\xA9";
    const kit::TrevantiIniResult r = read_trevanti_ini(
        "[board]\nSysopName = " + names + "\nLogoffScreen = C:\\Caf\xC3\xA9\n", "1");
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.settings.sysop_name, std::string(100, '\x82'));
    EXPECT_EQ(r.settings.logoff_screen, "C:\\Caf\xC3\xA9");
}

TEST(TrevantiIni, ABadLineAnywhereIsNamed) {
    const struct {
        std::string text;
        const char* error;
    } cases[] = {
        {"Charset = utf8\n", "TREVANTI.INI line 1: a key before the first section"},
        {"[board]\n\nCharst = utf8\n", "TREVANTI.INI line 3: unknown key Charst"},
        {"[board]\n[node 7]\nCharset = latin1\n",
         "TREVANTI.INI line 3: Charset must be cp437, utf8 or detect"},
        {"[boards]\n", "TREVANTI.INI line 1: sections are [board] and [node N]"},
        {"[node x]\n", "TREVANTI.INI line 1: sections are [board] and [node N]"},
        {"[board\n", "TREVANTI.INI line 1: sections are [board] and [node N]"},
        {"[board]\nTelnet\n", "TREVANTI.INI line 2: a key = value line expected"},
        {"[board]\nTelnet = perhaps\n", "TREVANTI.INI line 2: Telnet must be yes or no"},
        {"[board]\nPageHours = 8-22\n", "TREVANTI.INI line 2: PageHours must be HH:MM-HH:MM"},
        {"[board]\nPageHours = 08:00-24:00\n", "PageHours must be HH:MM-HH:MM"},
        {"[board]\nKeyboardTimeout = 2000\n", "KeyboardTimeout must be minutes from 0 to 1440"},
        {"[board]\nComPort = 9\n", "ComPort must be a port number from 1 to 8"},
        {"[board]\nBoardName = A\x01Z\n", "TREVANTI.INI line 2: control characters in the line"},
        {"\xff\xfe\x01\x02", "TREVANTI.INI line 1"},
        {"[board]\nCallerLog = C:\\LOGS\\" + std::string(43, 'X') + "\n",
         "TREVANTI.INI line 2: CallerLog must be at most 50 characters"},
    };
    for (const auto& c : cases) {
        const kit::TrevantiIniResult r = read_trevanti_ini(c.text, "1");
        EXPECT_FALSE(r.ok) << c.text;
        // The expected text need only occur within the error, which lets some rows leave out the
        // line number.
        EXPECT_NE(r.error.find(c.error), std::string::npos) << r.error;
    }
    // Blank lines are allowed, so it is the size of this text that gets it refused.
    EXPECT_FALSE(read_trevanti_ini(std::string(70000, '\n'), "1").ok);
}

// The start minute rings and the end minute does not: with 480 to 1320, 1319 rings and 1320 is too
// late. If the start is the larger, the span crosses midnight: 1320 to 360 takes in 1400 and 100
// but not 600. Equal values mean the whole day.
TEST(TrevantiIni, PageHours) {
    kit::TrevantiSettings s;
    const struct {
        int start, end, minute;
        bool rings;
    } cases[] = {
        {480, 1320, 480, true},  {480, 1320, 1319, true}, {480, 1320, 1320, false},
        {480, 1320, 100, false}, {1320, 360, 1400, true}, {1320, 360, 100, true},
        {1320, 360, 600, false}, {0, 0, 777, true},
    };
    for (const auto& c : cases) {
        s.page_start = static_cast<std::int16_t>(c.start);
        s.page_end = static_cast<std::int16_t>(c.end);
        EXPECT_EQ(kit::within_page_hours(s, c.minute), c.rings) << c.start << " " << c.minute;
    }
}

} // namespace
} // namespace trevanti
