/*
 * Reads small text files through the kit's single readbas state and checks what each reader makes
 * of a line or a comma-separated field. open_text writes the file and opens it; the readers then
 * share one position, so every call uses up input and the order of the expectations has to follow
 * the file. At the end of the text, readers return fixed answers instead of failing. closefile
 * finally releases the buffer.
 */
#include "kit/core/readbas.h"
#include "tests/kit/kit_fixture.h"

namespace trevanti {
namespace {

using testing::KitFixture;

class ReadBasTest : public KitFixture {
  protected:
    kit::Kit& open_text(const std::string& content) {
        dir.write("HOST.TXT", content);
        kit::Kit& kit = make_kit();
        kit::openfile(kit, "C:\\HOST.TXT");
        // An EXPECT because gtest's ASSERT macros need a function that returns void; a failed open
        // therefore does not stop the test here.
        EXPECT_TRUE(kit.readbas.opened);
        return kit;
    }
};

// Two identical lines go to two readers: rb_clean strips blanks and the comment to get -1, while
// rb_flag looks at the untouched first character and says no. rb_flag accepts "Yes" and "-" but
// not "yes", and rb_int gives 0 for 12x instead of keeping the 12.
TEST_F(ReadBasTest, LineReadersFollowTheirOwnRules) {
    kit::Kit& kit = open_text("  -1  # comment\r\n"
                              "  -1  # comment\r\n"
                              "Yes\r\n"
                              "yes\r\n"
                              "   42\r\n"
                              "12x\r\n"
                              "-\r\n"
                              "name\r\n");
    EXPECT_EQ(kit::rb_clean(kit, 255), "-1");
    EXPECT_FALSE(kit::rb_flag(kit)); // the raw first character is a blank
    EXPECT_TRUE(kit::rb_flag(kit));
    EXPECT_FALSE(kit::rb_flag(kit)); // lower case does not count
    EXPECT_EQ(kit::rb_int(kit), 42);
    EXPECT_EQ(kit::rb_int(kit), 0);
    EXPECT_TRUE(kit::rb_flag(kit));
    kit::SavedText saved;
    kit::rb_stored(kit, saved);
    EXPECT_EQ(saved.view(), "name");
    EXPECT_TRUE(kit::rb_at_end(kit));
    // Past the end the text reader returns a marker, the flag is false and the number is 0.
    EXPECT_EQ(kit::rb_text(kit, 255), kit::READBAS_END);
    EXPECT_FALSE(kit::rb_flag(kit));
    EXPECT_EQ(kit::rb_int(kit), 0);
    kit::closefile(kit);
    EXPECT_EQ(kit.readbas.buffer, nullptr);
}

// With a maximum of 256 a call returns up to 255 characters, so a line of 300 comes as 255 and
// then 45. A smaller maximum only shortens the answer: "la" is returned, and the "st" of "last" is
// lost, since the next call is already at the end.
TEST_F(ReadBasTest, LongLinesComeInPiecesAndCarriageReturnsVanish) {
    kit::Kit& kit = open_text(std::string(300, 'a') + "\r\nx\ry\r\nlast");
    EXPECT_EQ(kit::rb_text(kit, 256), std::string(255, 'a'));
    EXPECT_EQ(kit::rb_text(kit, 256), std::string(45, 'a'));
    EXPECT_EQ(kit::rb_text(kit, 256), "xy");
    EXPECT_EQ(kit::rb_text(kit, 3), "la"); // cut to max - 1
    EXPECT_EQ(kit::rb_text(kit, 256), kit::READBAS_END);
    kit::closefile(kit);
}

TEST_F(ReadBasTest, CtrlZEndsTheTextAndControlCharactersStay) {
    // The \x1A escape ends at the h because h is not a hex digit; a following text that starts
    // with a to f would become part of the escape.
    kit::Kit& kit = open_text("a\tb\x01\r\nend\x1Ahidden\r\n");
    EXPECT_EQ(kit::rb_text(kit, 256), "a\tb\x01");
    EXPECT_EQ(kit::rb_text(kit, 256), "end");
    EXPECT_TRUE(kit::rb_at_end(kit));
    EXPECT_EQ(kit::rb_text(kit, 256), kit::READBAS_END);
    kit::closefile(kit);
}

TEST_F(ReadBasTest, SkipCountsCleanLines) {
    kit::Kit& kit = open_text("1\r\n2\r\n3\r\n4\r\n");
    kit::rb_skip(kit, 3);
    EXPECT_EQ(kit::rb_text(kit, 256), "4");
    kit::closefile(kit);
}

// Commas and line ends both close a field, so a file can be read without regard to its lines.
// rb_word trims blanks, turns letters to upper case and drops the backslash that ends a path; an
// empty field before a comma counts as a field. rb_field keeps the case.
TEST_F(ReadBasTest, FieldsSplitAtCommasAndLines) {
    kit::Kit& kit = open_text("# a comment line\r\n"
                              "  \\util\\,*.zip, 50 ,secret\r\n"
                              ",README.TXT,0,FREEFILE\r\n"
                              "abcdefghijklmnop,x\n"
                              "tail");
    EXPECT_EQ(kit::rb_word(kit), "\\UTIL");
    EXPECT_EQ(kit::rb_word(kit), "*.ZIP");
    EXPECT_EQ(kit::rb_number_field(kit), 50);
    EXPECT_EQ(kit::rb_word(kit), "SECRET");
    EXPECT_EQ(kit::rb_word(kit), "");
    EXPECT_EQ(kit::rb_word(kit), "README.TXT");
    EXPECT_EQ(kit::rb_number_field(kit), 0);
    EXPECT_EQ(kit::rb_word(kit), "FREEFILE");
    EXPECT_EQ(kit::rb_field(kit, 5), "abcdp"); // first max-1 and the last character
    EXPECT_EQ(kit::rb_field(kit, 5), "x");
    EXPECT_EQ(kit::rb_field(kit, 5), "tail");
    EXPECT_EQ(kit::rb_field(kit, 5), kit::READBAS_END);
    kit::closefile(kit);
}

// A failed open can be followed by reads: they return the end marker although there is no buffer.
TEST_F(ReadBasTest, MissingFileLeavesTheFlagDownAndNoBuffer) {
    kit::Kit& kit = make_kit();
    kit::openfile(kit, "C:\\NONE.TXT");
    EXPECT_FALSE(kit.readbas.opened);
    EXPECT_EQ(kit.readbas.buffer, nullptr);
    kit::openfile(kit, "");
    EXPECT_FALSE(kit.readbas.opened);
    EXPECT_EQ(kit::rb_text(kit, 256), kit::READBAS_END);
}

// The kit holds one open text at a time. The warning names the new file first and the old one
// second, and reading starts at the top of the new file.
TEST_F(ReadBasTest, SecondOpenWarnsAndGoesOnWithTheNewFile) {
    dir.write("ONE.TXT", "one\r\n");
    dir.write("TWO.TXT", "two\r\n");
    kit::Kit& kit = make_kit();
    kit::openfile(kit, "C:\\ONE.TXT");
    kit::openfile(kit, "C:\\TWO.TXT");
    EXPECT_NE(console.written().find("?READBAS: openfile C:\\TWO.TXT during C:\\ONE.TXT!"),
              std::string::npos);
    EXPECT_EQ(kit::rb_text(kit, 256), "two");
    kit::closefile(kit);
}

// The content is 80 + 810 + 500 = 1390 bytes, so reading it line by line or in small blocks would
// exceed the limit of two reads.
TEST_F(ReadBasTest, AHundredFiftyLineFileTakesOneRead) {
    std::string content;
    for (int i = 0; i < 150; ++i) content += "line " + std::to_string(i) + "\r\n";
    kit::Kit& kit = open_text(content);
    // Reset after the open, so that only reads made from here on count.
    files.reset_counts();
    for (int i = 0; i < 150; ++i) kit::rb_text(kit, 256);
    EXPECT_TRUE(kit::rb_at_end(kit));
    EXPECT_LE(files.reads(), 2); // the data, then the read that finds the end
    kit::closefile(kit);
}

} // namespace
} // namespace trevanti
