// Builds the sample BBS: a product directory with the menu's files, a host directory with
// the host's files for one caller, and a few doors written as shell scripts.
//
//   sample_bbs ROOT [local|remote|dropfile] [PRODUCT]
//
// ROOT becomes drive C: ROOT/TREV (product), ROOT/PCB (node 1's host directory with its door
// batch TREVNTI and the board batch BOARD.BAT), ROOT/DOORS (the doors). "local" (the
// default) puts the caller at the node's console. PRODUCT is the DOS name under which node
// 1's batch finds ROOT/TREV (default C:\TREV; D:\ when drive D is mapped onto it).
// "dropfile" builds Trevanti as a door of a board that hands the caller over with a drop
// file: TREVANTI.INI in the product directory, node 1's directory ROOT/NODE1 for
// RUNDOOR.BAT and the doors' drop files, and no PCBoard host files.
#include "install/install_files.h"
#include "kit/core/host_images.h"
#include "shared/handoff.h"
#include "shared/mbf.h"
#include "shared/node_config.h"
#include "shared/record_builders.h"
#include "shared/records.h"

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

using namespace trevanti;
namespace fs = std::filesystem;

namespace {

void write(const fs::path& path, std::string_view bytes, bool executable = false) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (executable)
        fs::permissions(path,
                        fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec,
                        fs::perm_options::add);
}

std::string category(std::string_view name, std::string_view door_file, int level, bool show) {
    return RecordBytes(MakeCategoryRecord(name, door_file, level, show));
}

struct InfoFile {
    const char* kind;
    const char* path;
};
constexpr InfoFile DORINFO{"D", "C:\\PCB\\"};

std::string door(std::string_view name, std::string_view description, int level,
                 const std::vector<std::string>& commands, InfoFile info = DORINFO) {
    return RecordBytes(MakeDoorRecord(name, description, level, commands, info.kind, info.path));
}

std::string crlf(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& l : lines) text += l + "\r\n";
    return text;
}

kit::UserRecord user(std::string_view name, std::string_view city, int level) {
    kit::UserRecord u;
    u.set_text(kit::usr::NAME, name);
    u.set_text(kit::usr::CITY, city);
    u.set_text(kit::usr::PASSWORD, "");
    u.set_text(kit::usr::DATA_PHONE, "555-0100");
    u.set_text(kit::usr::VOICE_PHONE, "555-0199");
    u.set_text(kit::usr::LAST_DATE, "261221");
    u.set_text(kit::usr::LAST_TIME, "21:30");
    u.bytes[kit::usr::EXPERT] = 'N';
    u.bytes[kit::usr::SECURITY] = static_cast<std::uint8_t>(level);
    u.set_word(kit::usr::TIMES_ON, 42);
    u.bytes[kit::usr::PAGE_LENGTH] = 23;
    u.set_text(kit::usr::EXPIRY, "000000");
    const auto zero = int_to_mbf_double(0);
    std::copy(zero.begin(), zero.end(), u.bytes.begin() + kit::usr::BYTES_TODAY);
    return u;
}

std::vector<std::string> board_configuration() {
    std::vector<std::string> lines(150, "");
    auto set = [&](int n, std::string text) {
        lines[static_cast<std::size_t>(n - 1)] = std::move(text);
    };
    set(1, "*** PCBoard Version 14.0 ***");
    set(2, "JOHN SYSOP");
    set(5, "-1");
    set(29, "C:\\PCB\\USERS");
    set(30, "C:\\PCB\\CALLER");
    set(33, "C:\\PCB\\FSEC");
    set(41, "C:\\PCB\\PCBSTAT.DAT");
    set(47, "C:\\PCB\\LOGOFF");
    set(52, "COM1");
    set(56, "ATH1M0");
    set(61, " 0");
    set(71, " 0");
    set(78, " 0");
    set(81, " 0");
    set(89, "5");
    set(90, " 0");
    set(91, "1");
    set(93, "30");
    set(94, "THE TREVANTI SAMPLE BBS");
    set(96, ".TMP");
    set(110, "37");
    set(111, "1");
    set(112, " 0");
    set(113, "04:00");
    set(114, "5");
    set(116, " 0");
    set(119, "0");
    return lines;
}

