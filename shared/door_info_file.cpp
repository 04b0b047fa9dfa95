/*
 * Builds the name and the lines of a door information file. The names of sysop and caller are each
 * split into two lines, and the order of the list is the format the door reads.
 */
#include "shared/door_info_file.h"

#include "platform/ascii.h"

namespace trevanti {

namespace {

// Word number n (0 or 1) of a text: a run of characters up to the next space or the end.
std::string_view word(std::string_view text, int n) {
    // Each single space ends a word, so two spaces in a row give an empty second word, as does a
    // one-word name with padding. Of "A B C", words 0 and 1 are A and B, and C is left out.
    std::size_t start = 0;
    for (int i = 0; i < n; ++i) {
        const std::size_t space = text.find(' ', start);
        if (space == std::string_view::npos) return {};
        start = space + 1;
    }
    const std::size_t end = text.find(' ', start);
    return text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
}

} // namespace

std::string DoorInfoFileName(std::string_view info_file_path, std::string_view node_number) {
    std::string name(info_file_path);
    name += "dorinfo";
    name += node_number;
    name += ".def";
    return name;
}

std::vector<std::string> DoorInfoLines(const DoorInfoData& data) {
    std::string speed = data.DteSpeed.str();
    for (char& c : speed) c = platform::ascii_upper(c);
    const std::string_view caller = data.CallerName;
    return {
        data.BoardName,
        std::string(word(data.SysopName, 0)),
        std::string(word(data.SysopName, 1)),
        data.LocalCall ? std::string("COM0") : "COM" + std::string(1, data.PortByte),
        speed + " BAUD,N,8,1",
        "0",
        std::string(word(caller, 0)),
        std::string(word(caller, 1)),
        data.City.str(),
        data.AnsiGraphics ? "1" : "0",
        std::to_string(data.Security),
        std::to_string(data.TimeLeft),
    };
}

} // namespace trevanti
