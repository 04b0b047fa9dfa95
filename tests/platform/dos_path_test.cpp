/*
 * Checks how DOS paths are turned into host paths, and host directories back into DOS form. A
 * DriveMap gives each drive letter a host root; resolve_dos_path picks the drive from the path or
 * the working directory, then matches each component against the names on disk without regard to
 * case. The fixture maps drive C to a temporary directory, and its cases compare the native path,
 * the error and the exists flag. Later tests repeat lookups through shared caches, which must not
 * change a result, and the last ones cover the current directory and wildcards.
 */
#include "platform/dos_path.h"

#include "tests/support/temp_dir.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace trevanti::platform {
namespace {

using testing::TempDir;

TEST(DriveMap, WithoutAMapDriveCIsTheHostRoot) {
    DriveMap map;
    ASSERT_EQ(map.drives().size(), 1u);
    EXPECT_EQ(map.root('C'), "");
    EXPECT_EQ(map.root('D'), std::nullopt);
}

TEST(DriveMap, ParsesLettersOfAnyCaseAndStripsTrailingSlashes) {
    DriveMap map = DriveMap::parse("c=/srv/bbs/;D=/mnt/doors;e=/");
    ASSERT_EQ(map.drives().size(), 3u);
    EXPECT_EQ(map.root('C'), "/srv/bbs");
    EXPECT_EQ(map.root('c'), "/srv/bbs");
    EXPECT_EQ(map.root('D'), "/mnt/doors");
    EXPECT_EQ(map.root('E'), "");
    EXPECT_EQ(map.root('F'), std::nullopt);
}

TEST(DriveMap, SkipsEntriesThatAreNoDriveAndFallsBackWhenNoneIsLeft) {
    // Only the D entry counts, and the blanks around it are dropped. The others have two letters,
    // a digit for a letter, a path without a leading slash, no path, or no equals sign.
    DriveMap map = DriveMap::parse(";; D=/mnt/doors ;CC=/x;1=/y;E=relative;F=;G");
    ASSERT_EQ(map.drives().size(), 1u);
    EXPECT_EQ(map.root('D'), "/mnt/doors");

    // With no usable entry left, the result is the same single drive C as a map built without any
    // text.
    for (const char* text : {"", ";", "garbage", "C=relative"}) {
        DriveMap fallback = DriveMap::parse(text);
        ASSERT_EQ(fallback.drives().size(), 1u) << text;
        EXPECT_EQ(fallback.root('C'), "") << text;
    }
}

class ResolveTest : public ::testing::Test {
  protected:
    // Must be declared before drives, whose initializer reads its path. Each test gets a fresh
    // fixture and so an empty directory of its own.
    TempDir tmp;
    DriveMap drives = DriveMap::parse("C=" + tmp.path());
    std::string at(const std::string& relative) const { return tmp.path() + "/" + relative; }
    ResolvedPath resolve(std::string_view dos, std::string_view cwd = "/") const {
        return resolve_dos_path(drives, cwd, dos);
    }
};

TEST_F(ResolveTest, FindsAFileWhateverTheCaseOnDisk) {
    tmp.write("pcb/main/Users", "x");
    // Slashes of both kinds and doubled ones separate components alike. The last spelling has no
    // drive letter, so it takes the drive from the working directory, which is why that is set to
    // C's root here.
    for (const char* dos : {"C:\\PCB\\MAIN\\USERS", "c:/pcb/main/users", "C:\\Pcb/MAIN\\\\uSeRs",
                            "\\PCB\\MAIN\\USERS"}) {
        ResolvedPath r = resolve(dos, tmp.path());
        EXPECT_EQ(r.error, 0) << dos;
        EXPECT_TRUE(r.exists) << dos;
        EXPECT_EQ(r.native, at("pcb/main/Users")) << dos;
    }
}

TEST_F(ResolveTest, PrefersTheExactNameElseTheFirstInByteOrder) {
    // The three names are separate files only on a case-sensitive file system. In byte order
    // capitals precede small letters, so USERS comes before Users and users, and uSERS, which
    // matches none exactly, finds USERS.
    tmp.write("dir/users", "");
    tmp.write("dir/Users", "");
    tmp.write("dir/USERS", "");
    struct Case {
        const char* dos;
        const char* found;
    };
    for (const Case& c : {Case{"C:\\DIR\\users", "dir/users"}, Case{"C:\\DIR\\Users", "dir/Users"},
                          Case{"C:\\DIR\\USERS", "dir/USERS"}, Case{"C:\\DIR\\uSERS", "dir/USERS"},
                          Case{"C:\\DIR\\usERS", "dir/USERS"}}) {
        ResolvedPath r = resolve(c.dos);
        EXPECT_EQ(r.native, at(c.found)) << c.dos;
        EXPECT_TRUE(r.exists) << c.dos;
    }
}

TEST_F(ResolveTest, KeepsAMissingLastComponentAsGiven) {
    tmp.write("Node1/x", "");
    // The directory takes its spelling from disk, NODE1 becoming Node1, while the missing name
    // keeps the caller's. Error 0 with exists false tells a name that could be created from a path
    // that leads nowhere.
    ResolvedPath r = resolve("C:\\NODE1\\RunDoor.BAT");
    EXPECT_EQ(r.error, 0);
    EXPECT_FALSE(r.exists);
    EXPECT_EQ(r.native, at("Node1/RunDoor.BAT"));
}

TEST_F(ResolveTest, MissingDirectoryOrUnmappedDriveIsError3) {
    tmp.write("node1/file", "");
    ResolvedPath missing = resolve("C:\\NODE2\\RUNDOOR.BAT");
    EXPECT_EQ(missing.error, 3);
    EXPECT_FALSE(missing.exists);

    // A file in the place of a directory gives the same error as a missing directory.
    ResolvedPath through_file = resolve("C:\\NODE1\\FILE\\X");
    EXPECT_EQ(through_file.error, 3);

    ResolvedPath unmapped = resolve("D:\\NODE1\\FILE");
    EXPECT_EQ(unmapped.error, 3);
    EXPECT_EQ(unmapped.native, "");
}

TEST_F(ResolveTest, RelativeNamesStartAtTheWorkingDirectory) {
    tmp.write("bbs/Trev/tr1.cnf", "");
    tmp.write("bbs/Data/x.dat", "");
    tmp.write("top.txt", "");
    const std::string cwd = at("bbs/Trev");
    struct Case {
        const char* dos;
        std::string native;
    };
    // C:TR1.CNF has a drive but no slash after it, so it is still relative to the working
    // directory. The row with four ".." starts only two levels deep and must end at C's root, not
    // above it.
    for (const Case& c : {
             Case{"TR1.CNF", at("bbs/Trev/tr1.cnf")},
             Case{"C:TR1.CNF", at("bbs/Trev/tr1.cnf")},
             Case{".\\TR1.CNF", at("bbs/Trev/tr1.cnf")},
             Case{"..\\DATA\\X.DAT", at("bbs/Data/x.dat")},
             // ".." stops at the drive's root.
             Case{"..\\..\\..\\..\\TOP.TXT", at("top.txt")},
             Case{"\\TOP.TXT", at("top.txt")},
         }) {
        ResolvedPath r = resolve(c.dos, cwd);
        EXPECT_EQ(r.error, 0) << c.dos;
        EXPECT_TRUE(r.exists) << c.dos;
        EXPECT_EQ(r.native, c.native) << c.dos;
    }
}

TEST_F(ResolveTest, RelativeNameOnAnotherDriveStartsAtItsRoot) {
    TempDir other;
    other.write("lord/start.bat", "");
    DriveMap two = DriveMap::parse("C=" + tmp.path() + ";D=" + other.path());
    // The working directory lies on C and says nothing about D, so D:LORD is looked up from the
    // root of D.
    ResolvedPath r = resolve_dos_path(two, tmp.path(), "D:LORD\\START.BAT");
    EXPECT_EQ(r.error, 0);
    EXPECT_EQ(r.native, other.path() + "/lord/start.bat");
}

TEST_F(ResolveTest, OutsideEveryDriveRelativeNamesUseTheWorkingDirectoryItself) {
    TempDir outside;
    outside.write("Work/tr1.cnf", "");
    ResolvedPath r = resolve("TR1.CNF", outside.path() + "/Work");
    EXPECT_EQ(r.error, 0);
    EXPECT_TRUE(r.exists);
    EXPECT_EQ(r.native, outside.path() + "/Work/tr1.cnf");
    // ".." may leave it, as the working directory is no drive's root.
    EXPECT_EQ(resolve("..\\WORK\\TR1.CNF", outside.path() + "/Work").native,
              outside.path() + "/Work/tr1.cnf");
}

TEST_F(ResolveTest, UnknownWorkingDirectoryFailsRelativeNamesOnly) {
    tmp.write("a.txt", "");
    // An empty working directory stands for an unknown one. A path with both drive and leading
    // slash never needs it.
    EXPECT_EQ(resolve("A.TXT", "").error, 3);
    EXPECT_EQ(resolve("C:\\A.TXT", "").native, at("a.txt"));
}

TEST_F(ResolveTest, NameEndsAtAZeroByte) {
    tmp.write("a.txt", "");
    // The length is given because building the view from the literal alone would stop at the zero
    // byte. The 14 characters are 8 for the path, the zero, and 5 that must be ignored.
    ResolvedPath r = resolve(std::string_view("C:\\A.TXT\0\\..\\B", 14));
    EXPECT_EQ(r.native, at("a.txt"));
    EXPECT_TRUE(r.exists);
}

TEST_F(ResolveTest, DirectoriesExistToo) {
    std::filesystem::create_directories(at("Doors/Lord"));
    for (const char* dos : {"C:\\DOORS\\LORD", "C:\\DOORS\\LORD\\", "C:\\DOORS\\LORD\\.", "C:\\"}) {
        ResolvedPath r = resolve(dos);
        EXPECT_EQ(r.error, 0) << dos;
        EXPECT_TRUE(r.exists) << dos;
    }
    EXPECT_EQ(resolve("C:\\DOORS\\LORD").native, at("Doors/Lord"));
    EXPECT_EQ(resolve("C:\\").native, tmp.path());
}

TEST_F(ResolveTest, ListingsOfAChainResolveEveryNameAsALookupOfItsOwn) {
    tmp.write("dir/users", "");
    tmp.write("dir/Users", "");
    tmp.write("dir/USERS", "");
    tmp.write("Node1/file", "");
    std::filesystem::create_directories(at("Doors/Lord"));
    // Each way of looking, twice: once reading the directories (or opening them), once from
    // what it has read or holds.
    HeldDirectories held;
    // These keep a pointer to held, so it is declared first and outlives them.
    DirectoryListings listings, held_listings(&held), other_case(&held);
    const struct {
        const char* way;
        PathLook look;
    } ways[] = {
        {"a chain's listings", {&listings}},
        {"held directories", {nullptr, &held}},
        {"a chain through held directories", {&held_listings, &held}},
        {"held directories, other cases listed once", {nullptr, &held, &other_case}},
    };
    for (const auto& way : ways) {
        for (int pass = 0; pass < 2; ++pass) {
            // The paths cover names differing only in case, a missing last name, a file used as a
            // directory, a missing directory, dot components and an unmapped drive. The plain
            // lookup is the reference, and nothing on disk changes between passes, so cached
            // answers must equal it.
            for (const char* dos : {"C:\\DIR\\users", "C:\\DIR\\Users", "C:\\DIR\\uSERS",
                                    "C:\\dir\\missing", "C:\\NODE1\\FILE", "C:\\node1\\file\\x",
                                    "C:\\NODE2\\X", "C:\\doors\\LORD\\..\\lord", "C:\\",
                                    "\\DIR\\..\\NODE1\\.\\File", "D:\\X", "C:\\DOORS\\Lord"}) {
                const ResolvedPath alone = resolve(dos);
                const ResolvedPath other = resolve_dos_path(drives, "/", dos, way.look);
                EXPECT_EQ(other.native, alone.native) << dos << " with " << way.way;
                EXPECT_EQ(other.error, alone.error) << dos << " with " << way.way;
                EXPECT_EQ(other.exists, alone.exists) << dos << " with " << way.way;
            }
        }
    }
}

// An open found the name as written missing: only its other cases are looked for, and a
// directory of another case on the way still leads to the name as written in it.
TEST_F(ResolveTest, ANameFoundMissingAsWrittenIsLookedForInOtherCasesOnly) {
    tmp.write("dir/Users", "");
    tmp.write("Node1/FILE", "");
    HeldDirectories held;
    // For NODE1\FILE the path as written is missing only because the directory is Node1; FILE
    // inside it is spelled exactly so and must still be found. The first path finds Users instead,
    // and the last finds nothing.
    for (const char* dos : {"C:\\dir\\USERS", "C:\\NODE1\\FILE", "C:\\dir\\missing"}) {
        const ResolvedPath alone = resolve(dos);
        PathLook look{nullptr, &held};
        // Holds only if the path as written really is missing, as it is for these three on a
        // case-sensitive file system.
        look.exact_missing = true;
        const ResolvedPath other = resolve_dos_path(drives, "/", dos, look);
        EXPECT_EQ(other.native, alone.native) << dos;
        EXPECT_EQ(other.exists, alone.exists) << dos;
    }
}

TEST(DosCurrentDirectory, LongestRootPrefixGivesDriveAndDosForm) {
    DriveMap map = DriveMap::parse("C=/srv/bbs;D=/srv/bbs/doors");
    struct Case {
        const char* cwd;
        const char* dos;
    };
    // Both roots are prefixes of /srv/bbs/doors/lord/data, and the longer one makes it drive D. A
    // root must end at a component boundary, so /srv/bbsx is not under /srv/bbs. Directories
    // outside both roots are shown on C with their case kept, while mapped ones are put in
    // capitals.
    for (const Case& c : {
             Case{"/srv/bbs/Trev", "C:\\TREV"},
             Case{"/srv/bbs", "C:\\"},
             Case{"/srv/bbs/", "C:\\"},
             Case{"/srv/bbs/doors/lord/data", "D:\\LORD\\DATA"},
             Case{"/srv/bbs/doors", "D:\\"},
             Case{"/srv/bbsx/Node1", "C:\\srv\\bbsx\\Node1"},
             Case{"/home/Sysop", "C:\\home\\Sysop"},
         }) {
        EXPECT_EQ(dos_current_directory(map, c.cwd), c.dos) << c.cwd;
    }
    // Without a map C covers the whole host tree, so this path counts as mapped and is put in
    // capitals.
    EXPECT_EQ(dos_current_directory(DriveMap(), "/srv/bbs/trev"), "C:\\SRV\\BBS\\TREV");
    EXPECT_EQ(dos_current_directory(DriveMap(), "/"), "C:\\");
}

TEST(DosWildcard, FollowsDirectorySearchRules) {
    struct Case {
        const char* pattern;
        const char* name;
        bool match;
    };
    // Name and extension are matched separately, so "*" refuses README.TXT while "*.*" accepts
    // README with its empty extension. A '?' may match nothing only at the end of a part: in T?1
    // against T1 it takes the 1, leaving the pattern's own 1 unmatched. Parts are not cut to eight
    // characters, as dorinfo10 shows, and text after a star still counts. The entries "." and ".."
    // act as names without an extension.
    for (const Case& c : {
             Case{"TRWELC*.", "TRWELC", true},
             Case{"TRWELC*.", "trwelcg", true},
             Case{"TRWELC*.", "TRWELC.ANS", false},
             Case{"TRWELC*.", "TRNEWS", false},
             Case{"*.*", "README.TXT", true},
             Case{"*.*", "README", true},
             Case{"*.*", "dorinfo10.def", true},
             Case{"*.", "README", true},
             Case{"*.", "README.TXT", false},
             Case{"*", "README", true},
             Case{"*", "README.TXT", false},
             Case{"TR*.CNF", "TR1.CNF", true},
             Case{"TR*.CNF", "tr12.cnf", true},
             Case{"TR*.CNF", "TR.CNF", true},
             Case{"TR*.CNF", "TR1.CNF.BAK", false},
             Case{"TR*.CNF", "XTR1.CNF", false},
             Case{"TR?.CNF", "TR1.CNF", true},
             Case{"TR?.CNF", "TR12.CNF", false},
             Case{"TR?.CNF", "TR.CNF", true}, // '?' also stands for the blank padding
             Case{"T?1.CNF", "T1.CNF", false},
             Case{"?", "A", true},
             Case{"?", "AB", false},
             Case{"?", "A.B", false},
             Case{"DORINFO?.DEF", "dorinfo1.def", true},
             Case{"DORINFO?.DEF", "dorinfo10.def", false},
             Case{"DORINFO*.DEF", "dorinfo10.def", true},
             Case{"dorinfo10.def", "DORINFO10.DEF", true},
             Case{"*.D?T", "CATEGORY.DAT", true},
             Case{"*.D?T", "CATEGORY.DOC", false},
             Case{"*X.DAT", "ABX.DAT", true},
             Case{"*X.DAT", "ABY.DAT", false},
             Case{"*.*", ".", true},
             Case{"*.", "..", true},
         }) {
        EXPECT_EQ(dos_wildcard_match(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
    }
}

} // namespace
} // namespace trevanti::platform
