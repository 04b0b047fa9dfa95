// DOS calls over the files of a scratch directory, counting what the code asks for.
#pragma once

#include "shared/dos_io.h"
#include "tests/support/temp_dir.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace trevanti::testing {

class NativeDosIo : public DosIo {
  public:
    explicit NativeDosIo(const TempDir& dir) : dir_(dir) {}
    ~NativeDosIo() override;

    std::int16_t dos_open(std::string_view name, int mode) override;
    std::int16_t dos_create(std::string_view name) override;
    std::int32_t dos_read(std::int16_t handle, void* buffer, std::uint16_t count) override;
    std::uint16_t dos_write(std::int16_t handle, const void* buffer, std::uint16_t count) override;
    std::int32_t dos_seek(std::int16_t handle, std::int32_t offset, int method) override;
    std::int32_t dos_seek_record(std::int16_t handle, std::uint16_t index, std::uint16_t size,
                                 int method) override;
    void dos_close(std::int16_t handle) override;
    void* dos_getmem(std::uint32_t size) override;
    void dos_freemem(void*& block) override;

    bool fail_reads = false; // dos_read answers -1
    int reads = 0;           // dos_read calls
    int seeks = 0;           // dos_seek and dos_seek_record calls
    int opens = 0;           // dos_open and dos_create calls
    int open_handles = 0;
    std::vector<std::uint32_t> allocations; // sizes asked of dos_getmem, in order
    int live_blocks = 0;
    void reset_counts() { reads = seeks = opens = 0; }

  private:
    std::string native_path(std::string_view name) const;
    const TempDir& dir_;
    std::map<std::int16_t, int> fds_; // handle -> descriptor
    std::int16_t next_handle_ = 5;
};

} // namespace trevanti::testing
