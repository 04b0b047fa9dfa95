// One board's files on GlusterFS, its nodes on two machines: the supported recipe keeps every
// caller-log entry and every USERS record, and the FUSE client's defaults do not.
#include "kit/caller/caller_steps.h"
#include "kit/caller/record_io.h"
#include "kit/core/kit.h"
#include "kit/terminal/terminal_steps.h"
#include "platform/clock.h"
#include "platform/environment.h"
#include "platform/posix_file_system.h"
#include "screen/headless_console.h"
#include "tests/support/fifty_nodes.h"
#include "tests/support/gluster_cluster.h"
#include "tests/support/processes.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace trevanti {
namespace {

constexpr int ENTRIES_PER_NODE = 20;

class TwoMachinesTest : public ::testing::Test {
  protected:
    void start(testing::GlusterMounts mounts) {
        // The guide's own recipe, so that what it tells sysops is what this proves.
        const testing::GlusterRecipe recipe =
            testing::GlusterRecipe::from_guide(SOURCE_DIR "/docs/multi-machine.md");
        ASSERT_FALSE(recipe.volume_options.empty()) << "no volume options in the guide";
        ASSERT_FALSE(recipe.mount_options.empty()) << "no mount options in the guide";
        const std::string why = cluster.start(recipe, mounts);
        if (!why.empty()) GTEST_SKIP() << "GlusterFS cannot run here: " << why;
        RecordProperty("setup_seconds", std::to_string(cluster.start_seconds()));
    }

    // A board in a directory of its own on the volume, with an empty USERS file and no
    // caller log yet (so the nodes of both machines race to create it); then fifty nodes
    // on it, the even ones on machine 0 and the odd ones on machine 1.
    testing::FiftyNodesResult split_run(const std::string& board) {
        const std::string dir = cluster.mount_path() + "/" + board;
        const bool made = testing::run_in_processes(1, [&](int) {
            if (!cluster.enter(0) || ::mkdir(dir.c_str(), 0755) != 0) return 1;
            testing::write_native_file(dir + "/USERS", testing::fifty_empty_user_records());
            return 0;
        });
        EXPECT_TRUE(made);
        testing::FiftyNodesResult r = testing::fifty_nodes_log_and_save(
            ENTRIES_PER_NODE,
            [&](int node) -> kit::Kit& {
                if (!cluster.enter(node % 2)) ::_exit(2);
                // The node's own process holds its pieces until it ends.
                auto* fs = new platform::PosixFileSystem(platform::DriveMap::parse("C=" + dir));
                auto* clock =
                    new platform::TestClock(platform::LocalTime{2026, 12, 22, 9, 5, 7, 0, 2});
                auto* env = new platform::TestEnvironment;
                auto* console = new screen::HeadlessConsole;
                auto* kit = new kit::Kit(kit::KitPlatform{*fs, *clock, *env, *console});
                kit::connect_terminal(*kit);
                kit::connect_caller(*kit);
                return *kit;
            },
            kit::write_record,
            [&](const std::string& name) {
                return testing::read_native_file(cluster.brick_path() + "/" + board + "/" + name);
            });
        EXPECT_TRUE(r.all_exited_0);
        return r;
    }

    testing::GlusterCluster cluster;
};

// The recipe's volume options and mounts: nothing lost, torn or doubled.
TEST_F(TwoMachinesTest, TheRecipeKeepsEveryEntryAndRecord) {
    start(testing::GlusterMounts::Recipe);
    const testing::FiftyNodesResult r = split_run("board");
    EXPECT_EQ(r.torn, 0);
    EXPECT_EQ(r.whole, testing::FIFTY_NODES * ENTRIES_PER_NODE);
    EXPECT_EQ(r.distinct, testing::FIFTY_NODES * ENTRIES_PER_NODE);
    EXPECT_EQ(r.users_last, testing::FIFTY_NODES);
}

// The same volume mounted with the client's defaults: the test sees entries or records go.
// Losses come from timing between the machines, so it gets a few boards to show one.
TEST_F(TwoMachinesTest, DefaultMountsLoseData) {
    start(testing::GlusterMounts::Defaults);
    constexpr int BOARDS = 4;
    bool lost = false;
    for (int b = 0; b < BOARDS && !lost; ++b) {
        const testing::FiftyNodesResult r = split_run("board" + std::to_string(b));
        lost = r.torn != 0 || r.distinct < testing::FIFTY_NODES * ENTRIES_PER_NODE ||
               r.users_last < testing::FIFTY_NODES;
        RecordProperty("board" + std::to_string(b) + "_whole_entries", r.distinct);
    }
    EXPECT_TRUE(lost);
}

} // namespace
} // namespace trevanti
