// The product as a sysop receives it: the tree `cmake --install` makes in a prefix, the menu
// run from there on the sample BBS, and the Debian package installed, upgraded and removed
// in a dpkg root of its own beside a sysop's files.
#include "tests/e2e/sample_visit.h"
#include "tests/e2e/terminal_session.h"
#include "tests/support/command.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace trevanti {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::TerminalSession;

// The product's programs; each one that the build made must be installed.
const char* const PROGRAMS[] = {"TREVNTI", "TRConfig",    "install",
                                "trshell", "trhostfiles", "trdos"};

// Each program's manual page (install's is not install(1), which is the system's) and the
// environment variables it must explain.
struct ManualPage {
    const char* program;
    const char* page;
    std::vector<const char*> variables;
};
const ManualPage MANUAL_PAGES[] = {
    {"TREVNTI",
     "TREVNTI",
     {"DOSDRIVES", "COM1", "COMBASE", "COMIRQ", "NO16550", "LOCALTTY", "OVCRT", "PCB",
      "RETRY_COUNT", "PRODEBUG", "CAPFILE", "COMSPEC", "LPT", "TREVNTI", "TRSHELL_ENV", "PCBDOOR",
      "TRCTTY"}},
    {"TRConfig", "TRConfig", {"DOSDRIVES", "LPT1", "TRMONO"}},
    {"install", "trevanti-install", {"DOSDRIVES", "TRMONO"}},
    {"trshell",
     "trshell",
     {"DOSDRIVES", "PATH", "XDG_RUNTIME_DIR", "TRSHELL_DOS", "TRSHELL_ENV", "TRCTTY",
      "TRCTTYTELNET", "TRCTTYCHARSET"}},
    {"trhostfiles", "trhostfiles", {"DOSDRIVES"}},
    {"trdos",
     "trdos",
     {"DOSDRIVES", "TRCTTY", "TRCTTYTELNET", "TRCTTYCHARSET", "TRDORINFO", "TMPDIR"}},
};

using Ran = testing::CommandRun;
using testing::shell_word;

Ran run(const std::string& command) {
    return testing::run_command(command);
}

bool executable(const fs::path& p) {
    return fs::is_regular_file(p) && ::access(p.c_str(), X_OK) == 0;
}

// Every file and directory below root, as relative paths.
std::set<std::string> tree(const fs::path& root) {
    std::set<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::recursive_directory_iterator(root, ec))
        names.insert(fs::relative(e.path(), root).string());
    return names;
}

