// A kit on a scratch drive C: real files under a temporary directory, a test clock, a
// headless console, and a counting file layer in between.
#pragma once

#include "kit/caller/caller_steps.h"
#include "kit/core/kit.h"
#include "kit/terminal/terminal_steps.h"
#include "platform/clock.h"
#include "platform/environment.h"
#include "platform/posix_file_system.h"
#include "platform/process_exit.h"
#include "platform/test_file_system.h"
#include "screen/headless_console.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <utility>

namespace trevanti::testing {

// The headless console; with mirror set it also copies the node's screen to standard
// error, where a death test can read it.
class RecordingConsole : public screen::HeadlessConsole {
  public:
    void write(std::string_view text) override {
        screen::HeadlessConsole::write(text);
        if (mirror) fwrite(text.data(), 1, text.size(), stderr);
    }
    bool mirror = false;
};

// Runs a way out of the program with a kit whose end throws; the exit code it ended with, or
// -1 (a failure) when it came back.
template <class WayOut> int exit_code_of(WayOut&& way_out) {
    try {
        way_out();
    } catch (const platform::ProgramEnded& ended) {
        return ended.code;
    }
    ADD_FAILURE() << "the program did not end";
    return -1;
}

class KitFixture : public ::testing::Test {
  protected:
    KitFixture()
        : posix(platform::DriveMap::parse("C=" + dir.path())), files(posix),
          clock(platform::LocalTime{2026, 12, 22, 9, 5, 7, 0, 2}) {}
    // A test may go into the scratch directory, which goes away: the next test starts where
    // this one did.
    ~KitFixture() override {
        std::error_code ignored;
        std::filesystem::current_path(start_dir, ignored);
    }

    // Builds the kit; tests that change the environment do so first.
    kit::Kit& make_kit() {
        kit_ = std::make_unique<kit::Kit>(kit::KitPlatform{files, clock, env, console, nullptr,
                                                           throwing_exit ? &test_exit : nullptr});
        kit::connect_terminal(*kit_);
        kit::connect_caller(*kit_);
        return *kit_;
    }
    kit::Kit& k() { return kit_ ? *kit_ : make_kit(); }

    // Runs a way out of the program (the kit made with throwing_exit) in the scratch
    // directory, where $door.err goes; the exit code, and in told what went to standard error.
    // The working directory is given back afterwards.
    template <class WayOut> int exit_code_in_dir(WayOut&& way_out) {
        const std::filesystem::path before = std::filesystem::current_path();
        std::filesystem::current_path(dir.path());
        ::testing::internal::CaptureStderr();
        const int code = exit_code_of(std::forward<WayOut>(way_out));
        told = ::testing::internal::GetCapturedStderr();
        std::filesystem::current_path(before);
        return code;
    }
    std::string told;

    // Lines the node's screen got that carry a DOS error report.
    int dos_error_lines() const {
        int n = 0;
        const std::string& s = console.written();
        for (std::size_t p = s.find(" DOS error ["); p != std::string::npos;
             p = s.find(" DOS error [", p + 1))
            ++n;
        return n;
    }

    std::filesystem::path start_dir = std::filesystem::current_path();
    TempDir dir;
    platform::PosixFileSystem posix;
    platform::TestFileSystem files;
    platform::TestClock clock;
    platform::TestEnvironment env;
    RecordingConsole console;
    // Set before make_kit: the program's end throws (see exit_code_of) instead of ending.
    bool throwing_exit = false;
    platform::TestExit test_exit;

  private:
    std::unique_ptr<kit::Kit> kit_;
};

} // namespace trevanti::testing
