// TREVANTI.INI in the product directory: what a drop-file host does not say about the board
// (names, caller log, screens, paging hours) and how each node's caller is connected (telnet
// on the handed-over socket, character set, translation by the host).
//
//   [board]            keys for every node
//   BoardName = The Lighthouse
//   [node 2]           keys for node 2 only; they win over the board's
//   Charset = detect
//
// Lines end in LF or CR LF; a line starting with ; or # is a comment; names of sections and
// keys are matched in any case. An unknown section or key, or a value that does not fit its
// key, makes the file unusable: the reader names the line.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace trevanti::kit {

inline constexpr char TREVANTI_INI_NAME[] = "TREVANTI.INI";
inline constexpr std::size_t TREVANTI_INI_MAX_BYTES = 65536;

enum class Charset { Cp437, Utf8, Detect };

struct TrevantiSettings {
    // Board keys.
    std::string board_name; // empty: the board name of TR<n>.CNF
    std::string sysop_name = "Sysop";
    std::string caller_log = "CALLERS.LOG"; // in the product directory unless a path says so
    std::string logoff_screen;              // none
    std::string file_security;              // none
    std::int16_t page_start = 8 * 60;       // paging the sysop rings from...
    std::int16_t page_end = 22 * 60;        // ...to this minute of the day
    std::int16_t keyboard_timeout = 10;     // minutes, 0 = none
    bool pass_all_characters = true;
    bool use_alias = false; // DOOR32.SYS: the alias of line 7 instead of the real name
    // Node keys.
    bool telnet = false;              // the handed-over socket speaks telnet
    Charset charset = Charset::Cp437; // see default_trevanti_settings
    bool host_translates = false;     // the host turns CP437 into the caller's character set
    int com_port = 1;                 // DOOR32.SYS comm type 1: the COM<n> of the serial device
};

struct TrevantiIniResult {
    bool ok = false;
    TrevantiSettings settings;
    std::string error; // "TREVANTI.INI line 7: ..."
};

// The settings for node (TR<n>.CNF's node number as text): the defaults, then the board
// section, then the node's own section. Every section is checked, not only the node's.
TrevantiIniResult read_trevanti_ini(std::string_view text, std::string_view node,
                                    const TrevantiSettings& defaults = {});

// The settings of a node before TREVANTI.INI is read: a caller handed over by a drop-file
// host often has a UTF-8 terminal, so the terminal is asked; a PCBoard node keeps CP437.
TrevantiSettings default_trevanti_settings(bool drop_file_host);

// Paging the sysop rings at minute (of the day) within the hours; hours that cross midnight
// (22:00-06:00) wrap.
bool within_page_hours(const TrevantiSettings& s, int minute);

} // namespace trevanti::kit
