// Steps of a visit on the sample BBS that several end-to-end tests take.
#pragma once

#include "tests/e2e/terminal_session.h"

#include <gtest/gtest.h>

namespace trevanti::testing {

// Past the welcome and news screens to the category menu.
inline void sample_to_main_menu(TerminalSession& s) {
    ASSERT_TRUE(s.wait_for("Welcome to the Door Menu of THE TREVANTI SAMPLE BBS, MARY!"))
        << s.screen_text();
    s.type("\r");
    ASSERT_TRUE(s.wait_for("News: three new doors")) << s.screen_text();
    s.type("\r");
    ASSERT_TRUE(s.wait_for("Door Command [1-3] [G,O,X] [H]elp ?")) << s.screen_text();
}

} // namespace trevanti::testing
