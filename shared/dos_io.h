// The DOS file calls that the formats library needs, served by the program's file layer
// (the door kit's retrying, reporting layer in the menu program).
#pragma once

#include <cstdint>
#include <string_view>

namespace trevanti {

class DosIo {
  public:
    virtual ~DosIo() = default;
    // Handle, or -1. mode 0 read, 1 write, 2 read and write; sharing allowed.
    virtual std::int16_t dos_open(std::string_view name, int mode) = 0;
    // Creates or truncates with normal attributes; handle or -1.
    virtual std::int16_t dos_create(std::string_view name) = 0;
    // Bytes read, or -1.
    virtual std::int32_t dos_read(std::int16_t handle, void* buffer, std::uint16_t count) = 0;
    // Bytes written (0 after an error); the short-write flag tells a partial write.
    virtual std::uint16_t dos_write(std::int16_t handle, const void* buffer,
                                    std::uint16_t count) = 0;
    // method 0 from the start, 1 from the current position, 2 from the end; the new
    // position, or -1.
    virtual std::int32_t dos_seek(std::int16_t handle, std::int32_t offset, int method) = 0;
    // offset = index x size, a 32-bit product of two unsigned 16-bit numbers.
    virtual std::int32_t dos_seek_record(std::int16_t handle, std::uint16_t index,
                                         std::uint16_t size, int method) = 0;
    virtual void dos_close(std::int16_t handle) = 0;
    // A zero-filled block; never null (running out of memory ends the program).
    virtual void* dos_getmem(std::uint32_t size) = 0;
    // Frees the block and nulls the pointer; a null pointer is left alone.
    virtual void dos_freemem(void*& block) = 0;
};

} // namespace trevanti
