/*
 * Checks how a caller described by a drop file is carried into a Kit, and what the kit then hands
 * on to its doors. A DropCaller filled in by hand goes through apply_drop_caller, and the results
 * are read from kit.caller and from the user and pcboard_sys images. door_line then turns the
 * kit's connection into the type, handle and port for a door. For a visit that spans several
 * starts, keep_visit_start follows apply_drop_caller on each new kit and brings the first start
 * back from the master environment. The fixture's clock and env carry over from one kit to the
 * next, which is what makes such a restart testable.
 */
#include "kit/caller/drop_file_call.h"
#include "kit/caller/start.h"
#include "kit/core/time_accounting.h"
#include "platform/master_environment.h"
#include "tests/kit/kit_fixture.h"
#include "tests/support/memory_connection.h"

#include <gtest/gtest.h>

namespace trevanti {
namespace {

using testing::KitFixture;

class DropFileCallTest : public KitFixture {
  protected:
    // The tests below quote these numbers. The security of 300 is chosen above 255, so that a
    // value held in a byte can be told from one held whole.
    kit::DropCaller socket_caller() {
        kit::DropCaller d;
        d.kind = kit::DropFileKind::Door32;
        d.comm_type = COMM_SOCKET;
        d.handle = 5;
        d.baud = "115200";
        d.user_number = 7;
        d.real_name = "Ann Smith";
        d.alias = "Lighthouse";
        d.security = 300;
        d.minutes_left = 37;
        d.ansi = true;
        d.node = 1;
        return d;
    }
};

// The clock stands at 09:05.
TEST_F(DropFileCallTest, TheCallerGoesIntoTheImagesTheKitReads) {
    kit::Kit& kit = make_kit();
    kit::apply_drop_caller(kit, socket_caller());
    EXPECT_FALSE(kit.caller.LocalLogin);
    EXPECT_EQ(kit.caller.FullName, "Ann Smith");
    EXPECT_EQ(kit.caller.FirstName, "Ann");
    EXPECT_EQ(kit.caller.BaudText, "115200");
    EXPECT_EQ(kit.caller.Security, 300);
    // The caller keeps the full level of 300, but the user image has one byte for it, so the value
    // is held at 255 rather than wrapping to 44.
    EXPECT_EQ(kit.user.bytes[kit::usr::SECURITY], 255);
    EXPECT_TRUE(kit.caller.AnsiGraphics);
    // The logon time is counted in minutes since midnight, here 545.
    EXPECT_EQ(kit.pcboard_sys.word(kit::sys::LOGON_MINUTE), 9 * 60 + 5);
    EXPECT_EQ(kit.pcboard_sys.word(kit::sys::ALLOWED), 37);
    EXPECT_EQ(kit.pcboard_sys.word(kit::sys::USER_NUMBER), 7);
    EXPECT_TRUE(kit.pcboard_sys.flag(kit::sys::PAGE_BELL)); // within 08:00-22:00
    // The page is one line shorter than the screen: no rows were set here and 23 comes out, while
    // 50 rows give 49 further down.
    EXPECT_EQ(kit.user.bytes[kit::usr::PAGE_LENGTH], 23);
    kit.settings.use_alias = true;
    // The start lies after the end, so the window runs over midnight: from 1320 to the end of the
    // day and on to 360. The clock's 545 is in neither part, and the page bell must go off
    // although the first call on this same kit had set it.
    kit.settings.page_start = 22 * 60;
    kit.settings.page_end = 6 * 60;
    kit::DropCaller sys = socket_caller();
    sys.rows = 50;
    kit::apply_drop_caller(kit, sys);
    EXPECT_EQ(kit.caller.FullName, "Lighthouse");
    EXPECT_FALSE(kit.pcboard_sys.flag(kit::sys::PAGE_BELL));
    EXPECT_EQ(kit.user.bytes[kit::usr::PAGE_LENGTH], 49);
}

TEST_F(DropFileCallTest, TheConnectionAsTheDropFileNamesIt) {
    // Doors get type 0 for stdio or a local call, 1 for a serial port and 2 for a socket. The
    // handle is the socket number 5 for a socket, but the port number 3 for a serial line. The
    // telnet setting changes the line name and leaves the door's type and handle alone.
    const struct {
        int comm_type;
        bool local;
        bool telnet;
        const char* line_name;
        int com_port;
        int door_comm_type, door_handle;
    } cases[] = {
        {COMM_STDIO, false, false, "stdio", 1, 0, 0},
        {COMM_SOCKET, false, false, "fd:5", 1, 2, 5},
        {COMM_SOCKET, false, true, "telnet:5", 1, 2, 5},
        {COMM_SERIAL, false, false, "", 3, 1, 3},
        {COMM_STDIO, true, false, "", 0, 0, 0},
    };
    for (const auto& c : cases) {
        kit::Kit& kit = make_kit();
        kit.settings.telnet = c.telnet;
        kit.settings.com_port = 3;
        // The serial case expects an empty line_name even though COM3 is set: there the port
        // number alone stands for the line.
        env.set("COM3", "/dev/ttyS9");
        kit::DropCaller d = socket_caller();
        d.comm_type = c.comm_type;
        d.local = c.local;
        kit::apply_drop_caller(kit, d);
        EXPECT_EQ(kit.caller.line_name, c.line_name) << c.comm_type;
        EXPECT_EQ(kit.caller.ComPort, c.com_port) << c.comm_type;
        EXPECT_EQ(kit.caller.LocalLogin, c.local);
        testing::MemoryConnection line;
        // A local caller has no connection, so the port stays unset and door_line has to cope with
        // that, giving zeros throughout.
        if (!c.local) kit.port = &line;
        const kit::DoorLine door = kit::door_line(kit);
        EXPECT_EQ(door.comm_type, c.door_comm_type) << c.line_name;
        EXPECT_EQ(door.handle, c.door_handle) << c.line_name;
        EXPECT_EQ(door.port, c.com_port) << c.line_name;
    }
}

TEST_F(DropFileCallTest, APcboardNodesConnectionForItsDoors) {
    // Without a drop file the COM1 variable describes the line. The number after the colon becomes
    // the socket handle, as in "fd:12" giving type 2 and handle 12, while a device path gives type
    // 1 with the COM number as its handle.
    const struct {
        const char* com1;
        int comm_type, handle;
    } cases[] = {{"telnet:4", 2, 4}, {"fd:12", 2, 12}, {"stdio", 0, 0}, {"/dev/ttyS0", 1, 1}};
    for (const auto& c : cases) {
        env.set("COM1", c.com1);
        kit::Kit& kit = make_kit();
        kit.caller.LocalLogin = false;
        kit.caller.ComPort = 1;
        testing::MemoryConnection line;
        kit.port = &line;
        const kit::DoorLine door = kit::door_line(kit);
        EXPECT_EQ(door.comm_type, c.comm_type) << c.com1;
        EXPECT_EQ(door.handle, c.handle) << c.com1;
    }
}

// The node batch starts the menu again after every door: the limit of the drop file (37
// minutes at 09:05) runs from the visit's first start, kept in the master environment.
TEST_F(DropFileCallTest, TheVisitsFirstStartIsKeptAcrossRestarts) {
    auto block = platform::MasterEnvironmentFile::create(platform::env_block_build({}, 512));
    ASSERT_TRUE(block);
    // The kits find the block through this variable, so it has to be set before the first
    // keep_visit_start.
    env.set(platform::MASTER_ENVIRONMENT_VARIABLE, block->path());
    kit::Kit& first = make_kit();
    kit::apply_drop_caller(first, socket_caller());
    kit::keep_visit_start(first);
    EXPECT_EQ(first.pcboard_sys.word(kit::sys::LOGON_MINUTE), 9 * 60 + 5);
    EXPECT_EQ(platform::GetMasterVariable(platform::FindMasterEnvironment(env), "TRLOGON"),
              "09:05");
    // Twenty minutes pass, so the second start is at 09:25. Counted from 09:05, 37 - 20 = 17
    // minutes are left; counted from the restart, the caller would have the full 37 again.
    clock.advance_ms(20ULL * 60 * 1000);
    kit::Kit& again = make_kit();
    kit::apply_drop_caller(again, socket_caller());
    kit::keep_visit_start(again);
    EXPECT_EQ(again.pcboard_sys.word(kit::sys::LOGON_MINUTE), 9 * 60 + 5);
    EXPECT_EQ(again.pcboard_sys.text(kit::sys::LOGON_TIME, 5), "09:05");
    EXPECT_EQ(kit::time_left(again), 17);
    // The sysop's minutes (Up and Down on the console) still count after the next door.
    for (const int credit : {10, -5, 0}) {
        kit::Kit& closing = make_kit();
        kit::apply_drop_caller(closing, socket_caller());
        kit::keep_visit_start(closing);
        // The word is unsigned, so -5 is stored as 65531 and must be read back as a signed number.
        // The remaining minutes come out as 27, 12 and 17. The word is set outright in each pass,
        // so credits do not add up from pass to pass, and the final 0 shows that an earlier credit
        // can be taken back.
        closing.pcboard_sys.set_word(kit::sys::CREDIT, static_cast<std::uint16_t>(credit));
        kit::keep_visit_credit(closing);
        kit::Kit& later = make_kit();
        kit::apply_drop_caller(later, socket_caller());
        kit::keep_visit_start(later);
        EXPECT_EQ(kit::time_left(later), 17 + credit) << credit;
    }
    k().pcboard_sys.set_word(kit::sys::CREDIT, 7);
    kit::keep_visit_credit(k());
    kit::forget_visit(k()); // every way out but a door launch
    EXPECT_EQ(platform::GetMasterVariable(platform::FindMasterEnvironment(env), "TRCREDIT"), "");
    EXPECT_EQ(platform::GetMasterVariable(platform::FindMasterEnvironment(env), "TRLOGON"), "");
    // Without trshell's block each start counts from itself.
    env.set(platform::MASTER_ENVIRONMENT_VARIABLE, "");
    // The clock still stands at 09:25, yet the full 37 minutes are left, because nothing tells
    // this kit about an earlier start.
    kit::Kit& alone = make_kit();
    kit::apply_drop_caller(alone, socket_caller());
    kit::keep_visit_start(alone);
    EXPECT_EQ(kit::time_left(alone), 37);
}

// A native path is kept whole however long; a DOS path is found on the drive map in any case.
TEST_F(DropFileCallTest, TheDropFilesPath) {
    // This path has 142 characters, far more than the 50 that SystemDir may hold, so it has to
    // survive in drop_file_path.
    const std::string deep = "/srv/" + std::string(120, 'x') + "/node1/DOOR32.SYS";
    kit::Kit& kit = make_kit();
    kit::prepare_kit(kit, {"TR1.CNF", deep});
    EXPECT_EQ(kit.caller.drop_kind, kit::DropFileKind::Door32);
    EXPECT_EQ(kit.caller.drop_file_path, deep);
    EXPECT_EQ(kit::drop_file_native_path(files, deep), deep);
    EXPECT_LE(kit.caller.SystemDir.size(), 50u);
    // The file is written in lower case before the lookup, so that the upper-case DOS path has
    // something to match; the result carries the spelling on disk.
    dir.write("BBS/node1/door32.sys", "0\n");
    EXPECT_EQ(kit::drop_file_native_path(files, "C:\\BBS\\NODE1\\DOOR32.SYS"),
              dir.file("BBS/node1/door32.sys"));
    // The same kit is prepared again with a directory in place of a drop file, so the drop file
    // state of the first call must not linger.
    kit::prepare_kit(kit, {"TR1.CNF", "C:\\PCB"});
    EXPECT_FALSE(kit.caller.drop_file_host());
    EXPECT_EQ(kit.caller.SystemDir, "C:\\PCB");
}

} // namespace
} // namespace trevanti
