// Any bytes as DOOR32.SYS or DOOR.SYS (the first byte chooses): read without fault, and a
// caller read from one keeps to the ranges the kit holds; a door32.sys written for that
// caller reads back the same.
#include "kit/caller/drop_file_reader.h"
#include "shared/door32_sys.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

using namespace trevanti;

namespace {

// Tests the drop file readers, with abort as the signal of a broken promise. The input's first
// byte picks the format and the rest is parsed; a refusal ends the run, while an accepted caller
// goes through check. A Door32 caller is then written out as a new file, read again and compared.
void check(const kit::DropCaller& c) {
    if (c.comm_type < 0 || c.comm_type > 2) std::abort();
    if (c.security < 0 || c.security > 32767 || c.minutes_left < 0 || c.minutes_left > 32767)
        std::abort();
    if (c.real_name.empty() && c.alias.empty()) std::abort();
    // The cast to unsigned char matters where char is signed: byte 130 would be -126 there and
    // count as a control character, though only 0 to 31 and 127 are barred.
    for (std::string_view s : {std::string_view(c.real_name), std::string_view(c.alias),
                               std::string_view(c.city), std::string_view(c.baud)})
        for (char ch : s)
            if (static_cast<unsigned char>(ch) < 32 || ch == 127) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    // Only the lowest bit counts: a first byte of 3 selects DOOR.SYS, 4 selects DOOR32.SYS. A
    // one-byte input still tests the reader on empty text.
    const kit::DropFileKind kind =
        data[0] & 1 ? kit::DropFileKind::DoorSys : kit::DropFileKind::Door32;
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    const kit::DropFileResult r = kit::read_drop_file(kind, text);
    // Also catches the reverse case, a caller accepted with an error text set.
    if (r.ok != r.error.empty()) std::abort(); // a refusal always says why
    if (!r.ok) return 0;
    check(r.caller);
    if (kind != kit::DropFileKind::Door32) return 0;

    const kit::DropCaller& c = r.caller;
    Door32Data d;
    d.CommType = c.comm_type;
    d.Handle = c.handle;
    d.Baud = c.baud;
    d.Software = c.software;
    d.UserNumber = c.user_number;
    d.RealName = c.real_name;
    d.Alias = c.alias;
    d.Security = c.security;
    d.MinutesLeft = c.minutes_left;
    d.Ansi = c.ansi;
    d.Node = std::to_string(c.node);
    std::string written;
    // Door32Lines gives lines without their ends, so each gets its CR LF here.
    for (const std::string& line : Door32Lines(d)) written += line + "\r\n";
    const kit::DropFileResult back = kit::read_door32(written);
    if (!back.ok) std::abort();
    const kit::DropCaller& b = back.caller;
    if (b.comm_type != c.comm_type || b.user_number != c.user_number ||
        b.real_name != c.real_name || b.alias != c.alias || b.security != c.security ||
        b.minutes_left != c.minutes_left || b.ansi != c.ansi || b.node != c.node)
        std::abort();
    // The handle has to survive the round trip only for a socket; for other connection types a
    // difference is accepted.
    if (c.comm_type == COMM_SOCKET && b.handle != c.handle) std::abort();
    return 0;
}
