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
#include "hostfiles/board_files.h"
#include "install/install_files.h"
#include "platform/clock.h"
#include "shared/batch_files.h"
#include "shared/node_config.h"
#include "shared/record_builders.h"
#include "shared/records.h"
#include "shared/text_lines.h"

#include <cstdio>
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

// A door's command lines between CTTY COM1 and CTTY CON: a door that talks on its standard
// input and output then reaches a caller on the line as well as one at the node.
std::vector<std::string> ctty(std::vector<std::string> commands) {
    commands.insert(commands.begin(), "CTTY COM1");
    commands.emplace_back("CTTY CON");
    return commands;
}

std::string crlf(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& l : lines) text += l + "\r\n";
    return text;
}

// What every sample door starts with: the caller's line, and a line of input however Enter
// arrives. A door gets its drop file (or the node's directory, as $ND$ gives it) as a DOS
// path, found on the drive map.
constexpr char DOOR_PRELUDE[] = R"SH(#!/bin/sh
root=${DOSDRIVES#C=}; root=${root%%;*}
file=
[ -n "$1" ] && file="$root$(printf '%s' "$1" | sed 's/^[A-Za-z]://; s#\\#/#g')"
# A directory holds dorinfo<n>.def of the node (node 1 here).
[ -n "$file" ] && [ -d "$file" ] && file="${file%/}/dorinfo1.def"
field() { sed -n "$1p" "$file" 2>/dev/null | tr -d '\r'; }
# A caller on a socket (door32.sys comm type 2): the descriptor of line 2 is the connection,
# and nobody but the door echoes what the caller types.
echo_keys=
case "$file" in
*door32.sys)
    if [ "$(field 1)" = 2 ]; then h=$(field 2); eval "exec <&$h >&$h"; echo_keys=1; fi ;;
esac
# One line from the caller. Enter ends it as a terminal or a telnet client sends it: CR, CR
# NUL, CR LF or LF; the byte after a CR is only looked at with the next line, so a lone CR
# never waits. Telnet commands are skipped. False when the caller is gone.
after_cr=
getline() {
    line=
    while :; do
        b=$(dd bs=1 count=1 2>/dev/null | od -An -tu1 | tr -d ' ')
        [ -n "$b" ] || { [ -n "$line" ]; return; }
        if [ -n "$after_cr" ]; then
            after_cr=
            case "$b" in 0|10) continue ;; esac
        fi
        case "$b" in
        13) after_cr=1; [ -z "$echo_keys" ] || printf '\r\n'; return 0 ;;
        10) [ -z "$echo_keys" ] || printf '\r\n'; return 0 ;;
        0) ;;
        255) b=$(dd bs=1 count=1 2>/dev/null | od -An -tu1 | tr -d ' ')
             case "$b" in 25[1-4]) dd bs=1 count=1 >/dev/null 2>&1 ;; esac ;;
        8|127) if [ -n "$line" ]; then line=${line%?}; [ -z "$echo_keys" ] || printf '\b \b'; fi ;;
        *) if [ "$b" -ge 32 ] && [ "$b" -lt 127 ]; then
               c=$(printf "\\$(printf '%03o' "$b")")
               line="$line$c"
               [ -z "$echo_keys" ] || printf '%s' "$c"
           fi ;;
        esac
    done
}
)SH";

constexpr char GUESS[] = R"SH(# Guess the number: a small door that talks to the caller.
case "$file" in
*door32.sys) name=$(field 6) ;;
*DOOR.SYS) name=$(field 10) ;;
*) name=$(field 7) ;;
esac
[ -n "$name" ] || name=caller
secret=$(( $(date +%s) % 100 + 1 ))
printf '\r\n\033[1;33mGuess the Number\033[0m - hello, %s!\r\n' "$name"
printf 'I am thinking of a number from 1 to 100.\r\n'
tries=0
while :; do
    printf 'Your guess (Q quits)? '
    getline || exit 0
    case "$line" in [qQ]*) printf 'Bye!\r\n'; exit 0 ;; esac
    case "$line" in ''|*[!0-9]*) printf 'A number, please.\r\n'; continue ;; esac
    tries=$((tries + 1))
    if [ "$line" -lt "$secret" ]; then printf 'Higher.\r\n'
    elif [ "$line" -gt "$secret" ]; then printf 'Lower.\r\n'
    else printf '\033[1;32mRight in %d tries!\033[0m\r\n' "$tries"; sleep 1; exit 0
    fi
done
)SH";

constexpr char FORTUNE[] = R"SH(# Fortune cookie: one saying, then back to the menu.
set -- "Real sysops keep a spare modem." \
       "A door a day keeps boredom away." \
       "Upload more than you download." \
       "The caller is always right, except about baud rates."
