/*
 * Prints the door and category reports on PRN, one record after another. PrintDoorData and
 * PrintCategoryData settle which file to print and ask for a key; print_report then reads the file
 * through RecordReader, has a line function turn each record into text and sends that text through
 * PrnFile. A file or printer error stops the editor, so none of these steps returns a failure. The
 * operator can stop a report between records.
 */
#include "editor/reports.h"

#include "platform/runtime_error.h"
#include "toolkit/colour_schemes.h"
#include "toolkit/keys.h"
#include "toolkit/pick_list.h"

#include <array>
#include <cstdint>
#include <span>

namespace trevanti::editor {

namespace {

constexpr int PRN = 1; // PRN is LPT1

using toolkit::BLACK, toolkit::CYAN, toolkit::GREEN, toolkit::LIGHT_RED, toolkit::WHITE,
    toolkit::YELLOW;
constexpr std::uint8_t BLINKING_RED = 0x84; // red on black, blinking

constexpr const char* DOOR_FILE_MASK = "TR*.DAT";
constexpr const char* CATEGORY_FILE = "CATEGORY.DAT";
constexpr const char* PRESS_TO_PRINT = "Press any key to print, or <ESC> to abort: ";
constexpr const char* PRINTING = "Printing ... ";
constexpr const char* ABORT_QUESTION = "Abort Printing? (Y/N)? ";

// PRN as a text file open for writing: every line reaches the printer at once, and a
// printer that refuses a byte, or a print command that fails, stops the editor.
class PrnFile {
  public:
    explicit PrnFile(platform::Printers& printers) : printers_(printers) {}
    PrnFile(const PrnFile&) = delete;
    PrnFile& operator=(const PrnFile&) = delete;

    void write_line(std::string_view text) {
        platform::Printer* printer = printers_.printer(PRN);
        // Each line goes out byte by byte and ends in CR LF; a missing printer is treated like a
        // refused byte.
        for (const char c : std::string(text) + "\r\n")
            if (printer == nullptr || !printer->print(c)) fail_refused();
    }
    void write_lines(const std::vector<std::string>& lines) {
        for (const std::string& line : lines) write_line(line);
    }
    // Closing can fail although every byte was taken, since the print command's result comes only
    // then. No destructor does this, so print_report has to call it.
    void close() {
        std::string said;
        if (!printers_.close(PRN, &said)) fail_with(said);
    }

  private:
    // A refused byte: the print command has ended, and now says why.
    [[noreturn]] void fail_refused() {
        std::string said;
        // The result is not tested because the failure is already known; the call is made for the
        // reason it puts in said.
        printers_.close(PRN, &said);
        fail_with(said);
    }
    // The command's own reason goes with the report, in brackets.
    [[noreturn]] static void fail_with(const std::string& said) {
        std::string what = "PRN: " + platform::error_words(platform::RTE_DEVICE_WRITE_FAULT);
        if (!said.empty()) what += " (" + said + ")";
        platform::runtime_error(platform::RTE_DEVICE_WRITE_FAULT, what);
    }

    platform::Printers& printers_;
};

// A file of fixed-size records open for reading; a file error stops the editor.
class RecordReader {
  public:
    // The name is copied before the file is opened because fail needs it, both then and on later
    // reads.
    RecordReader(platform::FileSystem& fs, std::string_view name) : fs_(fs), name_(name) {
        const platform::IoResult opened = fs_.open(name, 0);
        if (!opened.ok()) fail(opened.error);
        handle_ = static_cast<int>(opened.value);
    }
    ~RecordReader() { fs_.close(handle_); }
    RecordReader(const RecordReader&) = delete;
    RecordReader& operator=(const RecordReader&) = delete;

    // The next whole record; false at the end (a trailing part of a record is ignored).
    template <class Record> bool next(Record& record) {
        std::array<std::uint8_t, Record::SIZE> bytes{};
        std::size_t got = 0;
        // A read may bring part of a record, so the rest is asked for at the next offset: after 60
        // of 100 bytes, 40 more are read to position 60. The record is decoded only when full.
        while (got < bytes.size()) {
            const platform::IoResult r = fs_.read(handle_, bytes.data() + got,
                                                  static_cast<std::uint32_t>(bytes.size() - got));
            if (!r.ok()) fail(r.error);
            if (r.value == 0) return false;
            got += static_cast<std::size_t>(r.value);
        }
        record.decode(bytes);
        return true;
    }

  private:
    [[noreturn]] void fail(int error) const {
        platform::runtime_error(error, name_ + ": " + platform::error_words(error));
    }

