// The telnet decoder on whatever the other side may send: the result does not depend on how
// the bytes are split, answers are whole option commands and never outgrow what provoked
// them, and data encoded for the line decodes to itself.
#include "platform/telnet.h"

#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

using namespace trevanti;
using platform::TelnetCodec;
namespace tn = platform::telnet;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const bool opened = data[0] & 0x80;
    const std::size_t step = 1 + data[0] % 16;
    const std::span<const std::uint8_t> wire(data + 1, size - 1);

    TelnetCodec whole, split;
    if (opened) {
        whole.opening();
        split.opening();
    }
    std::string data1, replies1, data2, replies2;
    whole.decode(wire, data1, replies1);
    for (std::size_t at = 0; at < wire.size(); at += step)
        split.decode(wire.subspan(at, std::min(step, wire.size() - at)), data2, replies2);
    if (data1 != data2 || replies1 != replies2) std::abort();

    if (data1.size() > wire.size() || replies1.size() > wire.size()) std::abort();
    if (replies1.size() % 3 != 0) std::abort();
    for (std::size_t at = 0; at < replies1.size(); at += 3) {
        const auto verb = static_cast<std::uint8_t>(replies1[at + 1]);
        if (static_cast<std::uint8_t>(replies1[at]) != tn::IAC || verb < tn::WILL) std::abort();
    }

    // Without CR, which the line rules may shorten, encoded data comes back as it was.
    std::string plain(reinterpret_cast<const char*>(wire.data()), wire.size());
    std::erase(plain, '\r');
    std::string encoded, back, answers;
    TelnetCodec::encode(plain, encoded);
    TelnetCodec fresh;
    fresh.decode({reinterpret_cast<const std::uint8_t*>(encoded.data()), encoded.size()}, back,
                 answers);
    if (back != plain || !answers.empty()) std::abort();
    return 0;
}
