// What the fuzz targets share: one scratch directory a process, files in it, and a kit on it.
#pragma once

#include "kit/caller/caller_steps.h"
#include "kit/core/connection.h"
#include "kit/core/kit.h"
#include "kit/terminal/terminal_steps.h"
#include "platform/clock.h"
#include "platform/environment.h"
#include "platform/posix_file_system.h"
#include "screen/headless_console.h"
#include "tests/support/memory_connection.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

namespace trevanti::fuzzing {

// Made on first use and removed with all it holds when the process ends normally; a crash
// leaves it behind for a look.
class ScratchDir {
  public:
    ScratchDir() : path_(make()) {}
    ~ScratchDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::string& path() const { return path_; }

  private:
    static std::string make() {
        std::string templ =
            (std::filesystem::temp_directory_path() / "trevanti-fuzz-XXXXXX").string();
        // Without it no input can be tried; never fall back to a directory that is not ours.
        if (mkdtemp(templ.data()) == nullptr) {
            std::perror("trevanti fuzz: mkdtemp");
            std::exit(1);
        }
        return templ;
    }

    std::string path_;
};

// libFuzzer gives a target no object to keep things in, so the directory lives here.
inline const std::string& scratch() {
    static const ScratchDir SCRATCH;
    return SCRATCH.path();
}

// Native path of a file in the scratch directory.
inline std::string scratch_file(std::string_view name) {
    return scratch() + "/" + std::string(name);
}

inline void write_file(const std::string& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// A kit on drive C = the scratch directory; the console keeps no transcript, since nothing
// reads it and a long run would only grow it.
struct FuzzKit {
    explicit FuzzKit(platform::LocalTime now = {})
        : fs(platform::DriveMap::parse("C=" + scratch())), clock(now),
          kit(kit::KitPlatform{fs, clock, env, console}) {
        kit::connect_terminal(kit);
        kit::connect_caller(kit);
    }
    FuzzKit(const FuzzKit&) = delete;
    FuzzKit& operator=(const FuzzKit&) = delete;

    platform::PosixFileSystem fs;
    platform::TestClock clock;
    platform::TestEnvironment env;
    screen::HeadlessConsole console{false};
    kit::Kit kit;
};

// The caller hangs up once everything typed has arrived, so every prompt ends.
class TypedOnce : public testing::MemoryConnection {
  public:
    bool carrier() override { return has_byte(); }
};

} // namespace trevanti::fuzzing
