// The kit's text files: every text file the kit opens goes through the DOS layer, so it is
// shared, retried and reported like any other file.
#pragma once

#include "kit/core/dos_file.h"
#include "platform/control_codes.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace trevanti::kit {

inline constexpr std::uint16_t TEXT_ERROR_REPORTED = 65535;

class KitText {
  public:
    explicit KitText(DosFiles& dos) : dos_(dos) {}
    ~KitText();
    KitText(const KitText&) = delete;
    KitText& operator=(const KitText&) = delete;

    // assign_kit_text: names the file; nothing is opened yet.
    void assign(std::string_view name);

    // Each open returns 0, or the text-file error code (2 for a missing file, 65535 after a
    // reported DOS error).
    std::uint16_t reset();   // for reading
    std::uint16_t rewrite(); // created or truncated
    // Created whole: the file appears under its name at close, and only when every write
    // went through; a failed write leaves the old file (or none).
    std::uint16_t rewrite_whole();
    // What a failed write of a shared append takes back with it.
    enum class AppendEntry {
        UntilClose, // all written between open and close is one entry (a log line)
        EachFlush   // every buffer written is a piece of its own (the call's capture)
    };
    // For shared appends: positioned at the end-of-text mark, the whole file locked until
    // close, so other nodes' entries are never overwritten or mixed with ours. A write that
    // fails or comes back short cuts the file back to the end before the entry, while the
    // lock still holds, and the rest of the entry is dropped: other nodes' later entries
    // never land after half of ours.
    std::uint16_t append(AppendEntry entry = AppendEntry::UntilClose);

    // Reads use this buffer instead of the file's own 128 bytes (it must outlive the file).
    void set_buffer(std::uint8_t* buffer, std::size_t size);

    bool is_open() const { return handle_ >= 0; }
    // The next byte, or -1 at the physical end (a failed read ends the file too).
    int read_byte();
    int peek_byte();
    // A line up to CR LF, LF or a lone CR; a Ctrl-Z ends the text. At most max characters
    // are kept, the rest of the line is skipped. False at the end of the text.
    bool read_line(std::string& line, std::size_t max = 255);
    // True at the end of the text (the physical end or a Ctrl-Z).
    bool at_end();

    void write(std::string_view text);
    void write_line(std::string_view text); // text and CR LF
    // Writes what is buffered and closes. For a whole file, false when it did not come into
    // place.
    bool close();
    // Writes what is buffered; false when a write failed since the open.
    bool flush();
    // Closes without putting a whole file in place (the old one, or none, stays).
    void abandon();

    bool write_failed() const { return write_failed_; }

  private:
    enum class Mode { Closed, Reading, Writing };
    std::uint16_t open_result(std::int16_t handle);
    void flush_writes();
    bool fill();

    DosFiles& dos_;
    std::string name_;
    std::int16_t handle_ = -1;
    Mode mode_ = Mode::Closed;
    bool whole_ = false;
    bool write_failed_ = false;
    std::int32_t end_of_text();
    bool appending_ = false;
    bool entry_per_flush_ = false;
    bool entry_dropped_ = false;   // the rest of a failed entry goes nowhere
    std::int32_t entry_start_ = 0; // where the entry being written began
    std::array<std::uint8_t, 128> own_buffer_{};
    std::uint8_t* buffer_ = own_buffer_.data();
    std::size_t buffer_size_ = 128;
    std::size_t pos_ = 0;  // next byte to read, or bytes waiting to be written
    std::size_t fill_ = 0; // bytes in the buffer when reading
    bool eof_ = false;
};

} // namespace trevanti::kit
