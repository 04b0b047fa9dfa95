/*
 * Checks a buffered reader of fixed-size records against files written to a temporary directory. A
 * test builds a file from a byte formula, opens it with a requested buffer count and a record
 * size, then seeks and reads, and the same formula supplies the expected record. Counters on the
 * I/O object tell whether a record came from the buffer or from disk, so tests reset them after
 * the set-up steps and before the steps they measure. A failed read shows twice, in the return
 * value and in a flag of the state that the fixture owns and passes in.
 */
#include "shared/record_file.h"

#include "shared/records.h"
#include "tests/shared/native_dos_io.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <vector>

namespace trevanti {
namespace {

using testing::NativeDosIo;
using testing::TempDir;

// Byte j of record r; every record differs from its neighbours in every byte.
std::uint8_t record_byte(std::size_t r, std::size_t j) {
    // The sum wraps at 256: record 2, byte 3 gives 62 + 21 + 1 = 84. Because 31 is odd, a byte
    // repeats at the same position only after 256 records, more than these tests write.
    return static_cast<std::uint8_t>(r * 31 + j * 7 + 1);
}

std::string records_file(std::size_t records, std::size_t size, std::size_t trailing = 0) {
    std::string bytes;
    for (std::size_t r = 0; r < records; ++r)
        for (std::size_t j = 0; j < size; ++j) bytes += static_cast<char>(record_byte(r, j));
    bytes.append(trailing, '\x5a');
    return bytes;
}

std::vector<std::uint8_t> expected(std::size_t r, std::size_t size) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t j = 0; j < size; ++j) bytes[j] = record_byte(r, j);
    return bytes;
}

class RecordFileTest : public ::testing::Test {
  protected:
    // Declaration order matters: io is built from dir, and file from io and state. Members are
    // destroyed in reverse, so file goes before the objects it was given.
    TempDir dir;
    NativeDosIo io{dir};
    RecordFileState state;
    RecordFile file{io, state};

    // Reads the record at r and checks that it is record r of the fixture.
    void expect_record(std::uint16_t r, std::uint16_t size) {
        // The 0xEE filling shows up in the comparison if a read reports success without copying.
        std::vector<std::uint8_t> out(size, 0xEE);
        file.SeekRecord(r);
        ASSERT_TRUE(file.ReadNext(out)) << r;
        EXPECT_FALSE(state.RecordFileError);
        EXPECT_EQ(out, expected(r, size)) << r;
        EXPECT_EQ(file.Position(), r + 1);
    }

    // Seeking past the end is allowed; the failure belongs to the read, which must return false,
    // set the flag and copy nothing.
    void expect_end_at(std::uint16_t r, std::uint16_t size) {
        std::vector<std::uint8_t> out(size, 0xEE);
        file.SeekRecord(r);
        EXPECT_FALSE(file.ReadNext(out)) << r;
        EXPECT_TRUE(state.RecordFileError);
        EXPECT_EQ(out, std::vector<std::uint8_t>(size, 0xEE)) << "destination must stay untouched";
    }
};

TEST_F(RecordFileTest, MenuListingOfFiveRecordsCostsOneRead) {
    dir.write("category.dat", records_file(5, 56));
    file.Open("category.dat", -1, 56);
    ASSERT_FALSE(state.RecordFileError);
    file.SeekEnd();
    EXPECT_EQ(file.Position(), 5);
    io.reset_counts();
    // Record 0 causes the single refill and the other four come from the buffer.
    for (std::uint16_t i = 0; i < 5; ++i) expect_record(i, 56);
    EXPECT_EQ(io.reads, 1);
    expect_record(3, 56); // the pick after the listing
    EXPECT_EQ(io.reads, 1);
}

TEST_F(RecordFileTest, EmptyFileHasNoRecords) {
    dir.write("empty.dat", "");
    file.Open("empty.dat", -1, 56);
    ASSERT_FALSE(state.RecordFileError);
    file.SeekEnd();
    EXPECT_EQ(file.Position(), 0);
    expect_end_at(0, 56);
}

TEST_F(RecordFileTest, TrailingPartialRecordIsNeverReturned) {
    // The tail of 765 bytes is one byte short of a fourth record, the tightest case for rounding
    // the count down to 3.
    dir.write("doors.dat", records_file(3, 766, 765));
    file.Open("doors.dat", -1, 766);
    file.SeekEnd();
    EXPECT_EQ(file.Position(), 3);
    file.SeekRecord(0);
    for (std::uint16_t i = 0; i < 3; ++i) expect_record(i, 766);
    expect_end_at(3, 766);
    // Also when the partial record is the first one a refill meets.
    RecordFile small(io, state);
    // With room for two records the fills start at 0 and 2, so the third record arrives together
    // with the odd 765 bytes, and the fourth read must not turn them into a record.
    small.Open("doors.dat", 2, 766);
    std::vector<std::uint8_t> out(766);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(small.ReadNext(out));
    EXPECT_FALSE(small.ReadNext(out));
    EXPECT_TRUE(state.RecordFileError);
}

