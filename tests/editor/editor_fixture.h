// The editor on a scripted terminal, in a scratch product directory mapped as drive C, with
// a clock that stands still.
#pragma once

#include "editor/data_files.h"
#include "editor/editor.h"
#include "platform/environment.h"
#include "platform/posix_file_system.h"
#include "platform/printer.h"
#include "platform/test_file_system.h"
#include "shared/records.h"
#include "tests/support/temp_dir.h"
#include "toolkit/test_terminal.h"

#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

namespace trevanti::testing {

// Enters the directory for the fixture's lifetime: the editor works in the current one.
struct InDirectory {
    // getcwd with a null buffer allocates the string itself, which the destructor has to free.
    explicit InDirectory(const std::string& path) : old(::getcwd(nullptr, 0)) {
        // Aborts because going on would let the editor change files in whatever directory the
        // tests were started from.
        if (::chdir(path.c_str()) != 0) std::abort();
    }
    // Goes back before the scratch directory is removed, since the fixture declares this member
    // after it.
    ~InDirectory() {
        if (::chdir(old) != 0) std::abort();
        std::free(old);
    }
    // A copy would free the same path twice and change directory twice.
    InDirectory(const InDirectory&) = delete;
    InDirectory& operator=(const InDirectory&) = delete;
    char* old;
};

// By default a category is not deleted and has level 10; tests name only what matters to them.
inline CategoryRecord make_category(std::string_view name, std::string_view door_file,
                                    std::string_view deleted = "N", int level = 10) {
    CategoryRecord c;
    c.Name = name;
    c.DoorFile = door_file;
    c.AccessLevel = static_cast<std::int16_t>(level);
    c.ShowToLower = "N";
    c.Deleted = deleted;
    return c;
}

// Fields not set here keep what a new DoorRecord starts with.
inline DoorRecord make_door(std::string_view name, std::string_view deleted = "N") {
    DoorRecord d;
    d.Name = name;
    d.Description = std::string(name) + " door";
    d.UseWatchdog = "N";
    d.LockPort = "N";
    d.Deleted = deleted;
    return d;
}

// The image of a data file: the records one after another, with no header or separator, so it can
// be written or compared as a whole.
template <class Record> std::string bytes(const std::vector<Record>& records) {
    std::string bytes;
    for (const Record& r : records) bytes += RecordBytes(r);
    return bytes;
}

// The members are built in the order of their declaration, and later ones use earlier ones: the
// directory must exist before it is entered or mapped, and the context comes last.
struct EditorFixture {
    EditorFixture()
        : here(dir.path()), real(platform::DriveMap::parse("C=" + dir.path())), fs(real),
          printers(env), screen(terminal), ctx{screen, fs, clock, printers} {}

    // What the editor has drawn so far, whether or not the terminal has shown it.
    std::string row(int y) const { return screen.framebuffer().row_text(y); }
    // What the terminal last showed, which can differ from the framebuffer once the editor has
    // cleared it.
    std::string shown(int y) const { return terminal.shown().row_text(y); }
    // Looks at one row at a time, so a text that wraps onto the next row is not found.
    bool shows(std::string_view text) const {
        for (int y = 1; y <= 25; ++y)
            if (shown(y).find(text) != std::string::npos) return true;
        return false;
    }
    void categories(const std::vector<CategoryRecord>& records) {
        dir.write(editor::CATEGORY_FILE, bytes(records));
    }

    TempDir dir;
    InDirectory here;
    platform::PosixFileSystem real;
    // Wraps the real file system so that a test can make reads fail or limit writes for one file.
    platform::TestFileSystem fs;
    platform::TestClock clock;
    platform::TestEnvironment env;
    platform::SystemPrinters printers;
    toolkit::ScriptedTerminal terminal;
    toolkit::Screen screen;
    editor::EditorContext ctx;
};

} // namespace trevanti::testing