TEST(InstalledProduct, OneDirectoryHoldsTheProgramsDocsAndSampleAndTheMenuRunsFromIt) {
    TempDir scratch;
    const std::string prefix = scratch.path() + "/opt/trevanti";
    const Ran installed = run(std::string(CMAKE_COMMAND) + " --install " + shell_word(BUILD_DIR) +
                              " --prefix " + shell_word(prefix));
    ASSERT_EQ(installed.status, 0) << installed.output;

    for (const char* program : PROGRAMS) {
        if (!fs::exists(fs::path(BUILD_DIR) / "bin" / program)) continue;
        EXPECT_TRUE(executable(fs::path(prefix) / program)) << program << " not installed";
    }
    EXPECT_TRUE(executable(fs::path(prefix) / "TREVNTI"));
    EXPECT_TRUE(fs::is_regular_file(fs::path(prefix) / "docs" / "README.md"));
    EXPECT_TRUE(fs::is_regular_file(fs::path(prefix) / "docs" / "LICENSE"));
    EXPECT_FALSE(fs::exists(fs::path(prefix) / "bin")); // nothing meant for PATH
    // The manual pages, where man finds them by the product directory.
    for (const ManualPage& m : MANUAL_PAGES) {
        const Ran found = run("man -M " + shell_word(prefix + "/man") + " -w " + m.page);
        EXPECT_EQ(found.status, 0) << m.page << ": " << found.output;
        EXPECT_EQ(found.output, prefix + "/man/man1/" + m.page + ".1\n");
    }
    EXPECT_FALSE(fs::exists(fs::path(prefix) / "man/man1/install.1"));
    // The top holds the programs and four folders only: a sysop's TR*.CNF, CATEGORY.DAT and
    // door files live there and are never the product's.
    for (const auto& e : fs::directory_iterator(prefix)) {
        const std::string name = e.path().filename().string();
        const bool known =
            name == "docs" || name == "sample" || name == "man" || name == "dos" ||
            std::find(std::begin(PROGRAMS), std::end(PROGRAMS), name) != std::end(PROGRAMS);
        EXPECT_TRUE(known) << name << " installed at the top of the product directory";
    }
    for (const char* f : {"TREV/TR1.CNF", "TREV/CATEGORY.DAT", "TREV/TR1.dat", "PCB/PCBOARD.SYS",
                          "PCB/USERS", "DOORS/GUESS.SH"})
        EXPECT_TRUE(fs::is_regular_file(fs::path(prefix) / "sample" / f)) << f;
    EXPECT_TRUE(executable(fs::path(prefix) / "sample" / "DOORS" / "GUESS.SH"));

    // One visit on a fresh sample BBS, made by the installed builder as docs/installing.md
    // says: the installed trshell runs node 1's door batch, which starts the installed menu
    // from the product directory; through the greeting to a door launch, the door, and back
    // to the board.
    ASSERT_TRUE(executable(fs::path(prefix) / "sample" / "sample_bbs"));
    const std::string sample = scratch.path() + "/trevanti-sample";
    const Ran built = run(shell_word(prefix + "/sample/sample_bbs") + " " + shell_word(sample));
    ASSERT_EQ(built.status, 0) << built.output;
    TerminalSession::Options o;
    o.argv = {prefix + "/trshell", "C:\\PCB\\TREVNTI"};
    o.cwd = sample;
    o.env = {{"DOSDRIVES", "C=" + sample},
             {"PATH", prefix + ":/usr/bin:/bin"},
             {"TERM", "xterm"},
             {"LC_ALL", "C.UTF-8"},
             {"TREVNTI", ""},
             {"TRSHELL_ENV", ""}};
    TerminalSession s(o);
    testing::sample_to_main_menu(s);
    if (HasFatalFailure()) return;
    s.type("1;2;X\r");
    ASSERT_TRUE(s.wait_for("Guess the Number - hello, MARY!", 10000)) << s.screen_text();
    EXPECT_EQ(testing::read_native_file(sample + "/PCB/RUNDOOR.BAT"),
              "CTTY COM1\r\nCD\\DOORS\r\nGUESS.SH C:\\PCB\\\r\nCTTY CON\r\n");
    s.type("Q\r");
    ASSERT_TRUE(s.wait_for("Commands still stacked: []", 10000)) << s.screen_text();
    EXPECT_EQ(s.wait_exit(), 0);
}

// A dpkg of its own: database and files under one scratch root.
class Dpkg {
  public:
    explicit Dpkg(std::string root) : root_(std::move(root)) {
        for (const char* d : {"var/lib/dpkg/info", "var/lib/dpkg/updates", "var/log"})
            fs::create_directories(fs::path(root_) / d);
        testing::write_native_file(root_ + "/var/lib/dpkg/status", "");
        testing::write_native_file(root_ + "/var/lib/dpkg/available", "");
    }
    // The libraries the package depends on belong to the machine, not to this root.
    Ran operator()(const std::string& args) const {
        return run("dpkg --root=" + shell_word(root_) +
                   " --log=" + shell_word(root_ + "/dpkg.log") + " --force-depends" +
                   (::geteuid() == 0 ? "" : " --force-not-root") + " " + args);
    }
    std::string version() const {
        const Ran r = run("dpkg-query --admindir=" + shell_word(root_ + "/var/lib/dpkg") +
                          " -W -f='${db:Status-Abbrev}${Version}' trevanti");
        return r.status == 0 ? r.output : "";
    }

