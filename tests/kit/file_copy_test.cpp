/*
 * Checks copying and moving files with a limited DOS memory pool, and the storing of text in
 * SavedText slots. copy_file takes its buffer from what the pool has free and removes an
 * incomplete target; move_file gives up the source only after the target is there. Failures are
 * shown on the console.
 */
#include "kit/caller/file_copy.h"
#include "kit/core/memory.h"
#include "tests/kit/kit_fixture.h"

namespace trevanti {
namespace {

using testing::KitFixture;

class FileCopyTest : public KitFixture {};

TEST_F(FileCopyTest, CopiesInBuffersBoundedByFreeMemory) {
    kit::Kit& kit = make_kit();
    std::string content;
    // The lines add up to 53890 bytes, so buffers of 17952 bytes need 4 writes, the last of them
    // for 34 bytes.
    for (int i = 0; i < 5000; ++i) content += "line " + std::to_string(i) + "\r\n";
    dir.write("EVENT.SYS", content);
    // The expected buffer is 2048 bytes smaller than this pool: 20000 - 2048 = 17952. That is also
    // why a pool of exactly 2048 leaves no room to copy in the test further down.
    kit.dos.set_memory_pool(20000);
    files.reset_counts();
    ASSERT_TRUE(kit::copy_file(kit, "C:\\EVENT.SYS", "C:\\EVENT.BAK"));
    EXPECT_EQ(dir.read("EVENT.BAK"), content);
    // 17952-byte buffers: 2 full passes and a short one for this file.
    EXPECT_EQ(files.writes(), static_cast<int>(content.size() / 17952 + 1));
}

TEST_F(FileCopyTest, FullDiskLeavesNoTargetAndSaysSo) {
    kit::Kit& kit = make_kit();
    dir.write("EVENT.SYS", std::string(1000, 'e'));
    // The disk fills up after 100 of 1000 bytes, and the part already written must be deleted.
    files.limit_writes("C:\\EVENT.BAK", 100);
    EXPECT_FALSE(kit::copy_file(kit, "C:\\EVENT.SYS", "C:\\EVENT.BAK"));
    EXPECT_FALSE(dir.exists("EVENT.BAK"));
    EXPECT_NE(console.written().find("Sorry, no disk space for C:\\EVENT.BAK"), std::string::npos);
}

TEST_F(FileCopyTest, NoMemoryForABufferStopsTheCopy) {
    kit::Kit& kit = make_kit();
    dir.write("A", "a");
    kit.dos.set_memory_pool(2048);
    EXPECT_FALSE(kit::copy_file(kit, "C:\\A", "C:\\B"));
    EXPECT_NE(console.written().find("Can't allocate COPY_FILE buffer!"), std::string::npos);
}

TEST_F(FileCopyTest, MoveRenamesAndKeepsTheSourceWhenTheCopyFails) {
    kit::Kit& kit = make_kit();
    dir.write("EVENT.SYS", "event");
    kit::move_file(kit, "C:\\EVENT.SYS", "C:\\SUB\\EVENT.SYS"); // no such directory
    EXPECT_TRUE(dir.exists("EVENT.SYS"));
    kit::move_file(kit, "C:\\EVENT.SYS", "C:\\EVENT.OLD");
    EXPECT_FALSE(dir.exists("EVENT.SYS"));
    EXPECT_EQ(dir.read("EVENT.OLD"), "event");
}

TEST_F(FileCopyTest, SavestrKeepsExactlyTheText) {
    kit::Kit& kit = make_kit();
    kit::SavedText slot;
    kit::savestr(kit, slot, "C:\\PCB\\CALLER");
    EXPECT_EQ(slot.view(), "C:\\PCB\\CALLER");
    kit::savestr(kit, slot, std::string(300, 'x'));
    EXPECT_EQ(slot.view().size(), 255u);
    // Too little memory is reported, but the text is still stored.
    kit.dos.set_memory_pool(50);
    kit::savestr(kit, slot, "tight");
    EXPECT_EQ(slot.view(), "tight");
    EXPECT_NE(console.written().find("out of heap, savestr: [tight]"), std::string::npos);
}

} // namespace
} // namespace trevanti
