/*
 * Turns category and door records into their fixed-size stored bytes and back. The public decode
 * and encode methods wrap the caller's bytes in a reader or writer, and each_field hands it one
 * member after another as listed by layout_of. The reader or writer keeps a running position that
 * grows by the size of the field just handled, so the list order alone decides where a field lies
 * in the record.
 */
#include "shared/records.h"

#include <array>
#include <tuple>

namespace trevanti {

std::string DoorFileName(std::string_view door_file) {
    return std::string(door_file) + ".DAT";
}

namespace {

// Walks a record's bytes field by field, in stored order.
class RecordReader {
  public:
    explicit RecordReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    template <std::size_t N> void field(PString<N>& s) {
        // A text takes N + 1 bytes, its length byte included, so PString<8> moves the position by
        // 9.
        s.decode(bytes_.subspan(pos_).template first<N + 1>());
        pos_ += N + 1;
    }
    template <class T, std::size_t M> void field(std::array<T, M>& items) {
        for (T& item : items) field(item);
    }
    void field(std::int16_t& v) {
        // Low byte first: 34 12 gives 0x1234, and FF FF gives -1 through the signed cast.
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

    template <std::size_t N> void field(const PString<N>& s) {
        s.encode(bytes_.subspan(pos_).template first<N + 1>());
        pos_ += N + 1;
    }
    template <class T, std::size_t M> void field(const std::array<T, M>& items) {
        for (const T& item : items) field(item);
    }
    void field(std::int16_t v) {
        // Unsigned first, so the shift brings in no sign bits: -2 is 0xFFFE and is stored as FE
        // FF.
        const auto u = static_cast<std::uint16_t>(v);
        bytes_[pos_] = static_cast<std::uint8_t>(u & 0xff);
        bytes_[pos_ + 1] = static_cast<std::uint8_t>(u >> 8);
        pos_ += 2;
    }

  private:
    std::span<std::uint8_t> bytes_;
    std::size_t pos_ = 0;
};

// Each record's fields in stored order; one list serves both directions, so the layouts
// cannot drift apart.
constexpr auto layout_of(const CategoryRecord*) {
    using R = CategoryRecord;
    // The field sizes must add up to SIZE: 41 + 9 + 2 + 2 + 2 = 56. Reordering the list changes
    // the file format.
    return std::tuple{&R::Name, &R::DoorFile, &R::AccessLevel, &R::ShowToLower, &R::Deleted};
}

constexpr auto layout_of(const DoorRecord*) {
    using R = DoorRecord;
    return std::tuple{&R::Name,         &R::Description,  &R::DoorSecurity,
                      &R::UseWatchdog,  &R::LockPort,     &R::CommandLines,
                      &R::InfoFileKind, &R::InfoFilePath, &R::Deleted};
}

template <class Io, class Record> void each_field(Io& io, Record& r) {
    // The comma fold runs left to right, which keeps the stored order. The null pointer only
    // selects the layout_of overload.
    std::apply([&](auto... member) { (io.field(r.*member), ...); },
               layout_of(static_cast<const Record*>(nullptr)));
}

template <class Record> void decode_fields(Record& r, std::span<const std::uint8_t> bytes) {
    RecordReader in(bytes);
    each_field(in, r);
}

template <class Record> void encode_fields(const Record& r, std::span<std::uint8_t> bytes) {
    RecordWriter out(bytes);
    each_field(out, r);
}

} // namespace

void CategoryRecord::decode(std::span<const std::uint8_t, SIZE> bytes) {
    decode_fields(*this, bytes);
}

void CategoryRecord::encode(std::span<std::uint8_t, SIZE> bytes) const {
    encode_fields(*this, bytes);
}

void DoorRecord::decode(std::span<const std::uint8_t, SIZE> bytes) {
    decode_fields(*this, bytes);
}

void DoorRecord::encode(std::span<std::uint8_t, SIZE> bytes) const {
    encode_fields(*this, bytes);
}

} // namespace trevanti
