#include "shared/door32_sys.h"
#include "shared/door_info_file.h"
#include "shared/door_sys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace trevanti {
namespace {

using Lines = std::vector<std::string>;

TEST(DropFiles, Door32HasElevenLinesInOrder) {
    Door32Data d;
    d.CommType = 2;
    d.Handle = 3;
    d.Baud = "38400";
    d.Software = "Trevanti 2.02";
    d.UserNumber = 2;
    d.RealName = "MARY JONES";
    d.Alias = "MARY JONES";
    d.Security = 20;
    d.MinutesLeft = 37;
    d.Ansi = true;
    d.Node = "4";
    // The alias comes after the real name and is written even when both are the same. Ansi true
    // becomes 1.
    const std::vector<std::string> expected = {
        "2", "3", "38400", "Trevanti 2.02", "2", "MARY JONES", "MARY JONES", "20", "37", "1", "4"};
    EXPECT_EQ(Door32Lines(d), expected);
}

TEST(DropFiles, DoorSysFieldsStandWhereDoorsReadThem) {
    DoorSysData d;
    d.Port = 0;
    d.Baud = "0";
    d.Node = "2";
    d.Name = "MARY JONES";
    d.City = "SHELBYVILLE";
    d.Security = 20;
    d.MinutesLeft = 45;
    d.Graphics = 'Y';
    d.PageLength = 23;
    d.UserNumber = 2;
    d.SysopName = "JOHN SYSOP";
    const std::vector<std::string> l = DoorSysLines(d);
    // Ends the test on a short result, because the checks below read up to index 35.
    ASSERT_EQ(l.size(), 52u);
    EXPECT_EQ(l[0], "COM0:");
    EXPECT_EQ(l[3], "2");
    EXPECT_EQ(l[9], "MARY JONES");
    EXPECT_EQ(l[10], "SHELBYVILLE");
    EXPECT_EQ(l[13], ""); // the password stays with the host
    EXPECT_EQ(l[14], "20");
    // The time left stands twice, first in seconds and then in minutes: 45 * 60 = 2700.
    EXPECT_EQ(l[17], "2700");
    EXPECT_EQ(l[18], "45");
    EXPECT_EQ(l[19], "GR");
    EXPECT_EQ(l[20], "23");
    EXPECT_EQ(l[25], "2");
    EXPECT_EQ(l[34], "JOHN SYSOP");
    EXPECT_EQ(l[35], "MARY JONES"); // no alias: the name
    d.Alias = "MJ";
    EXPECT_EQ(DoorSysLines(d)[35], "MJ");
    d.Port = 1;
    // Graphics is a letter code that chooses the text: Y gives GR, 7 gives 7E and N gives NG.
    d.Graphics = '7';
    EXPECT_EQ(DoorSysLines(d)[0], "COM1:");
    EXPECT_EQ(DoorSysLines(d)[19], "7E");
    d.Graphics = 'N';
    EXPECT_EQ(DoorSysLines(d)[19], "NG");
}

TEST(DropFiles, DatesAsMonthDayYear) {
    EXPECT_EQ(DoorSysDate("261224"), "12/24/26");
    EXPECT_EQ(DoorSysDate("000000"), "00/00/00");
    // Anything but six digits gives the zero date instead of a partly filled one.
    EXPECT_EQ(DoorSysDate("2612"), "00/00/00");
    // The literal is in two pieces because a \x escape takes in every hex digit after it, so 224
    // would become part of the escape.
    EXPECT_EQ(DoorSysDate("26\x00"
                          "224"),
              "00/00/00");
}

TEST(DoorInfoFile, NameAsBuilt) {
    EXPECT_EQ(DoorInfoFileName("C:\\DOORS\\", "1"), "C:\\DOORS\\dorinfo1.def");
    EXPECT_EQ(DoorInfoFileName("", "10"), "dorinfo10.def");
}

// The name and city carry trailing blanks as a fixed-width field would, and the speed has a small
// k, to show which of these the writer changes.
DoorInfoData caller() {
    DoorInfoData d;
    d.BoardName = "The Lighthouse BBS";
    d.SysopName = "JOHN SMITH";
    d.LocalCall = false;
    d.PortByte = '2';
    d.DteSpeed = "38.4k";
    d.CallerName = "MARY JONES               ";
    d.City = "SPRINGFIELD, IL         ";
    d.AnsiGraphics = true;
    d.Security = 20;
    d.TimeLeft = 45;
    return d;
}

TEST(DoorInfoFile, TwelveLines) {
    // The speed is put in capitals and the name loses its padding when it is split, but the city
    // keeps its blanks. PortByte 2 becomes COM2.
    const Lines expected = {"The Lighthouse BBS",       "JOHN", "SMITH", "COM2",
                            "38.4K BAUD,N,8,1",         "0",    "MARY",  "JONES",
                            "SPRINGFIELD, IL         ", "1",    "20",    "45"};
    EXPECT_EQ(DoorInfoLines(caller()), expected);
}

TEST(DoorInfoFile, NamesSplitIntoWordsAtSpaces) {
    struct Case {
        const char* name;
        const char* first;
        const char* second;
    };
    // Only the first two words are kept, so PUBLIC is dropped. A name of one word still fills its
    // second line with an empty text, which keeps the later lines in place.
    const Case cases[] = {
        {"JOHN", "JOHN", ""},
        {"JOHN Q PUBLIC", "JOHN", "Q"},
        {"MARY JONES               ", "MARY", "JONES"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        DoorInfoData d = caller();
        d.SysopName = c.name;
        d.CallerName = c.name;
        const Lines lines = DoorInfoLines(d);
        EXPECT_EQ(lines[1], c.first) << c.name;
        EXPECT_EQ(lines[2], c.second) << c.name;
        EXPECT_EQ(lines[6], c.first) << c.name;
        EXPECT_EQ(lines[7], c.second) << c.name;
    }
}

TEST(DoorInfoFile, LocalCallAndOtherSwitches) {
    DoorInfoData d = caller();
    // PortByte is still 2 here, so COM0 comes from the local call alone.
    d.LocalCall = true;
    d.AnsiGraphics = false;
    // The blank at the end of the speed is kept, so two blanks stand before BAUD.
    d.DteSpeed = "9600 ";
    d.Security = -1;
    d.TimeLeft = 0;
    const Lines lines = DoorInfoLines(d);
    EXPECT_EQ(lines[3], "COM0");
    EXPECT_EQ(lines[4], "9600  BAUD,N,8,1");
    EXPECT_EQ(lines[9], "0");
    EXPECT_EQ(lines[10], "-1");
    EXPECT_EQ(lines[11], "0");
}

} // namespace
} // namespace trevanti