n=$(( $(date +%s) % $# + 1 ))
eval "saying=\${$n}"
printf '\r\n\033[1;36m%s\033[0m\r\n\r\nPress Enter to return to the menu. ' "$saying"
getline || true
)SH";

constexpr char CALENDAR[] = R"SH(# This month's calendar; where cal is not installed, today's date.
printf '\r\n'
if command -v cal >/dev/null 2>&1; then
    cal | sed 's/$/\r/'
else
    printf 'Today is %s.\r\n' "$(date '+%A, %d %B %Y')"
fi
printf '\r\nPress Enter to return to the menu. '
getline || true
)SH";

void write_doors(const fs::path& root) {
    for (const auto& [name, body] : {std::pair{"GUESS.SH", GUESS}, std::pair{"FORTUNE.SH", FORTUNE},
                                     std::pair{"CALENDAR.SH", CALENDAR}})
        write(root / "DOORS" / name, std::string(DOOR_PRELUDE) + body, true);
}

// Node 1's configuration in the product directory, as install writes it.
void write_node_config(const fs::path& root, const char* board_name,
                       const installer::NodeAnswers& node) {
    installer::InstallAnswers answers;
    answers.board_name = board_name;
    answers.product_directory = "C:\\TREV\\";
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
          door("Fortune Cookie", "A saying for the day", 0,
               {"CD\\DOORS", "FORTUNE.SH $ND$door32.sys"}, door32) +
              door("Guess the Number", "Find the number from 1 to 100", 10,
                   {"CD\\DOORS", "GUESS.SH $ND$door32.sys"}, door32) +
              door("Guess (DOOR.SYS)", "The same door, told by DOOR.SYS", 10,
                   ctty({"CD\\DOORS", "GUESS.SH $ND$DOOR.SYS"}), door_sys));
    write(root / "TREV" / "TR2.dat", door("Calendar", "This month at a glance", 0,
                                          {"CD\\DOORS", "CALENDAR.SH $ND$door32.sys"}, door32));
    // The node's batch that the board runs under trshell with its drop file:
    // trshell C:\NODE1\TREVNTI /path/of/door32.sys
    write(root / "NODE1" / "TREVNTI",
          crlf(DropFileNodeBatchLines("C:\\NODE1\\", "C:\\TREV\\", 1, 'C')));
    // What the board writes for a caller on this terminal (standard input and output).
    write(root / "BBS" / "node1" / "door32.sys",
          std::string("0\r\n0\r\n38400\r\nSample Board 1.0\r\n2\r\nMary Jones\r\n"
                      "Mary\r\n20\r\n60\r\n1\r\n1\r\n"));
    write_doors(root);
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
          door("Fortune Cookie", "A saying for the day", 0, ctty({"CD\\DOORS", "FORTUNE.SH"})) +
              door("Guess the Number", "Find the number from 1 to 100", 10,
                   ctty({"CD\\DOORS", "GUESS.SH $ND$"})) +
              door("High Stakes", "For callers of level 50 and more", 50,
                   ctty({"CD\\DOORS", "GUESS.SH $ND$"})));
    write(root / "TREV" / "TR2.dat",
          door("Calendar", "This month at a glance", 0, ctty({"CD\\DOORS", "CALENDAR.SH"})));
    write(root / "TREV" / "TR3.dat",
          door("Node Check", "What the sysop sees", 100, ctty({"CD\\DOORS", "CALENDAR.SH"})));
    write(root / "TREV" / "TRWELC",
          crlf({"@X0BWelcome to the @X0EDoor Menu@X0B of @BOARDNAME@, @FIRST@!", "",
                "@X07You have @X0C@TIMELEFT@@X07 minutes left today.",
                "Pick a category by its number; several commands can go on one line: 1;2"}));
    write(root / "TREV" / "TRNEWS",
          crlf({"@X0ANews:@X07 three new doors this week. Try @X0FGuess the Number@X07!"}));

    // The host's files as trhostfiles makes them; the board batch is the sample's own.
    hostfiles::BoardRequest request;
    request.dos_dir = "C:\\PCB";
    request.host_dir = root / "PCB";
    request.remote = !local;
    request.board_name = "THE TREVANTI SAMPLE BBS";
    platform::SystemClock clock;
    request.now = clock.now();
    std::string error;
    for (const hostfiles::BoardFile& f : hostfiles::HostFilesForBoard(request, error))
        if (f.native_path.filename() != "BOARD.BAT") write(f.native_path, f.bytes);
    // The node's door loop as install writes it, and the board batch the loop ends in: here
    // it stands for PCBoard, which would take the next caller.
    write(root / "PCB" / "TREVNTI", JoinCrLf(NodeDoorBatchLines(node.pcboard_directory, product,
                                                                node.node, node.board_batch, 'C')));
    write(root / "PCB" / "BOARD.BAT",
          crlf({"@ECHO OFF", "REM PCBoard would take the next caller on this node here.", "ECHO.",
                "ECHO Back at THE TREVANTI SAMPLE BBS.", "STACKED.SH"}));
    // What the caller typed ahead is data for a program, never text of a batch line.
    write(root / "PCB" / "STACKED.SH",
          "#!/bin/sh\nprintf 'Commands still stacked: [%s]\\r\\n' \"$PCBDOOR\"\n", true);
    write_doors(root);
    return 0;
}