TEST_F(RecordFileTest, SeekJustAfterTheWindowStaysOffTheDiskUntilTheRead) {
    dir.write("r.dat", records_file(10, 10));
    file.Open("r.dat", 4, 10);
    for (std::uint16_t i = 0; i < 4; ++i) expect_record(i, 10);
    io.reset_counts();
    file.SeekRecord(4);
    // The buffer holds records 0 to 3, so 4 is outside it, yet the seek only notes the new
    // position.
    EXPECT_EQ(io.reads + io.seeks, 0);
    EXPECT_EQ(file.Position(), 4);
    std::vector<std::uint8_t> out(10);
    ASSERT_TRUE(file.ReadNext(out));
    EXPECT_EQ(out, expected(4, 10));
    EXPECT_EQ(io.reads, 1);
    EXPECT_EQ(io.seeks, 0) << "a forward refill reads on from where the last read ended";
    for (std::uint16_t i = 5; i < 8; ++i) expect_record(i, 10);
    EXPECT_EQ(io.reads, 1);
}

TEST_F(RecordFileTest, BackwardSeekPutsTheRecordAQuarterIntoTheBuffer) {
    dir.write("r.dat", records_file(40, 10));
    file.Open("r.dat", 8, 10); // a quarter is 2 records
    expect_record(20, 10);     // window 20..27
    io.reset_counts();
    expect_record(10, 10); // before the window: refill from 8, window 8..15
    EXPECT_EQ(io.reads, 1);
    // 8 and 15 are the two edges of the window, and visiting 11 after 15 shows that moving back
    // inside it costs nothing.
    for (std::uint16_t r : {8, 9, 15, 11}) expect_record(r, 10);
    EXPECT_EQ(io.reads, 1);
    expect_record(7, 10); // just before: refill from 5
    EXPECT_EQ(io.reads, 2);
    expect_record(5, 10);
    expect_record(12, 10);
    EXPECT_EQ(io.reads, 2);
    // 1 - 2 would fall below zero, so the start is held at 0 and the window is 0 to 7.
    expect_record(1, 10); // near the start: the window begins at record 0
    expect_record(0, 10);
    expect_record(7, 10);
    EXPECT_EQ(io.reads, 3);
}

TEST_F(RecordFileTest, BackwardSeekNearTheEndAndBeyondIt) {
    dir.write("r.dat", records_file(40, 10));
    file.Open("r.dat", 8, 10);
    file.SeekEnd();
    io.reset_counts();
    expect_record(39, 10); // refill from 37: only 3 records left
    expect_record(37, 10);
    EXPECT_EQ(io.reads, 1);
    expect_end_at(40, 10);
    expect_end_at(45, 10);
    // The end condition is not sticky: after two failed reads a seek back reads normally and the
    // flag is clear again.
    expect_record(2, 10);
}

TEST(RecordFileCapacity, RequestedCountCutToWhatFitsIn65024Bytes) {
    struct Case {
        std::int16_t requested;
        std::uint16_t size;
        std::uint16_t capacity;
    };
    // 65024 / 56 is 1161 with 8 bytes over, and 65024 / 766 is 84 with 680 over; larger requests
    // are cut to these and -1 takes them directly. Smaller requests, 0 included, stay as they are.
    const Case cases[] = {
        {20, 53, 20}, {-1, 56, 1161}, {-1, 766, 84}, {2000, 56, 1161}, {1, 766, 1}, {0, 56, 0},
    };
    TempDir dir;
    dir.write("f.dat", records_file(3, 53));
    for (const Case& c : cases) {
        NativeDosIo io(dir);
        RecordFileState state;
        RecordFile file(io, state);
        file.Open("f.dat", c.requested, c.size);
        EXPECT_EQ(file.capacity(), c.capacity) << c.requested << "x" << c.size;
        EXPECT_EQ(file.buffer_bytes(), c.capacity * c.size);
        ASSERT_EQ(io.allocations.size(), 1u);
        EXPECT_EQ(io.allocations[0], std::uint32_t{c.capacity} * c.size);
    }
}

TEST_F(RecordFileTest, ZeroCapacityNeverReturnsARecord) {
    dir.write("r.dat", records_file(3, 10));
    file.Open("r.dat", 0, 10);
    ASSERT_FALSE(state.RecordFileError);
    expect_end_at(0, 10);
}