    platform::FileSystem& fs_;
    std::string name_;
    int handle_ = -1;
};

// Between records: a key waiting asks whether to stop; Y or y stops.
bool abort_requested(toolkit::Screen& screen) {
    // Returns at once when no key is waiting, so printing is not held up.
    if (!screen.key_waiting()) return false;
    screen.write(5, 8, ABORT_QUESTION, GREEN, BLACK);
    const int key = screen.read_key();
    return key == 'Y' || key == 'y';
}

template <class Record, class Lines>
void print_report(ReportPlatform& p, std::string_view file, const std::vector<std::string>& head,
                  Lines lines) {
    PrnFile prn(p.printers);
    // The data file is opened before the head is sent, so a file that cannot be opened gets no
    // head printed.
    RecordReader reader(p.files, file);
    prn.write_lines(head);
    Record record;
    while (reader.next(record)) {
        prn.write_lines(lines(record));
        // Asked after a record's lines, so an aborted report ends with a whole record; the break
        // still leads to prn.close().
        if (abort_requested(p.screen)) break;
        prn.write_line("");
    }
    prn.close();
}

// Asks before printing; false on Esc.
bool print_confirmed(toolkit::Screen& screen, int printing_x) {
    screen.write(5, 4, PRESS_TO_PRINT, LIGHT_RED, BLACK);
    if (screen.read_key() == toolkit::KEY_ESC) return false;
    screen.write_attr(printing_x, 6, PRINTING, BLINKING_RED);
    // Printing starts without another key being read, so the notice is drawn now.
    screen.show();
    return true;
}

} // namespace

std::vector<std::string> DoorReportHead(std::string_view full_name) {
    return {"", "Data File: " + std::string(full_name), ""};
}

std::vector<std::string> DoorReportLines(const DoorRecord& door) {
    std::vector<std::string> lines = {
        "Door Name: " + door.Name.str(),
        "Description: " + door.Description.str(),
        "Security Required: " + std::to_string(door.DoorSecurity) + "   Lock Port? " +
            door.LockPort.str() + "   Run WatchDog? " + door.UseWatchdog.str(),
    };
    // Matched exactly, so the path is left out of the report for any other kind, a lower-case d
    // included.
    if (door.InfoFileKind.view() == "D")
        lines.push_back("DORINFOx.DAT File -> " + door.InfoFilePath.str());
    // Empty command lines are skipped but the others keep their numbers: with the first and third
    // filled, the report shows #1 and #3.
    for (std::size_t j = 0; j < DoorRecord::COMMAND_LINE_COUNT; ++j)
        if (!door.CommandLines[j].empty())
            lines.push_back("Command Line #" + std::to_string(j + 1) + ": " +
                            door.CommandLines[j].str());
    return lines;
}

std::vector<std::string> CategoryReportHead() {
    return {"", std::string("Category File: ") + CATEGORY_FILE, ""};
}

std::vector<std::string> CategoryReportLines(const CategoryRecord& category) {
    return {
        "Category Name: " + category.Name.str(),
        "Related Data File: " + DoorFileName(category.DoorFile.view()),
        "Security Required: " + std::to_string(category.AccessLevel) +
            "   Show to Users with Lower Security? " + category.ShowToLower.str(),
    };
}

void PrintDoorData(ReportPlatform& p) {
    toolkit::Screen& screen = p.screen;
    screen.clear();
    // With no door file to offer, it returns without a message and the main menu is drawn again.
    if (p.files.find(DOOR_FILE_MASK).empty()) return;
    screen.write(5, 2, "Select the door data file to print, <ESC> to abort", YELLOW, BLACK);
    const toolkit::FilePick picked = toolkit::pick_file(screen, p.files, DOOR_FILE_MASK);
    if (picked.code != toolkit::PICK_CHOSEN) return;
    // The prompt is cleared first, or its tail could stay behind a short file name.
    screen.clear_rows(2, 2, WHITE, BLACK);
    screen.write(5, 2, "Door data file selected: " + picked.full_name, YELLOW, BLACK);
    if (!print_confirmed(screen, 10)) return;
    print_report<DoorRecord>(p, picked.full_name, DoorReportHead(picked.full_name),
                             DoorReportLines);
}

void PrintCategoryData(ReportPlatform& p) {
    toolkit::Screen& screen = p.screen;
    // Without this test a missing file would stop the editor in RecordReader; here the operator
    // goes back to the menu.
    if (!p.files.exists(CATEGORY_FILE)) {
        screen.write(10, 7, "Category file not found! Press any key for main menu: ", CYAN, BLACK);
        screen.read_key();
        return;
    }
    screen.clear();
    screen.write(5, 2, "Print Category Data (CATEGORY.DAT)", YELLOW, BLACK);
    if (!print_confirmed(screen, 5)) return;
    print_report<CategoryRecord>(p, CATEGORY_FILE, CategoryReportHead(), CategoryReportLines);
}

} // namespace trevanti::editor
