/*
 * Checks the text of the batch files that drive a node: the outer loop that starts the menu and
 * then the chosen door, and the RUNDOOR lines for one door. The loop cases depend on splitting a
 * directory into drive and path, and the door cases on wrapping its command lines and filling in
 * their macros. Each case compares whole lines, since DOS runs them as written.
 */
#include "shared/batch_files.h"
#include "shared/dos_directory.h"
#include "shared/text_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace trevanti {
namespace {

using Lines = std::vector<std::string>;

TEST(NodeDoorBatch, NodeThreeWithProductOnAnotherDrive) {
    // RUNDOOR.BAT is deleted before the menu starts, so finding it afterwards means this pass
    // wrote it; without it the loop goes to QUIT. TREVNTI is empty on the first pass and N on
    // later ones. The drive line comes before each CD, because CD alone does not change the
    // current drive.
    const Lines expected = {
        "@ECHO OFF",
        "SET TREVNTI=",
        ":BEGIN",
        "D:",
        "CD\\DOORS\\MENU",
        "IF EXIST C:\\PCB3\\RUNDOOR.BAT DEL C:\\PCB3\\RUNDOOR.BAT",
        "TREVNTI TR3.CNF C:\\PCB3",
        "IF NOT EXIST C:\\PCB3\\RUNDOOR.BAT GOTO QUIT",
        "C:",
        "CD\\PCB3",
        "CALL RUNDOOR",
        "SET TREVNTI=N",
        "GOTO BEGIN",
        ":QUIT",
        "SET TREVNTI=",
        "C:",
        "CD\\PCB3",
        "BOARD3",
    };
    // Both directories name their own drive, so the current drive E appears nowhere in the result.
    EXPECT_EQ(NodeDoorBatchLines("C:\\PCB3\\", "D:\\DOORS\\MENU", 3, DefaultBoardBatch(3), 'E'),
              expected);
}

TEST(NodeDoorBatch, DirectoriesWithOrWithoutFinalBackslashAndTheRoot) {
    struct Case {
        const char* node_dir;
        const char* product_dir;
        char current_drive;
        const char* line4;
        const char* line5;
        const char* line6;
        const char* line7;
        const char* line10;
    };
    const Case cases[] = {
        {"C:\\PCB2", "C:\\DOORS\\TREV\\", 'C', "C:", "CD\\DOORS\\TREV",
         "IF EXIST C:\\PCB2\\RUNDOOR.BAT DEL C:\\PCB2\\RUNDOOR.BAT", "TREVNTI TR2.CNF C:\\PCB2",
         "CD\\PCB2"},
        {"C:\\", "D:\\", 'C', "D:", "CD\\", "IF EXIST C:\\RUNDOOR.BAT DEL C:\\RUNDOOR.BAT",
         "TREVNTI TR2.CNF C:\\", "CD\\"},
        {"\\PCB\\", "\\TREV", 'E', "E:", "CD\\TREV",
         "IF EXIST \\PCB\\RUNDOOR.BAT DEL \\PCB\\RUNDOOR.BAT", "TREVNTI TR2.CNF E:\\PCB",
         "CD\\PCB"},
        {"c:\\pcb\\", "", 'd', "D:", "CD\\",
         "IF EXIST c:\\pcb\\RUNDOOR.BAT DEL c:\\pcb\\RUNDOOR.BAT", "TREVNTI TR2.CNF C:\\pcb",
         "CD\\pcb"},
    };
    for (const Case& c : cases) {
        const Lines lines =
            NodeDoorBatchLines(c.node_dir, c.product_dir, 2, "BOARD2", c.current_drive);
        ASSERT_EQ(lines.size(), 18u);
        EXPECT_EQ(lines[3], c.line4) << c.node_dir << " " << c.product_dir;
        EXPECT_EQ(lines[4], c.line5) << c.product_dir;
        EXPECT_EQ(lines[5], c.line6) << c.node_dir;
        EXPECT_EQ(lines[6], c.line7) << c.node_dir;
        EXPECT_EQ(lines[9], c.line10) << c.node_dir;
        // The way back to the node directory after QUIT is the same CD as the one before the door.
        EXPECT_EQ(lines[16], c.line10) << c.node_dir;
    }
}

// A drop-file board's node: the drop file passed on, no board line at the end.
TEST(NodeDoorBatch, ADropFileBoardsLoopPassesTheDropFileOn) {
    // TREVNTI gets %1, the batch file's own argument, where the other loop puts the node
    // directory. The list ends after clearing the variable, so it has 15 lines instead of 18.
    const Lines expected = {
        "@ECHO OFF",
        "SET TREVNTI=",
        ":BEGIN",
        "C:",
        "CD\\OPT\\TREVANTI",
        "IF EXIST C:\\NODE2\\RUNDOOR.BAT DEL C:\\NODE2\\RUNDOOR.BAT",
        "TREVNTI TR2.CNF %1",
        "IF NOT EXIST C:\\NODE2\\RUNDOOR.BAT GOTO QUIT",
        "C:",
        "CD\\NODE2",
        "CALL RUNDOOR",
        "SET TREVNTI=N",
        "GOTO BEGIN",
        ":QUIT",
        "SET TREVNTI=",
    };
    EXPECT_EQ(DropFileNodeBatchLines("C:\\NODE2", "C:\\OPT\\TREVANTI\\", 2, 'C'), expected);
}

TEST(SplitDriveDirectory, DriveAndDirectoryOfADirectoryWithBackslash) {
    struct Case {
        const char* dir;
        char drive;
        const char* directory;
    };
    const Case cases[] = {
        {"C:\\DOORS\\TREV\\", 'C', "\\DOORS\\TREV"},
        {"C:\\", 'C', "\\"},
        {"\\PCB\\", 'Z', "\\PCB"},
        {"e:\\a\\", 'E', "\\a"},
        {"C:DOORS\\", 'C', "DOORS"},
    };
    for (const Case& c : cases) {
        const DriveDirectory d = SplitDriveDirectory(c.dir, 'Z');
        EXPECT_EQ(d.Drive, c.drive) << c.dir;
        EXPECT_EQ(d.Directory, c.directory) << c.dir;
    }
}

TEST(NodeDoorBatch, DefaultBoardBatchNamesNodeOneWithoutNumber) {
    EXPECT_EQ(DefaultBoardBatch(1), "BOARD");
    EXPECT_EQ(DefaultBoardBatch(2), "BOARD2");
    EXPECT_EQ(DefaultBoardBatch(10), "BOARD10");
}

TEST(JoinCrLf, EveryLineEndsWithCrLf) {
    EXPECT_EQ(JoinCrLf({"A", "", "B"}), "A\r\n\r\nB\r\n");
    // No lines give an empty text, not a lone line end.
    EXPECT_EQ(JoinCrLf({}), "");
}

// A node whose commands differ from each other, so a wrapper line put in the wrong place shows up
// in the comparison.
NodeConfig config(std::string_view node_number = "2", std::string_view node_dir = "C:\\PCB2\\") {
    NodeConfig cfg;
    cfg.WatchdogDirCommand = "CD\\WD";
    cfg.WatchdogOnCommand = "WATCHDG1 ON";
    cfg.WatchdogOffCommand = "WATCHDG1 OFF";
    cfg.PortLockDirCommand = "CD\\PL";
    cfg.PortUnlockCommand = "PORTER HST /U";
    cfg.PortLockCommand = "PORTER HST /L";
    cfg.NodeNumber = node_number;
    cfg.NodeDirectory = node_dir;
    return cfg;
}

TEST(RunDoorBatch, WrappersByDoorSwitchesAndLocalCall) {
    struct Case {
        const char* watchdog;
        const char* lock;
        bool local;
        Lines expected;
    };
    // The watchdog pair goes outside the port pair, so the watchdog is on before the port is
    // unlocked and off only after it is locked again. A local call drops the watchdog lines but
    // keeps the port lines. Only a capital Y turns a switch on here, so y gives the bare door
    // command.
    const Case cases[] = {
        {"Y",
         "Y",
         false,
         {"CD\\WD", "WATCHDG1 ON", "CD\\PL", "PORTER HST /U", "GAME 2", "CD\\PL", "PORTER HST /L",
          "CD\\WD", "WATCHDG1 OFF"}},
        {"Y", "Y", true, {"CD\\PL", "PORTER HST /U", "GAME 2", "CD\\PL", "PORTER HST /L"}},
        {"Y", "N", false, {"CD\\WD", "WATCHDG1 ON", "GAME 2", "CD\\WD", "WATCHDG1 OFF"}},
        {"Y", "N", true, {"GAME 2"}},
        {"y", "y", false, {"GAME 2"}},
        {"", "", false, {"GAME 2"}},
    };
    for (const Case& c : cases) {
        DoorRecord door;
        door.UseWatchdog = c.watchdog;
        door.LockPort = c.lock;
        // One of the middle command lines is filled and the rest stay empty, so the expected lists
        // also show that unused ones leave no blank line behind.
        door.CommandLines[3] = "GAME $N$";
        EXPECT_EQ(RunDoorBatchLines(config(), door, c.local), c.expected)
            << c.watchdog << c.lock << c.local;
    }
}

TEST(RunDoorBatch, EmptyCommandLinesAreSkippedAndEmptyWrappersKept) {
    NodeConfig cfg = config();
    cfg.PortLockDirCommand = "";
    DoorRecord door;
    door.LockPort = "Y";
    // The empty directory command still gives its line both before and after the door, even though
    // this door has no command of its own.
    EXPECT_EQ(RunDoorBatchLines(cfg, door, false),
              (Lines{"", "PORTER HST /U", "", "PORTER HST /L"}));
    door.CommandLines[0] = "CD\\DOORS";
    door.CommandLines[7] = "GAME";
    EXPECT_EQ(RunDoorBatchLines(cfg, door, false),
              (Lines{"", "PORTER HST /U", "CD\\DOORS", "GAME", "", "PORTER HST /L"}));
}

TEST(CommandLineMacros, Substitutions) {
    struct Case {
        const char* node_number;
        std::string line;
        std::string expected;
    };
    const std::string long_head(70, 'X');
    // Each macro is replaced once per line and only in capitals. The results fix the order $N$,
    // $ND$, $NB$. After 70 X's, $N$ becomes 3 first and still fits once $ND$ has grown to 8
    // characters. $NB$ comes after $ND$, so the line of 82 is cut to 80 and only $N is left. $NB$
    // gives nothing unless the node is above 1, yet keeps the digits as typed, so 02 gives GAME02.
    const Case cases[] = {
        {"1", "CD\\DOORS\\GAME$NB$", "CD\\DOORS\\GAME"},
        {"2", "CD\\DOORS\\GAME$NB$", "CD\\DOORS\\GAME2"},
        {"10", "CD\\DOORS\\GAME$NB$", "CD\\DOORS\\GAME10"},
        {"02", "GAME$NB$", "GAME02"},
        {"2a", "GAME$NB$", "GAME"},
        // A hand-edited TR<n>.CNF may have blanks around the number: node 2 is still node 2.
        {"2 ", "CD\\DOORS\\GAME$NB$", "CD\\DOORS\\GAME2"},
        {" 2", "GAME$NB$", "GAME2"},
        {"0", "GAME$NB$", "GAME"},
        {"", "GAME$NB$", "GAME"},
        {"3", "$ND$DOOR.SYS", "C:\\PCB2\\DOOR.SYS"},
        {"3", "GAME $N$ $N$", "GAME 3 $N$"},
        {"3", "$NB$ $NB$", "3 $NB$"},
        {"3", "GAME $n$ $nd$", "GAME $n$ $nd$"},
        {"3", "$NB$$ND$$N$", "3C:\\PCB2\\3"},
        // Each insertion cuts the line to 80, which can cut off a later macro.
        {"3", long_head + "$ND$$NB$", long_head + "C:\\PCB2\\$N"},
        {"3", long_head + "$ND$$N$", long_head + "C:\\PCB2\\3"},
        {"1234567890", std::string(77, 'X') + "$N$", std::string(77, 'X') + "123"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SubstituteCommandLine(c.line, config(c.node_number)), c.expected)
            << c.node_number << " " << c.line;
    }
}

TEST(CommandLineMacros, NodeNumberAboveOne) {
    struct Case {
        const char* text;
        bool above;
    };
    // Blanks around the digits are allowed, but not between them, and a sign is refused.
    // 9999999999 is above what 32 bits hold and must still count as above one.
    const Case cases[] = {{"2", true},   {"02", true},  {"10", true},  {"9999999999", true},
                          {"1", false},  {"01", false}, {"0", false},  {"", false},
                          {"2a", false}, {" 2", true},  {"2 ", true},  {"-5", false},
                          {"+2", false}, {"  ", false}, {"2 2", false}};
    for (const Case& c : cases) EXPECT_EQ(NodeNumberAboveOne(c.text), c.above) << c.text;
}

} // namespace
} // namespace trevanti
