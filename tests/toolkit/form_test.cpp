/*
 * Drives a three-field form with scripted keys and checks the key that ended it, the stored values
 * and the screen. Each case builds a fixture, queues its whole input on the terminal, and only
 * then calls run(), which works through the queue. A script that runs out before the form ends
 * makes run() throw ScriptEnded, so most scripts close with F10 or Esc.
 */
#include "tests/toolkit/toolkit_fixture.h"
#include "toolkit/form.h"
#include "toolkit/keys.h"

#include <gtest/gtest.h>

namespace trevanti::toolkit {
namespace {

// Three fields in the manner of the category form: a name, a level and a switch.
struct FormFixture : testing::ToolkitFixture {
    explicit FormFixture(bool colour = true)
        : ToolkitFixture(colour), form(3, form_colours(colour)) {
        FieldSpec name;
        name.x = 25, name.y = 8, name.picture = picture('*', 10);
        FieldSpec level;
        level.x = 33, level.y = 12, level.picture = picture('#', 3);
        level.kind = FieldKind::Number, level.min = 0, level.max = 255;
        // With erase_first the first typed character replaces the old value instead of editing it.
        level.right_justify = level.erase_first = true;
        FieldSpec flag;
        flag.x = 48, flag.y = 14, flag.picture = picture('!', 1);
        form.add_field(1, {}, name);
        form.add_field(2, {}, level);
        form.add_field(3, {}, flag);
        form.link_in_order();
        form.allow_esc(true);
        form.set_text(1, "Games");
        form.set_number(2, 10);
        form.set_text(3, "N");
    }
    int run() { return form.run(screen); }
    Form form;
};

TEST(ToolkitForm, F10EndsWithTheTypedValuesAndEscWithTheLastKey) {
    FormFixture f;
    f.terminal.type("\x1b");
    EXPECT_EQ(f.run(), KEY_ESC);
    FormFixture g;
    // Right after End leaves no gap, so "!" lands directly behind "Games". Enter moves to the
    // level, where 25 replaces 10, and Tab moves on to the switch.
    g.terminal.press({KEY_END, KEY_RIGHT}).type("!\r25\ty").press({KEY_F10});
    EXPECT_EQ(g.run(), KEY_F10);
    EXPECT_EQ(g.form.text(1), "Games!");
    EXPECT_EQ(g.form.number(2), 25) << "the first key erased the old value";
    EXPECT_EQ(g.form.text(3), "Y") << "turned to upper case";
}

TEST(ToolkitForm, FieldLinksMoveAndWrapBothWays) {
    struct Case {
        std::vector<int> keys;
        int field; // where "x" lands
    };
    // Editing starts in field 1, so Up and Shift-Tab wrap to 3, and three times Down goes through
    // 2 and 3 back to 1.
    for (const Case& c :
         {Case{{KEY_DOWN}, 2}, Case{{KEY_TAB}, 2}, Case{{KEY_ENTER}, 2}, Case{{KEY_UP}, 3},
          Case{{KEY_SHIFT_TAB}, 3}, Case{{KEY_DOWN, KEY_DOWN, KEY_DOWN}, 1}}) {
        FormFixture f;
        // A one-digit value, so the single 9 typed over it is the whole number.
        f.form.set_text(2, "7");
        // The number field would not take "x", so a digit marks the landing there.
        f.terminal.press(c.keys).press({KEY_HOME}).type(c.field == 2 ? "9" : "x").press({KEY_F10});
        f.run();
        EXPECT_EQ(f.form.text(1), c.field == 1 ? "xames" : "Games");
        EXPECT_EQ(f.form.number(2), c.field == 2 ? 9 : 7);
        EXPECT_EQ(f.form.text(3), c.field == 3 ? "X" : "N");
    }
}

TEST(ToolkitForm, FieldsShowTheirColoursTheFillDotAndNumbersRightJustified) {
    FormFixture f;
    f.terminal.press({KEY_F10});
    f.run();
    // Five letters and five fill characters make up the ten positions.
    EXPECT_EQ(f.text(25, 8, 10), "Games\xFA\xFA\xFA\xFA\xFA");
    EXPECT_EQ(f.attr(25, 8), 0x4F) << "the field being edited: 15 on 4";
    // The literal is split because a hex escape takes in all hex digits that follow: "\xFA10"
    // would be read as one oversized character.
    EXPECT_EQ(f.text(33, 12, 3), "\xFA"
                                 "10");
    EXPECT_EQ(f.attr(33, 12), 0x3F) << "other fields: 15 on 3";
    FormFixture mono(false);
    mono.terminal.press({KEY_F10});
    mono.run();
    EXPECT_EQ(mono.attr(25, 8), 0x70);
    EXPECT_EQ(mono.attr(33, 12), 0x0F);
}

TEST(ToolkitForm, NumberFieldRefusesNonNumbersAndValuesOutOfRange) {
    struct Case {
        std::string typed;
        std::string message;
    };
    for (const Case& c :
         {Case{"abc", "Invalid number - press any key ... and make correction!"},
          Case{"300", "Error value must be in the range 0 to 255 - press any key & correct"},
          Case{"", "Invalid number - press any key ... and make correction!"}}) {
        FormFixture f;
        f.terminal.press({KEY_DOWN});
        // Del empties the field, so leaving it tests a number with no digits.
        if (c.typed.empty()) f.terminal.press({KEY_DEL});
        f.terminal.type(c.typed).press({KEY_DOWN});
        // The message waits for a key and the script has none left, so run() ends by the exception
        // with the message still on the screen to be examined.
        EXPECT_THROW(f.run(), ScriptEnded);
        const std::string row = f.terminal.shown().row_text(24);
        const std::size_t at = row.find(c.message);
        ASSERT_NE(at, std::string::npos) << row;
        // The first message has 55 characters, so it starts at offset (80 - 55) / 2 = 12. The
        // offset counts from 0 and attr() from 1, hence the + 1 below.
        EXPECT_EQ(at, (80 - c.message.size()) / 2) << "centred";
        EXPECT_EQ(f.attr(static_cast<int>(at) + 1, 24), 0x4E) << "14 on 4";
    }
}

TEST(ToolkitForm, AfterTheMessageTheCursorStaysAndEscBringsBackTheOldValue) {
    FormFixture f;
    // F10 is refused because of 300, and "x" only answers the message. Two backspaces then leave
    // 3, and 5 makes it 35.
    f.terminal.press({KEY_DOWN}).type("300").press({KEY_F10}).type("x");
    f.terminal.press({KEY_BACKSPACE, KEY_BACKSPACE}).type("5").press({KEY_F10});
    EXPECT_EQ(f.run(), KEY_F10);
    EXPECT_EQ(f.form.number(2), 35) << "still in the field after the message";
    EXPECT_EQ(f.now(24).find("Error"), std::string::npos) << "the message row is put back";

    FormFixture g;
    // Tab brings up the message for "abc"; Esc then restores 10, so F10 can end the form.
    g.terminal.press({KEY_DOWN}).type("abc").press({KEY_TAB, KEY_ESC, KEY_F10});
    EXPECT_EQ(g.run(), KEY_F10);
    EXPECT_EQ(g.form.number(2), 10);
}

TEST(ToolkitForm, PicturesFilterAndTheFieldWidthLimitsTyping) {
    EXPECT_EQ(picture_accepts('#', '7'), '7');
    EXPECT_EQ(picture_accepts('#', '-'), '-');
    EXPECT_EQ(picture_accepts('#', 'e'), 'E');
    EXPECT_EQ(picture_accepts('#', 'x'), -1);
    EXPECT_EQ(picture_accepts('!', 'q'), 'Q');
    EXPECT_EQ(picture_accepts('!', 0x84), 0x84) << "only a to z change";
    EXPECT_EQ(picture_accepts('*', 'q'), 'q');
    FormFixture f;
    // Only five positions are free after "Games", so F to J are dropped.
    f.terminal.press({KEY_END}).type("ABCDEFGHIJ").press({KEY_F10});
    f.run();
    EXPECT_EQ(f.form.text(1), "GamesABCDE");
    FormFixture g;
    g.terminal.press({KEY_UP}).type("yn").press({KEY_F10});
    g.run();
    EXPECT_EQ(g.form.text(3), "N") << "a one-position switch takes the answer typed last";
    FormFixture h;
    // "GamesABCDE" fills the field and the cursor stays on the E, so Del removes it and "!" takes
    // its place.
    h.terminal.press({KEY_END}).type("ABCDE").press({KEY_DEL}).type("!").press({KEY_F10});
    h.run();
    EXPECT_EQ(h.form.text(1), "GamesABCD!") << "Del takes the last character, where the cursor is";
}

TEST(ToolkitForm, AnUntouchedValueLongerThanItsFieldIsKeptWhole) {
    FormFixture f;
    f.form.set_text(1, "A name longer than ten");
    f.form.set_text(3, "");
    f.terminal.press({KEY_F10});
    f.run();
    EXPECT_EQ(f.form.text(1), "A name longer than ten");
    EXPECT_EQ(f.form.text(3), "");
    FormFixture g;
    g.form.set_text(1, "A name longer than ten");
    // The field shows "A name lon"; without its first character nine remain, and the part that was
    // never shown is gone.
    g.terminal.press({KEY_DEL, KEY_F10});
    g.run();
    EXPECT_EQ(g.form.text(1), " name lon") << "an edited field holds what it shows";
    FormFixture h;
    h.form.set_text(1, "A name longer than ten");
    // The "x" replaces the A, and typing A again makes the shown text equal to the original, so
    // the full value is kept.
    h.terminal.type("x").press({KEY_LEFT}).type("A").press({KEY_F10});
    h.run();
    EXPECT_EQ(h.form.text(1), "A name longer than ten") << "a slip put right";
}

TEST(ToolkitForm, AnUntouchedNumberKeepsItsValueEvenOutsideTheRange) {
    // Two values outside 0 to 255, and one that is also wider than the three positions.
    for (int stored : {300, -5, 1000}) {
        FormFixture f;
        f.form.set_number(2, stored);
        // The "x" goes into field 1, so the form is edited while the number stays untouched.
        f.terminal.type("x").press({KEY_F10});
        f.run();
        EXPECT_EQ(f.form.number(2), stored) << "a field never visited";
    }
    FormFixture g;
    g.form.set_number(2, 1000);
    // The first Down enters the number field and the second leaves it; without typing, the range
    // check does not hold the cursor there.
    g.terminal.press({KEY_DOWN, KEY_DOWN, KEY_F10});
    g.run();
    EXPECT_EQ(g.form.number(2), 1000) << "passed through without typing";
    FormFixture h;
    h.form.set_number(2, 1000);
    h.terminal.press({KEY_DOWN}).type("100").press({KEY_F10});
    h.run();
    EXPECT_EQ(h.form.number(2), 100) << "typed over";
}

} // namespace
} // namespace trevanti::toolkit
