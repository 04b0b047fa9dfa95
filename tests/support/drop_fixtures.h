// Drop files as boards write them, for the readers' tests and the visits end to end.
#pragma once

#include <string>
#include <vector>

namespace trevanti::testing {

// The 11 lines of a DOOR32.SYS for a caller on socket descriptor handle.
inline std::vector<std::string> door32_lines(int comm_type, int handle, int minutes = 37,
                                             int node = 1) {
    return {std::to_string(comm_type),
            std::to_string(handle),
            "115200",
            "Mystic BBS 1.12",
            "7",
            "Ann Smith",
            "Lighthouse",
            "30",
            std::to_string(minutes),
            "1",
            std::to_string(node)};
}

// A DOOR.SYS of 52 lines, as a GAP-style board writes it.
inline std::vector<std::string> door_sys_lines(const std::string& port = "COM1:",
                                               int minutes = 42) {
    return {port,
            "38400",
            "8",
            "1",
            "38400",
            "Y",
            "N",
            "Y",
            "Y",
            "BOB BROWN",
            "SPRINGFIELD",
            "555-0123",
            "555-0199",
            "",
            "25",
            "12",
            "12/20/26",
            std::to_string(minutes * 60),
            std::to_string(minutes),
            "GR",
            "24",
            "N",
            "1,2,3",
            "1",
            "12/31/99",
            "3",
            "Z",
            "4",
            "9",
            "120",
            "2048",
            "01/01/70",
            "C:\\PCB\\",
            "C:\\PCB\\GEN\\",
            "JOHN SYSOP",
            "BOBBY",
            "04:00",
            "Y",
            "N",
            "Y",
            "7",
            "0",
            "12/20/26",
            "09:00",
            "21:30",
            "32767",
            "0",
            "100",
            "200",
            "Nice caller",
            "0",
            "0"};
}

inline std::string joined_lines(const std::vector<std::string>& lines, const char* end = "\r\n") {
    std::string text;
    for (const std::string& l : lines) text += l + end;
    return text;
}

} // namespace trevanti::testing