TEST_F(RecordFileTest, MissingFileTakesNoMemoryAndFailsQuietly) {
    file.Open("missing.dat", -1, 56);
    EXPECT_TRUE(state.RecordFileError);
    EXPECT_FALSE(file.is_open());
    // The buffer is taken only once the file is open, so a failed open leaves nothing to free.
    EXPECT_TRUE(io.allocations.empty());
    file.SeekEnd();
    EXPECT_EQ(file.Position(), 0);
    expect_end_at(0, 56);
    file.Close();
    EXPECT_EQ(io.seeks, 0);
}

TEST_F(RecordFileTest, RecordSizeZeroFailsLikeAMissingFile) {
    dir.write("r.dat", "abc");
    file.Open("r.dat", -1, 0);
    EXPECT_TRUE(state.RecordFileError);
    // The file exists, so the failure comes from the size, which is checked before any open.
    EXPECT_EQ(io.opens, 0);
    EXPECT_TRUE(io.allocations.empty());
}

TEST_F(RecordFileTest, CloseReleasesHandleAndBufferOnce) {
    dir.write("r.dat", records_file(3, 10));
    file.Open("r.dat", -1, 10);
    EXPECT_EQ(io.open_handles, 1);
    EXPECT_EQ(io.live_blocks, 1);
    file.Close();
    file.Close();
    EXPECT_EQ(io.open_handles, 0);
    EXPECT_EQ(io.live_blocks, 0);
    EXPECT_FALSE(file.is_open());
}

TEST_F(RecordFileTest, ReopeningClosesTheFirstFile) {
    dir.write("a.dat", records_file(3, 10));
    dir.write("b.dat", records_file(2, 20));
    file.Open("a.dat", -1, 10);
    // Fills the buffer from a.dat first, so that leftovers would show when b.dat is read with
    // another record size.
    expect_record(2, 10);
    file.Open("b.dat", -1, 20);
    EXPECT_EQ(io.open_handles, 1);
    EXPECT_EQ(io.live_blocks, 1);
    file.SeekEnd();
    EXPECT_EQ(file.Position(), 2);
    expect_record(1, 20);
}

TEST_F(RecordFileTest, ReadErrorCountsAsEndOfFile) {
    dir.write("r.dat", records_file(3, 10));
    file.Open("r.dat", -1, 10);
    io.fail_reads = true;
    expect_end_at(0, 10);
}

TEST_F(RecordFileTest, DestinationSmallerThanARecordGetsItsHead) {
    dir.write("r.dat", records_file(2, 10));
    file.Open("r.dat", -1, 10);
    std::vector<std::uint8_t> out(4, 0);
    ASSERT_TRUE(file.ReadNext(out));
    const auto whole = expected(0, 10);
    EXPECT_EQ(out, std::vector<std::uint8_t>(whole.begin(), whole.begin() + 4));
}

TEST_F(RecordFileTest, NameIsKeptCutTo64) {
    file.Open(std::string(70, 'n'), -1, 10);
    EXPECT_EQ(file.name(), std::string(64, 'n'));
}

TEST_F(RecordFileTest, ReadNextRecordDecodesAndKeepsTheRecordAtTheEnd) {
    std::array<std::uint8_t, CategoryRecord::SIZE> bytes{};
    CategoryRecord written;
    written.Name = "Games";
    written.DoorFile = "TR957";
    written.AccessLevel = 20;
    written.encode(bytes);
    dir.write("category.dat", std::string(bytes.begin(), bytes.end()));
    file.Open("category.dat", -1, CategoryRecord::SIZE);
    CategoryRecord read;
    ASSERT_TRUE(file.read_next_record(read));
    EXPECT_EQ(read.Name, written.Name);
    EXPECT_EQ(read.DoorFile, written.DoorFile);
    EXPECT_EQ(read.AccessLevel, 20);
    // A failed read must leave the previously decoded record as it was.
    EXPECT_FALSE(file.read_next_record(read));
    EXPECT_EQ(read.Name, written.Name);
}

TEST(CreateEmptyFile, CreatesOrTruncatesAndClosesAtOnce) {
    TempDir dir;
    NativeDosIo io(dir);
    dir.write("old.flg", "leftover");
    EXPECT_TRUE(CreateEmptyFile(io, "old.flg"));
    EXPECT_TRUE(CreateEmptyFile(io, "new.flg"));
    EXPECT_EQ(dir.read("old.flg"), "");
    EXPECT_TRUE(dir.exists("new.flg"));
    EXPECT_EQ(io.open_handles, 0);
    // new.flg is a plain file, so nothing can be created below it.
    EXPECT_FALSE(CreateEmptyFile(io, "new.flg/inside"));
}

} // namespace
} // namespace trevanti
