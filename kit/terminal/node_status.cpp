/*
 * Reads the file of node records, to list who is on the nodes and to tell this caller when another
 * node asks for a chat. Both uses open the file for themselves, skip records whose node number
 * starts with a blank, and give up without output when the file cannot be opened. The chat check
 * runs as part of reading a line, so it limits itself to one look per interval and has the prompt
 * drawn again after writing over it.
 */
#include "kit/terminal/node_status.h"

#include "kit/core/clock_time.h"
#include "kit/core/kit.h"
#include "kit/terminal/display_file.h"
#include "kit/terminal/line_input.h"
#include "kit/terminal/output.h"
#include "kit/terminal/paging.h"
#include "shared/record_file.h"
#include "shared/tools.h"

#include <array>
#include <cstdint>
#include <string>

namespace trevanti::kit {

namespace {

constexpr std::int32_t SECONDS_PER_DAY = 86400;

// Offsets of a node status record.
constexpr std::size_t NODE_STATUS = 0, NODE_NUMBER = 2, NODE_CALLER = 4, NODE_CITY = 29;
// The caller's 25 bytes from offset 4 end just before the city at 29, and the city ends at 29 + 24
// = 53, so NODE_RECORD_SIZE must be no smaller.
constexpr std::size_t NODE_CALLER_WIDTH = 25, NODE_CITY_WIDTH = 24;
constexpr std::size_t NODE_TEXT_WIDTH = 21;

struct NodeStatusEntry {
    char letter;
    std::string_view text;
};

constexpr std::array<NodeStatusEntry, 10> NODE_STATUS_TEXTS = {{
    {' ', "No Caller this Node"},
    {'A', "Available for Chat"},
    {'D', "Out of Code in Door"},
    {'L', "Auto Logoff Pending"},
    {'R', "Chat Request Sent"},
    {'U', "Unavailable for Chat"},
    {'T', "Transferring a File"},
    {'E', "Entering a Message"},
    {'G', "Chatting with Group"},
    {'X', "Drop to DOS Pending"},
}};
constexpr std::string_view OTHER_NODE_STATUS = "Chatting with Node ";

} // namespace

// A letter that is not in the table gives OTHER_NODE_STATUS; a blank has its own entry.
std::string node_status_text(char letter) {
    for (const NodeStatusEntry& e : NODE_STATUS_TEXTS)
        if (e.letter == letter) return fit_width(e.text, NODE_TEXT_WIDTH);
    return fit_width(OTHER_NODE_STATUS, NODE_TEXT_WIDTH);
}

void node_status(Kit& kit) {
    RecordFileState state;
    RecordFile file(kit.dos, state);
    file.Open(kit.board.node_status_path.view(), NODE_RECORD_BUFFER, NODE_RECORD_SIZE);
    if (state.RecordFileError) return;
    out_newline(kit);
    out_macro_line(kit, "Node          Status                     Caller");
    out_line(kit, "----   ---------------------   -------------------------");
    std::array<std::uint8_t, NODE_RECORD_SIZE> record{};
    auto text = [&](std::size_t offset, std::size_t width) {
        return std::string(reinterpret_cast<const char*>(record.data()) + offset, width);
    };
    while (file.ReadNext(record)) {
        // Once a More prompt said stop, the rest of the file is read without output.
        if (record[NODE_NUMBER] == ' ' || page_check(kit)) continue;
        kit.params.text2 = text(NODE_NUMBER, 2);
        out_macro_text(kit, "$RED$ $2$    ");
        out_macro_text(kit, "$GREEN$" + node_status_text(static_cast<char>(record[NODE_STATUS])));
        // The name goes in through $3$, which expand_macros fills last, so a name that contains a
        // macro is shown as typed.
        kit.params.text3 = trim_right(text(NODE_CALLER, NODE_CALLER_WIDTH));
        out_macro_text(kit, "   $CYAN$$3$");
        const std::string city = trim_right(text(NODE_CITY, NODE_CITY_WIDTH));
        kit.term.command_word = city;
        if (record[NODE_CITY] != ' ') out_text(kit, " - " + city);
        clear_to_eol(kit);
        out_newline(kit);
    }
    file.Close();
}

void check_chat_requests(Kit& kit) {
    ConsoleState& con = kit.sysop;
    if (!kit.board.network || !con.chat_requests_on) return;
    std::int32_t now = second_of_day(kit);
    // Past midnight the clock starts over: after a check at 86390, a time of 10 is compared as
    // 86410, 20 seconds later.
    if (now < con.last_request_check) now += SECONDS_PER_DAY;
    if (now < con.last_request_check + kit.board.chat_check_seconds) return;
    // Set before the file is opened, so a failed open also waits out the interval.
    con.last_request_check = now;

    RecordFileState state;
    RecordFile file(kit.dos, state);
    file.Open(kit.board.node_status_path.view(), NODE_RECORD_BUFFER, NODE_RECORD_SIZE);
    if (state.RecordFileError) return;
    const std::int32_t mine = text_to_number(kit.board.node_number.view());
    std::array<std::uint8_t, NODE_RECORD_SIZE> record{};
    while (file.ReadNext(record)) {
        if (record[NODE_NUMBER] == ' ') continue;
        // In a request the first two bytes hold the number of the node being called, where
        // NODE_STATUS otherwise has a letter.
        const std::string_view called(reinterpret_cast<const char*>(record.data()), 2);
        if (text_to_number(called) != mine) continue;
        kit.params.text3 = trim_right(std::string_view(
            reinterpret_cast<const char*>(record.data()) + NODE_CALLER, NODE_CALLER_WIDTH));
        erase_output_line(kit, 0);
        // The node shown comes from the position in the file, not from the record's NODE_NUMBER
        // bytes.
        kit.params.word5 = file.Position();
        out_macro_text(kit, "$RED$($3$) on node ($5W$) wants to CHAT with you!");
        out_bell(kit);
        out_newline(kit);
        show_file(kit, "PROREQ");
        // One announcement per run; the rest of this pass still shows every request.
        con.chat_requests_on = false;
        force_redisplay(kit);
    }
    file.Close();
}

} // namespace trevanti::kit