  private:
    std::string root_;
};

// The same package as a later version, with one sample file gone from it.
std::string later_version(const std::string& deb, const std::string& work) {
    const std::string tree = work + "/later";
    if (run("dpkg-deb -R " + shell_word(deb) + " " + shell_word(tree)).status != 0) return {};
    const std::string gone = "opt/trevanti/sample/TREV/TRNEWS";
    fs::remove(fs::path(tree) / gone);
    const Ran edit =
        run("sed -i 's/^Version: .*/&.1/' " + shell_word(tree + "/DEBIAN/control") +
            " && sed -i '\\# " + gone + "$#d' " + shell_word(tree + "/DEBIAN/md5sums"));
    std::string out = work + "/later.deb";
    if (edit.status != 0 ||
        run("dpkg-deb --root-owner-group -b " + shell_word(tree) + " " + shell_word(out)).status !=
            0)
        return {};
    return out;
}

// The build's Debian package, made in a scratch folder; empty when cpack failed.
std::string pack(const TempDir& work) {
    const Ran packed = run(std::string(CPACK_COMMAND) + " -G DEB --config " +
                           shell_word(std::string(BUILD_DIR) + "/CPackConfig.cmake") + " -B " +
                           shell_word(work.path() + "/pkg"));
    EXPECT_EQ(packed.status, 0) << packed.output;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(work.path() + "/pkg", ec))
        if (e.path().extension() == ".deb") return e.path().string();
    ADD_FAILURE() << "no package made: " << packed.output;
    return {};
}