kit::PcboardSys caller_record(bool local) {
    kit::PcboardSys s;
    s.set_flag(kit::sys::DISPLAY, true);
    s.set_flag(kit::sys::PRINTER, false);
    s.set_flag(kit::sys::PAGE_BELL, true);
    s.set_flag(kit::sys::CALLER_ALARM, true);
    s.bytes[kit::sys::SYSOP_FLAG] = ' ';
    s.set_flag(kit::sys::ERROR_CORRECTED, true);
    s.bytes[kit::sys::GRAPHICS] = 'Y';
    s.set_text(kit::sys::DTE_SPEED, "38400");
    s.set_text(kit::sys::CONNECT_SPEED, local ? "Local" : "14400");
    s.set_word(kit::sys::USER_NUMBER, 2);
    s.set_text(kit::sys::FIRST_NAME, "MARY");
    // The caller logged on just now.
    const std::time_t now = std::time(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    char hhmm[6];
    std::snprintf(hhmm, sizeof hhmm, "%02d:%02d", t.tm_hour, t.tm_min);
    s.set_word(kit::sys::LOGON_MINUTE, static_cast<std::uint16_t>(t.tm_hour * 60 + t.tm_min));
    s.set_word(kit::sys::USED_EARLIER, 0);
    s.set_text(kit::sys::LOGON_TIME, hhmm);
    s.set_word(kit::sys::ALLOWED, 60);
    s.set_word(kit::sys::KBYTES_ALLOWED, 1024);
    s.bytes[kit::sys::CONFERENCE] = 0;
    s.set_word(kit::sys::ADD_TIME, 0);
    s.set_word(kit::sys::CREDIT, 0);
    s.set_text(kit::sys::LANGUAGE, "");
    s.set_text(kit::sys::FULL_NAME, "MARY JONES");
    s.set_word(kit::sys::MINUTES_LEFT, 60);
    s.bytes[kit::sys::PORT_BYTE] = '1';
    return s;
}

constexpr char GUESS[] = R"SH(#!/bin/sh
# Guess the number: a small door that talks to the caller.
# The menu names the door's drop file (or its directory) as a DOS path; find it on the
# drive map.
root=${DOSDRIVES#C=}; root=${root%%;*}
file="$root$(printf '%s' "$1" | sed 's/^[A-Za-z]://; s#\\#/#g')"
# A directory (the node's, as $ND$ gives it) holds dorinfo1.def.
[ -d "$file" ] && file="${file%/}/dorinfo1.def"
line() { sed -n "$1p" "$file" 2>/dev/null | tr -d '\r'; }
case "$file" in
*door32.sys)
    name=$(line 6)
    # A caller on a socket: the descriptor of line 2 is the connection.
    if [ "$(line 1)" = 2 ]; then h=$(line 2); eval "exec <&$h >&$h"; fi ;;
*DOOR.SYS) name=$(line 10) ;;
*) name=$(line 7) ;;
esac
[ -n "$name" ] || name=caller
secret=$(( $(date +%s) % 100 + 1 ))
printf '\r\n\033[1;33mGuess the Number\033[0m - hello, %s!\r\n' "$name"
printf 'I am thinking of a number from 1 to 100.\r\n'
tries=0
while :; do
    printf 'Your guess (Q quits)? '
    read -r guess || exit 0
    guess=$(printf '%s' "$guess" | tr -d '\r')
    case "$guess" in [qQ]*) printf 'Bye!\r\n'; exit 0 ;; esac
    case "$guess" in ''|*[!0-9]*) printf 'A number, please.\r\n'; continue ;; esac
    tries=$((tries + 1))
    if [ "$guess" -lt "$secret" ]; then printf 'Higher.\r\n'
    elif [ "$guess" -gt "$secret" ]; then printf 'Lower.\r\n'
    else printf '\033[1;32mRight in %d tries!\033[0m\r\n' "$tries"; sleep 1; exit 0
    fi
done
)SH";

