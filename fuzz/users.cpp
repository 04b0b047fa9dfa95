// A USERS file of arbitrary bytes: the caller's level is one of the record's two levels,
// the conference stays within its range, and saving the record changes no byte.
#include "fuzz/fuzz_support.h"
#include "kit/caller/host_files.h"
#include "kit/core/memory.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace trevanti;

namespace {

constexpr std::size_t HEADER = 4; // user number, settings, day of the month

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < HEADER) return 0;
    const std::string path = fuzzing::scratch_file("USERS");
    const std::string users(reinterpret_cast<const char*>(data + HEADER), size - HEADER);
    fuzzing::write_file(path, users);
    fuzzing::FuzzKit fuzz(platform::LocalTime{1990 + data[2] % 40, 1 + data[2] % 12,
                                              1 + data[3] % 28, 12, 0, 0, 0, 1});
    kit::Kit& kit = fuzz.kit;
    kit.board.enforce_expiry = data[2] & 1;
    kit.caller.LocalMode = data[2] & 2;
    kit::savestr(kit, kit.board.users_path, "C:\\USERS");
    kit.pcboard_sys.bytes[kit::sys::USER_NUMBER] = data[0];
    kit.pcboard_sys.bytes[kit::sys::USER_NUMBER + 1] = data[1];

    const std::size_t records = users.size() / kit::UserRecord::SIZE;
    const std::uint16_t index = kit::user_record_index(kit.pcboard_sys);
    if (index < records) {
        kit::load_user(kit);
        if (std::memcmp(kit.user.bytes.data(), users.data() + index * kit::UserRecord::SIZE,
                        kit::UserRecord::SIZE) != 0)
            std::abort();
        kit::save_user(kit);
        if (fuzzing::read_file(path) != users) std::abort();
    } else {
        // Beyond the file is fatal; the rules still get the first bytes as a record.
        const std::size_t n = std::min(users.size(), kit::UserRecord::SIZE);
        std::memcpy(kit.user.bytes.data(), users.data(), n);
        kit.caller.Security = kit::effective_security(kit);
    }
    const std::int16_t level = kit.caller.Security;
    if (level != kit.user.bytes[kit::usr::SECURITY] &&
        level != kit.user.bytes[kit::usr::EXPIRED_SECURITY])
        std::abort();
    const std::int16_t highest = static_cast<std::int16_t>(data[3]);
    const std::int16_t conference = kit::user_conference(kit.user, highest);
    if (conference < 0 || conference > highest) std::abort();
    return 0;
}