TEST(DebianPackage, InstallsUpgradesAndRemovesCleanlyAndNeverTouchesTheSysopsFiles) {
    if (run("command -v dpkg && command -v dpkg-deb && command -v dpkg-query").status != 0)
        GTEST_SKIP() << "dpkg is not installed";
    TempDir work;
    const std::string deb = pack(work);
    ASSERT_FALSE(deb.empty());

    // Everything the package holds lies in the product directory, at the program names or
    // under docs/, man/ and sample/; outside it only the manual pages where man looks, the
    // package's doc files and its lintian overrides.
    std::set<std::string> outside = {"./usr/share/doc/trevanti/copyright",
                                     "./usr/share/doc/trevanti/changelog.gz",
                                     "./usr/share/lintian/overrides/trevanti"};
    for (const ManualPage& m : MANUAL_PAGES)
        outside.insert(std::string("./usr/share/man/man1/") + m.page + ".1.gz");
    const Ran contents = run("dpkg-deb -c " + shell_word(deb) + " | awk '{print $6}'");
    ASSERT_EQ(contents.status, 0) << contents.output;
    std::istringstream listing(contents.output);
    std::set<std::string> found_outside;
    for (std::string path; std::getline(listing, path);) {
        const bool directory_outside = path.back() == '/' && path.rfind("./usr/", 0) == 0;
        if (path == "./opt/" || path == "./opt/trevanti/" || directory_outside) continue;
        if (outside.count(path) != 0) {
            found_outside.insert(path);
            continue;
        }
        const std::string top = "./opt/trevanti/";
        ASSERT_EQ(path.rfind(top, 0), 0u) << path;
        const std::string rest = path.substr(top.size());
        const bool in_folder = rest.rfind("docs/", 0) == 0 || rest.rfind("sample/", 0) == 0 ||
                               rest.rfind("man/", 0) == 0 || rest.rfind("dos/", 0) == 0;
        const bool program =
            std::find(std::begin(PROGRAMS), std::end(PROGRAMS), rest) != std::end(PROGRAMS);
        EXPECT_TRUE(in_folder || program) << path;
    }
    EXPECT_EQ(found_outside, outside);

    const std::string root = work.path() + "/root";
    const Dpkg dpkg(root);
    const Ran first = dpkg("-i " + shell_word(deb));
    ASSERT_EQ(first.status, 0) << first.output;
    const fs::path product = fs::path(root) / "opt/trevanti";
    ASSERT_TRUE(executable(product / "TREVNTI"));
    ASSERT_TRUE(fs::exists(product / "sample/TREV/TRNEWS"));
    EXPECT_EQ(dpkg.version(), "ii 2.02");
    // man finds the pages where the package put them.
    for (const ManualPage& m : MANUAL_PAGES) {
        const Ran found = run("man -M " + shell_word(root + "/usr/share/man") + " -w " + m.page);
        EXPECT_EQ(found.output, root + "/usr/share/man/man1/" + m.page + ".1.gz\n") << m.page;
    }
    // The package ships its programs stripped, install among them.
    for (const char* program : PROGRAMS) {
        if (!fs::exists(product / program)) continue;
        const Ran sections = run("readelf -S " + shell_word((product / program).string()));
        ASSERT_EQ(sections.status, 0) << sections.output;
        EXPECT_EQ(sections.output.find(".symtab"), std::string::npos) << program << " not stripped";
    }

    // What install and TRConfig make beside the programs, and a node's own files.
    const std::vector<std::pair<std::string, std::string>> sysop = {
        {"opt/trevanti/TR1.CNF", "INTERRUPT\r\nMY BBS\r\n"},
        {"opt/trevanti/TR2.CNF", "INTERRUPT\r\nMY BBS, NODE 2\r\n"},
        {"opt/trevanti/CATEGORY.DAT", std::string(56, 'c')},
        {"opt/trevanti/CATEGORY.BAK", std::string(56, 'b')},
        {"opt/trevanti/TR957.dat", std::string(766, 'd')},
        {"opt/trevanti/TR957.bak", std::string(766, 'e')},
        {"opt/trevanti/TRWELC", "Welcome!\r\n"},
        {"opt/trevanti/sample/TREV/MYNOTES", "a sysop's note in the sample\r\n"},
    };
    for (const auto& [name, bytes] : sysop)
        testing::write_native_file((fs::path(root) / name).string(), bytes);
    const auto unchanged = [&](const char* step) {
        for (const auto& [name, bytes] : sysop)
            EXPECT_EQ(testing::read_native_file((fs::path(root) / name).string()), bytes)
                << name << " " << step;
    };

    const Ran again = dpkg("-i " + shell_word(deb));
    ASSERT_EQ(again.status, 0) << again.output;
    unchanged("after reinstalling");

    const std::string later = later_version(deb, work.path());
    ASSERT_FALSE(later.empty());
    const Ran upgrade = dpkg("-i " + shell_word(later));
    ASSERT_EQ(upgrade.status, 0) << upgrade.output;
    EXPECT_EQ(dpkg.version(), "ii 2.02.1");
    EXPECT_FALSE(fs::exists(product / "sample/TREV/TRNEWS")); // dropped by the new version
    EXPECT_TRUE(executable(product / "TREVNTI"));
    unchanged("after upgrading");

    const Ran removed = dpkg("-r trevanti");
    ASSERT_EQ(removed.status, 0) << removed.output;
    EXPECT_FALSE(fs::exists(product / "TREVNTI"));
    EXPECT_FALSE(fs::exists(product / "docs"));
    EXPECT_FALSE(fs::exists(product / "sample/TREV/TR1.CNF"));
    unchanged("after removing");

    const Ran purged = dpkg("-P trevanti");
    ASSERT_EQ(purged.status, 0) << purged.output;
    unchanged("after purging");
    std::set<std::string> left;
    for (const auto& entry : sysop)
        for (fs::path p = entry.first; p != "opt"; p = p.parent_path())
            left.insert(fs::relative(p, "opt").string());
    EXPECT_EQ(tree(fs::path(root) / "opt"), left);
    EXPECT_EQ(dpkg.version(), "");
}

