/*
 * Lays out one caller's data as text lines; a door reads them by position, so their order is the
 * format.
 */
#include "shared/door32_sys.h"

namespace trevanti {

namespace {

std::string n(int value) {
    return std::to_string(value);
}

} // namespace

std::vector<std::string> Door32Lines(const Door32Data& d) {
    return {
        n(d.CommType),    n(d.Handle),        d.Baud,  d.Software,
        n(d.UserNumber),  d.RealName,         d.Alias, n(d.Security),
        n(d.MinutesLeft), d.Ansi ? "1" : "0", d.Node,
    };
}

} // namespace trevanti
