/*
 * Runs the one-line prompts on a scripted terminal: yes or no, the boxed question, text and
 * number. A prompt gets its default through a variable, or as an argument for the boxed question,
 * and the tests check the key or answer returned, what became of the variable and what was drawn.
 * Where a script runs out while a message waits for a key, ScriptEnded leaves that message on the
 * terminal to be read.
 */
#include "tests/toolkit/toolkit_fixture.h"
#include "toolkit/keys.h"
#include "toolkit/prompts.h"

#include <gtest/gtest.h>

namespace trevanti::toolkit {
namespace {

TEST(ToolkitPrompts, YesNoAnswersAtOnceTakesTheDefaultOnEnterAndRefusesOtherKeys) {
    struct Case {
        std::vector<int> keys;
        bool start;
        int key;
        bool answer;
    };
    // The key comes back as typed, 'N' or 'y', not in one case. Esc leaves the answer at its
    // starting value, so a caller tells it from a yes only by the key.
    for (const Case& c :
         {Case{{'y'}, false, 'y', true}, Case{{'N'}, true, 'N', false},
          Case{{KEY_ENTER}, true, KEY_ENTER, true}, Case{{KEY_ENTER}, false, KEY_ENTER, false},
          Case{{'x', '1', KEY_F10, 'Y'}, false, 'Y', true}, Case{{KEY_ESC}, true, KEY_ESC, true}}) {
        testing::ToolkitFixture f;
        f.terminal.press(c.keys);
        bool answer = c.start;
        EXPECT_EQ(prompt_yes_no(f.screen, 5, 15, "Enable? ", answer), c.key);
        EXPECT_EQ(answer, c.answer);
        EXPECT_EQ(f.terminal.keys_left(), 0u);
    }
}

TEST(ToolkitPrompts, TheBoxedQuestionCountsEscAsNo) {
    testing::ToolkitFixture f;
    f.terminal.press({KEY_ESC});
    EXPECT_FALSE(ask_yes_no(f.screen, 1, 1, "Would you like to add another category? ", true));
    EXPECT_EQ(f.terminal.shown().cell(1, 1).ch, 0xDA);
    EXPECT_EQ(f.text(2, 2, 40), "Would you like to add another category? ");
    // The border takes column 1 and the question's 40 characters columns 2 to 41, so the answer
    // stands in 42.
    EXPECT_EQ(f.text(42, 2, 1), "Y");
    EXPECT_EQ(f.attr(42, 2), 0x70) << "answer field 0 on 7";
    f.terminal.press({'y'});
    EXPECT_TRUE(ask_yes_no(f.screen, 5, 19, "Again? ", false));
    // The field still shows the default N although y was answered, as the terminal was last shown
    // before that key was read.
    EXPECT_EQ(f.text(6, 20, 8), "Again? N");
}

TEST(ToolkitPrompts, ALongQuestionIsCutSoTheAnswerFieldStaysOnTheScreen) {
    testing::ToolkitFixture f;
    // 80 characters long, as wide as the screen. With borders in columns 1 and 80 and the answer
    // in 78, just 76 of them fit, in columns 2 to 77.
    const std::string question =
        "Would you like to add another door to " + std::string(40, 'G') + "? ";
    f.terminal.press({KEY_ENTER});
    EXPECT_FALSE(ask_yes_no(f.screen, 1, 1, question, false));
    EXPECT_EQ(f.text(2, 2, 76), question.substr(0, 76));
    EXPECT_EQ(f.text(78, 2, 1), "N") << "the answer field";
    EXPECT_EQ(f.terminal.shown().cell(78, 2).attr, 0x70);
    EXPECT_EQ(f.terminal.shown().cell(80, 1).ch, 0xBF) << "the whole box on the screen";
}

TEST(ToolkitPrompts, TextPromptShowsTheDefaultUpperCasesAndKeepsItOnEsc) {
    testing::ToolkitFixture f;
    std::string value = "c:\\doors";
    f.terminal.type("\\trev\r");
    EXPECT_EQ(prompt_text(f.screen, 5, 11, "Path: ", value, 14, true), KEY_ENTER);
    EXPECT_EQ(value, "c:\\doors\\TREV") << "typed after the default, upper-cased as typed";
    EXPECT_EQ(f.text(5, 11, 6), "Path: ");
    EXPECT_EQ(f.attr(5, 11), 0x0F) << "prompt 15 on 0";
    // The 8 characters of the default and the 5 typed fill 13 of the 14 positions; the last shows
    // the fill dot.
    EXPECT_EQ(f.text(11, 11, 14), "c:\\doors\\TREV\xFA");
    f.terminal.type("xyz\x1b");
    EXPECT_EQ(prompt_text(f.screen, 5, 11, "Path: ", value, 20, false), KEY_ESC);
    EXPECT_EQ(value, "c:\\doors\\TREV");
}

TEST(ToolkitPrompts, NumberPromptRefusesWithTheInstallersMessagesAndAsksAgain) {
    testing::ToolkitFixture f;
    int nodes = 1;
    f.terminal.type("5-5\r");
    EXPECT_THROW(prompt_number(f.screen, 5, 13, "Nodes? ", nodes, 2, 1, 1000), ScriptEnded);
    // The message is 40 characters centred in 80 columns, so it begins at index 20, on the row
    // below the prompt.
    EXPECT_EQ(f.terminal.shown().row_text(14).find("Invalid number - press any key to resume"),
              20u);
    f.terminal.press({KEY_DEL});
    f.terminal.type("0\r");
    EXPECT_THROW(prompt_number(f.screen, 5, 13, "Nodes? ", nodes, 2, 1, 1000), ScriptEnded);
    EXPECT_NE(f.terminal.shown().row_text(14).find(
                  "Error value must be in the range 1 to 1000 - press any key to resume"),
              std::string::npos);
    f.terminal.type("x"); // the key that ends the message
    f.terminal.type("12\r");
    // Both calls were left while a refusal was on the screen, and a refused value does not reach
    // the variable.
    EXPECT_EQ(nodes, 1);
    testing::ToolkitFixture g;
    // Here the space only ends the message. The 7 then replaces the refused text instead of adding
    // to it.
    g.terminal.type("5-5\r").type(" ").type("7\r");
    EXPECT_EQ(prompt_number(g.screen, 5, 13, "Nodes? ", nodes, 2, 1, 1000), KEY_ENTER);
    EXPECT_EQ(nodes, 7);
    EXPECT_EQ(g.now(14).find("Invalid"), std::string::npos);
    // check_number takes empty text for no number, yet the prompt accepts Enter on an emptied
    // field.
    g.terminal.press({KEY_DEL, KEY_ENTER});
    EXPECT_EQ(prompt_number(g.screen, 5, 13, "Nodes? ", nodes, 2, 1, 1000), KEY_ENTER);
    EXPECT_EQ(nodes, 7) << "an empty field keeps the default";
}

} // namespace
} // namespace trevanti::toolkit