TEST(DebianPackage, LintianReportsNothingButTheOverridesItShipsEachWithItsReason) {
    if (run("command -v lintian").status != 0) GTEST_SKIP() << "lintian is not installed";
    TempDir work;
    const std::string deb = pack(work);
    ASSERT_FALSE(deb.empty());
    const Ran lintian = run("lintian --fail-on error,warning " + shell_word(deb) + " 2>/dev/null");
    EXPECT_EQ(lintian.status, 0) << lintian.output;
    EXPECT_EQ(lintian.output, "");

    // Each override the package ships has its reason on the line above, and each one is
    // still needed: lintian would report what it hides.
    const Ran shipped = run("dpkg-deb --fsys-tarfile " + shell_word(deb) +
                            " | tar -xO ./usr/share/lintian/overrides/trevanti");
    ASSERT_EQ(shipped.status, 0) << shipped.output;
    const Ran overridden =
        run("lintian --show-overrides " + shell_word(deb) + " 2>/dev/null | grep '^O: '");
    std::istringstream lines(shipped.output);
    std::string previous;
    int overrides = 0;
    for (std::string line; std::getline(lines, line); previous = line) {
        if (line.empty() || line[0] == '#') continue;
        ++overrides;
        EXPECT_EQ(previous.rfind("# ", 0), 0u) << "no reason above: " << line;
        const std::string tag = line.substr(0, line.find(" ["));
        EXPECT_NE(overridden.output.find("O: " + tag + " "), std::string::npos)
            << "not needed: " << line << "\n"
            << overridden.output;
    }
    EXPECT_EQ(overrides, 2) << shipped.output;

    // The maintainer is the one the build's cache holds, with an address lintian accepted.
    const Ran cached = run("sed -n 's/^TREVANTI_MAINTAINER:STRING=//p' " +
                           shell_word(std::string(BUILD_DIR) + "/CMakeCache.txt"));
    ASSERT_NE(cached.output, "");
    const Ran control = run("dpkg-deb -f " + shell_word(deb) + " Maintainer Description");
    EXPECT_EQ(control.output.rfind("Maintainer: " + cached.output, 0), 0u) << control.output;
    std::istringstream fields(control.output);
    for (std::string line; std::getline(fields, line);) EXPECT_LE(line.size(), 80u) << line;
}

TEST(ManualPages, EachProgramsPageRendersWithoutWarningsAndNamesItsOptionsAndEnvironment) {
    if (run("command -v man").status != 0) GTEST_SKIP() << "man is not installed";
    for (const ManualPage& m : MANUAL_PAGES) {
        const std::string page = std::string(SOURCE_DIR) + "/man/" + m.page + ".1";
        ASSERT_TRUE(fs::is_regular_file(page)) << page;
        // As lintian checks them: every warning of man and groff on standard error.
        const Ran warnings = run("LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 " +
                                 shell_word(page) + " 2>&1 >/dev/null");
        EXPECT_EQ(warnings.output, "") << m.page;
        // The page as text, each run of blanks one blank.
        const Ran text = run("LC_ALL=C.UTF-8 MANWIDTH=80 man -l " + shell_word(page) +
                             " 2>/dev/null | col -bx | tr -s ' '");
        ASSERT_EQ(text.status, 0) << text.output;
        EXPECT_NE(text.output.find(std::string("NAME\n ") + m.page + " - "), std::string::npos)
            << text.output;
        for (const char* word : {"SYNOPSIS", "ENVIRONMENT", "EXIT STATUS", "--help", "--version"})
            EXPECT_NE(text.output.find(word), std::string::npos) << m.page << ": " << word;
        for (const char* variable : m.variables)
            EXPECT_NE(text.output.find(variable), std::string::npos) << m.page << ": " << variable;
    }
    // install(1) belongs to coreutils.
    EXPECT_FALSE(fs::exists(std::string(SOURCE_DIR) + "/man/install.1"));
}

} // namespace
} // namespace trevanti