constexpr char FORTUNE[] = R"(#!/bin/sh
# Fortune cookie: one saying, then back to the menu.
set -- "Real sysops keep a spare modem." \
       "A door a day keeps boredom away." \
       "Upload more than you download." \
       "The caller is always right, except about baud rates."
n=$(( $(date +%s) % $# + 1 ))
eval "saying=\${$n}"
printf '\r\n\033[1;36m%s\033[0m\r\n\r\nPress Enter to return to the menu. ' "$saying"
read -r _ || true
)";

constexpr char CALENDAR[] = R"(#!/bin/sh
# This month's calendar.
printf '\r\n'
cal 2>/dev/null | sed 's/$/\r/' || date
printf '\r\nPress Enter to return to the menu. '
read -r _ || true
)";

// Node 1's configuration in the product directory, as install writes it.
void write_node_config(const fs::path& root, const char* board_name,
                       const installer::NodeAnswers& node) {
    installer::InstallAnswers answers;
    answers.BoardName = board_name;
    answers.ProductDirectory = "C:\\TREV\\";
    write(root / "TREV" / "TR1.CNF",
          NodeConfigLines(installer::InstalledNodeConfig(answers, node)));
}

// Trevanti as one door of a board that starts it with a drop file: the product directory
// with TREVANTI.INI, node 1's directory for RUNDOOR.BAT and the doors' drop files, a drop
// file of the board for a caller at this terminal, and the doors.
int drop_file_board(const fs::path& root) {
    write_node_config(root, "THE LIGHTHOUSE", {1, "C:\\NODE1\\", "BOARD"});
    write(root / "TREV" / "TREVANTI.INI",
          crlf({"; Trevanti as a door of a board that hands callers over with a drop file.",
                "[board]", "BoardName = The Lighthouse", "SysopName = John Sysop",
                "CallerLog = C:\\TREV\\CALLERS.LOG", "LogoffScreen = C:\\TREV\\LOGOFF",
                "PageHours = 08:00-22:00", "", "[node 1]", "Charset = detect", "Telnet = no"}));
    write(root / "TREV" / "LOGOFF", crlf({"@X0EThanks for calling @BOARDNAME@, @FIRST@!"}));
    write(root / "TREV" / "CATEGORY.DAT",
          category("Games", "TR1", 10, false) + category("Utilities", "TR2", 10, false));
    const InfoFile door32{"3", "C:\\NODE1\\"};
    const InfoFile door_sys{"S", "C:\\NODE1\\"};
    write(root / "TREV" / "TR1.dat",
          door("Fortune Cookie", "A saying for the day", 0, {"CD\\DOORS", "FORTUNE.SH"}, door32) +
              door("Guess the Number", "Find the number from 1 to 100", 10,
                   {"CD\\DOORS", "GUESS.SH $ND$door32.sys"}, door32) +
              door("Guess (DOOR.SYS)", "The same door, told by DOOR.SYS", 10,
                   {"CD\\DOORS", "GUESS.SH $ND$DOOR.SYS"}, door_sys));
    write(root / "TREV" / "TR2.dat",
          door("Calendar", "This month at a glance", 0, {"CD\\DOORS", "CALENDAR.SH"}, door32));
    // The node's batch that the board runs under trshell with its drop file:
    // trshell C:\NODE1\TREVNTI /path/of/door32.sys
    write(root / "NODE1" / "TREVNTI",
          crlf(DropFileNodeBatchLines("C:\\NODE1\\", "C:\\TREV\\", 1, 'C')));
    // What the board writes for a caller on this terminal (standard input and output).
    write(root / "BBS" / "node1" / "door32.sys",
          std::string("0\r\n0\r\n38400\r\nSample Board 1.0\r\n2\r\nMary Jones\r\n"
                      "Mary\r\n20\r\n60\r\n1\r\n1\r\n"));
    write(root / "DOORS" / "GUESS.SH", GUESS, true);
    write(root / "DOORS" / "FORTUNE.SH", FORTUNE, true);
    write(root / "DOORS" / "CALENDAR.SH", CALENDAR, true);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: sample_bbs ROOT [local|remote|dropfile] [PRODUCT]\n");
        return 2;
    }
    const fs::path root = argv[1];
    const std::string_view mode = argc < 3 ? "local" : argv[2];
    const bool local = mode != "remote";
    if (mode == "dropfile") return drop_file_board(root);
    const std::string product = argc > 3 ? argv[3] : "C:\\TREV";

    const installer::NodeAnswers node{1, "C:\\PCB\\", "BOARD"};
    write_node_config(root, "THE TREVANTI SAMPLE BBS", node);

    write(root / "TREV" / "CATEGORY.DAT", category("Games", "TR1", 10, false) +
                                              category("Utilities", "TR2", 10, false) +
                                              category("Sysop Corner", "TR3", 100, false));
    write(root / "TREV" / "TR1.dat",
          door("Fortune Cookie", "A saying for the day", 0, {"CD\\DOORS", "FORTUNE.SH"}) +
              door("Guess the Number", "Find the number from 1 to 100", 10,
                   {"CD\\DOORS", "GUESS.SH $ND$"}) +
              door("High Stakes", "For callers of level 50 and more", 50,
                   {"CD\\DOORS", "GUESS.SH $ND$"}));
    write(root / "TREV" / "TR2.dat",
          door("Calendar", "This month at a glance", 0, {"CD\\DOORS", "CALENDAR.SH"}));
    write(root / "TREV" / "TR3.dat",
          door("Node Check", "What the sysop sees", 100, {"CD\\DOORS", "CALENDAR.SH"}));
    write(root / "TREV" / "TRWELC",
          crlf({"@X0BWelcome to the @X0EDoor Menu@X0B of @BOARDNAME@, @FIRST@!", "",
                "@X07You have @X0C@TIMELEFT@@X07 minutes left today.",
                "Pick a category by its number; several commands can go on one line: 1;2"}));
    write(root / "TREV" / "TRNEWS",
          crlf({"@X0ANews:@X07 three new doors this week. Try @X0FGuess the Number@X07!"}));

    write(root / "PCB" / "PCBOARD.SYS",
          std::string_view(reinterpret_cast<const char*>(caller_record(local).bytes.data()),
                           kit::PcboardSys::size));
    write(root / "PCB" / "PCBOARD.DAT", crlf(board_configuration()));
    std::string users;
    for (const kit::UserRecord& u :
         {user("JOHN SYSOP", "SPRINGFIELD", 110), user("MARY JONES", "SHELBYVILLE", 20),
          user("NEW CALLER", "CAPITAL CITY", 10)})
        users.append(reinterpret_cast<const char*>(u.bytes.data()), kit::UserRecord::size);
    write(root / "PCB" / "USERS", users);
    write(root / "PCB" / "LOGOFF",
          crlf({"; shown when a caller logs off through the door menu",
                "@X0EThanks for calling @BOARDNAME@, @FIRST@. Come back soon!"}));
    write(root / "PCB" / "FSEC", crlf({"; directory, file, level, password"}));
    // The node's door loop as install writes it, and the board batch the loop ends in: here
    // it stands for PCBoard, which would take the next caller.
    write(root / "PCB" / "TREVNTI", JoinCrLf(NodeDoorBatchLines(node.PcboardDirectory, product,
                                                                node.Node, node.BoardBatch, 'C')));
    write(root / "PCB" / "BOARD.BAT",
          crlf({"@ECHO OFF", "REM PCBoard would take the next caller on this node here.", "ECHO.",
                "ECHO Back at THE TREVANTI SAMPLE BBS.", "STACKED.SH"}));
    // What the caller typed ahead is data for a program, never text of a batch line.
    write(root / "PCB" / "STACKED.SH",
          "#!/bin/sh\nprintf 'Commands still stacked: [%s]\\r\\n' \"$PCBDOOR\"\n", true);
    write(root / "DOORS" / "GUESS.SH", GUESS, true);
    write(root / "DOORS" / "FORTUNE.SH", FORTUNE, true);
    write(root / "DOORS" / "CALENDAR.SH", CALENDAR, true);
    return 0;
}
