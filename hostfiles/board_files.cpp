/*
 * Builds a board's host files in memory and writes them in a separate call. HostFilesForBoard
 * fills records and text lines from one BoardRequest, makes the shared files once and three more
 * for each node, and returns an empty list unless every DOS path fits. HostFilesWriteNew takes
 * that list and looks for existing files before it creates the first one. Each entry carries a
 * Linux path and a DOS path that must name the same place, because the settings text refers to
 * files by their DOS paths.
 */
#include "hostfiles/board_files.h"

#include "kit/core/host_images.h"
#include "platform/whole_native_file.h"
#include "shared/batch_files.h"
#include "shared/dos_directory.h"
#include "shared/mbf.h"
#include "shared/text_lines.h"

#include <cstdio>

namespace trevanti::hostfiles {

namespace fs = std::filesystem;

namespace {

constexpr int TEST_CALLER_NUMBER = 2; // USERS record 2; the sysop is record 1
constexpr int SYSOP_LEVEL = 110;
constexpr int TEST_CALLER_LEVEL = 20;
constexpr int MINUTES_ALLOWED = 60;

// Pads a clock value for the time texts, so 7 becomes 07; the remainder keeps larger values to two
// digits.
std::string two_digits(int n) {
    char text[8];
    std::snprintf(text, sizeof text, "%02d", n % 100);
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
    // The level is stored in one byte, so the level constants must stay within 0 to 255.
    u.bytes[kit::usr::SECURITY] = static_cast<std::uint8_t>(level);
    u.set_word(kit::usr::TIMES_ON, 42);
    u.bytes[kit::usr::PAGE_LENGTH] = 23;
    u.set_text(kit::usr::EXPIRY, "000000");
    // This field holds a Microsoft Binary Format double, so its zero comes from the converter and
    // is copied in as raw bytes.
    const auto zero = int_to_mbf_double(0);
    std::copy(zero.begin(), zero.end(), u.bytes.begin() + kit::usr::BYTES_TODAY);
    return u;
}

// The length N is passed along with the pointer, so zero bytes inside the record are kept and the
// result is exactly N bytes long.
template <std::size_t N> std::string bytes_of(const kit::HostRecord<N>& r) {
    return {reinterpret_cast<const char*>(r.bytes.data()), N};
}

// PCBOARD.DAT of one node: the lines the door kit reads, the others empty.
std::string board_settings(const BoardRequest& r, int node) {
    const std::string dir = WithFinalBackslash(r.dos_dir);
    std::vector<std::string> lines(150, "");
    auto set = [&](int n, std::string text) {
        // Line numbers count from 1 and the vector from 0, so set(29) fills lines[28]. The number
        // must stay within 1 to 150, the size of the vector.
        lines[static_cast<std::size_t>(n - 1)] = std::move(text);
    };
    set(1, "*** PCBoard Version 14.0 ***");
    set(2, "JOHN SYSOP");
    set(5, "-1");
    set(29, dir + "USERS");
    set(30, dir + "CALLER"); // with several nodes each logs to CALLER<n>
    set(33, dir + "FSEC");
    set(41, dir + "PCBSTAT.DAT");
    set(47, dir + "LOGOFF");
    set(52, "COM1");
    set(56, "ATH1M0");
    set(61, " 0");
    set(71, " 0");
    set(78, " 0");
    set(81, " 0");
    set(89, "5");
    set(90, r.nodes > 1 ? "-1" : " 0");
    set(91, std::to_string(node));
    set(93, "30");
    set(94, r.board_name);
    set(96, ".TMP");
    set(110, "37");
    set(111, "1");
    set(112, " 0");
    set(113, "04:00");
    set(114, "5");
    set(116, " 0");
    set(119, "0");
    // Lines that were not set go out as empty lines, which keeps each later setting at its own
    // line number.
    return JoinCrLf(lines);
}

// The test caller as the host hands them to a door: logged on now, an hour to go.
std::string caller_record(const BoardRequest& r) {
    kit::PcboardSys s;
    s.set_flag(kit::sys::DISPLAY, true);
    s.set_flag(kit::sys::PRINTER, false);
    s.set_flag(kit::sys::PAGE_BELL, true);
    s.set_flag(kit::sys::CALLER_ALARM, true);
    s.bytes[kit::sys::SYSOP_FLAG] = ' ';
    s.set_flag(kit::sys::ERROR_CORRECTED, true);
    s.bytes[kit::sys::GRAPHICS] = 'Y';
    s.set_text(kit::sys::DTE_SPEED, "38400");
    // "Local" makes the call the node console's; any speed makes it remote.
    s.set_text(kit::sys::CONNECT_SPEED, r.remote ? "14400" : "Local");
    // This number must match the place of MARY JONES in the USERS file that HostFilesForBoard puts
    // together.
    s.set_word(kit::sys::USER_NUMBER, TEST_CALLER_NUMBER);
    s.set_text(kit::sys::FIRST_NAME, "MARY");
    // The time is kept as minutes since midnight: 21:30 gives 21 * 60 + 30 = 1290. LOGON_TIME
    // below holds the same moment as text, so both come from r.now.
    s.set_word(kit::sys::LOGON_MINUTE, static_cast<std::uint16_t>(r.now.hour * 60 + r.now.minute));
    s.set_word(kit::sys::USED_EARLIER, 0);
    s.set_text(kit::sys::LOGON_TIME, two_digits(r.now.hour) + ":" + two_digits(r.now.minute));
    s.set_word(kit::sys::ALLOWED, MINUTES_ALLOWED);
    s.set_word(kit::sys::KBYTES_ALLOWED, 1024);
    s.bytes[kit::sys::CONFERENCE] = 0;
    s.set_word(kit::sys::ADD_TIME, 0);
    s.set_word(kit::sys::CREDIT, 0);
    s.set_text(kit::sys::LANGUAGE, "");
    s.set_text(kit::sys::FULL_NAME, "MARY JONES");
    // The full allowance is left because USED_EARLIER is 0 and the logon time is now; these values
    // have to change together.
    s.set_word(kit::sys::MINUTES_LEFT, MINUTES_ALLOWED);
    s.bytes[kit::sys::PORT_BYTE] = '1';
    return bytes_of(s);
}

// Where PCBoard would take the next caller. On Linux the node's connection ends with this
// batch, and whatever started the node starts it afresh for the next call.
std::string board_batch(const BoardRequest& r, int node) {
    return JoinCrLf({"@ECHO OFF",
                     "REM Node " + std::to_string(node) + " of " + r.board_name +
                         ": PCBoard would take the next caller here.",
                     "REM On Linux the call ends with this batch.", "ECHO.",
                     "ECHO Back at " + r.board_name + "."});
}

// This is the Linux counterpart of HostFilesNodeDirectory. Both put node 1 in the board's
// directory and node 3 in NODE3 below it, so a change to one needs the same change in the other.
fs::path host_node_dir(const BoardRequest& r, int node) {
    return node == 1 ? r.host_dir : r.host_dir / ("NODE" + std::to_string(node));
}

} // namespace

std::string HostFilesNodeDirectory(std::string_view dos_dir, int node) {
    const std::string dir = WithFinalBackslash(dos_dir);
    return node == 1 ? dir : dir + "NODE" + std::to_string(node) + "\\";
}

std::vector<BoardFile> HostFilesForBoard(const BoardRequest& r, std::string& error) {
    std::vector<BoardFile> files;
    const std::string dir = WithFinalBackslash(r.dos_dir);
    auto add = [&](const fs::path& host, std::string dos, std::string what, std::string bytes) {
        files.push_back({host, std::move(dos), std::move(what), std::move(bytes)});
    };
    // The order sets the record numbers: the sysop must come first and the test caller second, as
    // TEST_CALLER_NUMBER is 2.
    std::string users;
    for (const kit::UserRecord& u : {user("JOHN SYSOP", "SPRINGFIELD", SYSOP_LEVEL),
                                     user("MARY JONES", "SHELBYVILLE", TEST_CALLER_LEVEL)})
        users += bytes_of(u);
    add(r.host_dir / "USERS", dir + "USERS", "the callers: 1 JOHN SYSOP, 2 MARY JONES (USERS)",
        users);
    add(r.host_dir / "LOGOFF", dir + "LOGOFF", "the log-off screen (LOGOFF)",
        JoinCrLf({"; shown when a caller logs off through the door menu",
                  "@X0EThanks for calling @BOARDNAME@, @FIRST@. Come back soon!"}));
    add(r.host_dir / "FSEC", dir + "FSEC", "the file-security list (FSEC)",
        JoinCrLf({"; directory, file, level, password"}));
    // Each node adds three files to the three shared ones, so a board of 2 nodes has 3 + 2 * 3 = 9
    // entries.
    for (int node = 1; node <= r.nodes; ++node) {
        const std::string n = std::to_string(node);
        const fs::path host = host_node_dir(r, node);
        const std::string dos = HostFilesNodeDirectory(r.dos_dir, node);
        const std::string batch = DefaultBoardBatch(node) + ".BAT";
        add(host / "PCBOARD.DAT", dos + "PCBOARD.DAT",
            "node " + n + "'s board settings (PCBOARD.DAT)", board_settings(r, node));
        add(host / "PCBOARD.SYS", dos + "PCBOARD.SYS",
            "node " + n + "'s caller, MARY JONES, " + (r.remote ? "online" : "at the console") +
                " (PCBOARD.SYS)",
            caller_record(r));
        std::string what = "node " + n + "'s board batch (";
        what += batch;
        what += ')';
        add(host / batch, dos + batch, what, board_batch(r, node));
    }
    // The caller log gets the node number appended on a board of several nodes.
    std::vector<std::string> paths = {dir + "CALLER" + (r.nodes > 1 ? std::to_string(r.nodes) : ""),
                                      dir + "PCBSTAT.DAT"};
    // The caller log and PCBSTAT.DAT are not created here, but PCBOARD.DAT names them, so their
    // paths are measured along with those of the files. The highest node number gives the longest
    // log name.
    for (const BoardFile& f : files) paths.push_back(f.dos_path);
    for (const std::string& path : paths) {
        if (path.size() > HOSTFILES_DOS_PATH_MAX) {
            error = path + " is longer than the " + std::to_string(HOSTFILES_DOS_PATH_MAX) +
                    " characters of a DOS path";
            // One path that is too long refuses the whole board, and the empty list is what tells
            // the caller to look at error.
            return {};
        }
    }
    return files;
}

WriteOutcome HostFilesWriteNew(const std::vector<BoardFile>& files) {
    // This pass only looks, so a file found late in the list still stops the run before anything
    // is written.
    for (const BoardFile& f : files) {
        std::error_code ec;
        // symlink_status does not follow links, so a link whose target is gone also counts as a
        // file that is there.
        if (fs::exists(fs::symlink_status(f.native_path, ec)))
            return {false, f.native_path.string() + " is there already: nothing was written"};
    }
    for (const BoardFile& f : files) {
        std::error_code ec;
        // A directory that exists already is no error here, which matters because several files
        // share one parent.
        fs::create_directories(f.native_path.parent_path(), ec);
        if (ec) return {false, f.native_path.parent_path().string() + ": " + ec.message()};
        // An empty text means success. The first failure ends the loop, and files written before
        // it stay in place.
        if (const std::string why = platform::write_new_native_file(f.native_path, f.bytes);
            !why.empty())
            return {false, f.native_path.string() + ": " + why};
    }
    return {true, ""};
}

} // namespace trevanti::hostfiles
