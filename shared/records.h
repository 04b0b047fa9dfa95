// The records of CATEGORY.DAT and of the door files, in their stored form.
#pragma once

#include "shared/pstring.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace trevanti {

// A record switch is on only when it holds exactly "Y".
inline bool RecordSwitchOn(const PString<1>& s) {
    return s.view() == "Y";
}

// A category's door file: its DoorFile base name + ".DAT" (just ".DAT" when the base name is
// empty). The editor creates it under this very name; the menu finds it in any case.
std::string DoorFileName(std::string_view door_file);

struct CategoryRecord {
    static constexpr std::size_t SIZE = 56;

    PString<40> Name;
    PString<8> DoorFile;
    std::int16_t AccessLevel = 0;
    PString<1> ShowToLower;
    PString<1> Deleted;

    bool is_shown_to_lower() const { return RecordSwitchOn(ShowToLower); }
    bool is_deleted() const { return RecordSwitchOn(Deleted); }

    // A length byte beyond its field reads as the field's size; every other byte, also
    // those past a text's length, is kept for encode.
    void decode(std::span<const std::uint8_t, SIZE> bytes);
    void encode(std::span<std::uint8_t, SIZE> bytes) const;
};

struct DoorRecord {
    static constexpr std::size_t SIZE = 766;
    static constexpr std::size_t COMMAND_LINE_COUNT = 8;

    PString<25> Name;
    PString<40> Description;
    std::int16_t DoorSecurity = 0;
    PString<1> UseWatchdog;
    PString<1> LockPort;
    std::array<PString<80>, COMMAND_LINE_COUNT> CommandLines;
    PString<1> InfoFileKind;
    PString<40> InfoFilePath;
    PString<1> Deleted;

    bool is_watchdog_used() const { return RecordSwitchOn(UseWatchdog); }
    bool is_port_locked() const { return RecordSwitchOn(LockPort); }
    // "D" asks for the door information file before the door runs.
    bool wants_door_info_file() const { return InfoFileKind.view() == "D"; }
    bool is_deleted() const { return RecordSwitchOn(Deleted); }

    void decode(std::span<const std::uint8_t, SIZE> bytes);
    void encode(std::span<std::uint8_t, SIZE> bytes) const;
};

// A record in its stored form, as bytes to write to a file.
template <class Record> std::string RecordBytes(const Record& record) {
    std::string bytes(Record::SIZE, '\0');
    record.encode(std::span<std::uint8_t, Record::SIZE>(
        reinterpret_cast<std::uint8_t*>(bytes.data()), Record::SIZE));
    return bytes;
}

} // namespace trevanti
