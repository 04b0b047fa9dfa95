#include "shared/records.h"

#include <concepts>
#include <type_traits>

namespace trevanti {

namespace {

// Walks a record's bytes field by field, in stored order.
class RecordReader {
  public:
    explicit RecordReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    template <std::size_t N> void text(PString<N>& s) {
        s.decode(bytes_.subspan(pos_).template first<N + 1>());
        pos_ += N + 1;
    }
    void int16(std::int16_t& v) {
        v = static_cast<std::int16_t>(static_cast<std::uint16_t>(bytes_[pos_]) |
                                      static_cast<std::uint16_t>(bytes_[pos_ + 1] << 8));
        pos_ += 2;
    }

  private:
    std::span<const std::uint8_t> bytes_;
    std::size_t pos_ = 0;
};

class RecordWriter {
  public:
    explicit RecordWriter(std::span<std::uint8_t> bytes) : bytes_(bytes) {}

    template <std::size_t N> void text(const PString<N>& s) {
        s.encode(bytes_.subspan(pos_).template first<N + 1>());
        pos_ += N + 1;
    }
    void int16(std::int16_t v) {
        const auto u = static_cast<std::uint16_t>(v);
        bytes_[pos_] = static_cast<std::uint8_t>(u & 0xff);
        bytes_[pos_ + 1] = static_cast<std::uint8_t>(u >> 8);
        pos_ += 2;
    }

  private:
    std::span<std::uint8_t> bytes_;
    std::size_t pos_ = 0;
};

// One field list per record serves both directions, so the layouts cannot drift apart.
template <class Io, class Record>
requires std::same_as<std::remove_const_t<Record>, CategoryRecord>
void Fields(Io& io, Record& r) {
    io.text(r.Name);
    io.text(r.DoorFile);
    io.int16(r.AccessLevel);
    io.text(r.ShowToLower);
    io.text(r.Deleted);
}

template <class Io, class Record>
requires std::same_as<std::remove_const_t<Record>, DoorRecord>
void Fields(Io& io, Record& r) {
    io.text(r.Name);
    io.text(r.Description);
    io.int16(r.DoorSecurity);
    io.text(r.UseWatchdog);
    io.text(r.LockPort);
    for (auto& line : r.CommandLines) io.text(line);
    io.text(r.InfoFileKind);
    io.text(r.InfoFilePath);
    io.text(r.Deleted);
}

template <class Record> void Decode(Record& r, std::span<const std::uint8_t> bytes) {
    RecordReader in(bytes);
    Fields(in, r);
}

template <class Record> void Encode(const Record& r, std::span<std::uint8_t> bytes) {
    RecordWriter out(bytes);
    Fields(out, r);
}

} // namespace

void CategoryRecord::decode(std::span<const std::uint8_t, size> bytes) {
    Decode(*this, bytes);
}

void CategoryRecord::encode(std::span<std::uint8_t, size> bytes) const {
    Encode(*this, bytes);
}

void DoorRecord::decode(std::span<const std::uint8_t, size> bytes) {
    Decode(*this, bytes);
}

void DoorRecord::encode(std::span<std::uint8_t, size> bytes) const {
    Encode(*this, bytes);
}

} // namespace trevanti
