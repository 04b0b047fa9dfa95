// Whole records by file name: each call opens, works and closes.
#pragma once

#include <cstdint>
#include <string_view>

namespace trevanti::kit {

class Kit;

// Record index (from 0) of size bytes; anything but the whole record is fatal.
void read_record(Kit& kit, std::string_view name, std::uint16_t index, void* buffer,
                 std::uint16_t size);
// Writing at the index just past the last record appends one.
void write_record(Kit& kit, std::string_view name, std::uint16_t index, const void* buffer,
                  std::uint16_t size);

} // namespace trevanti::kit
