// Two machines sharing one GlusterFS volume, on this one: a network namespace for the server
// and one for each machine, joined by a bridge of their own and routed nowhere else; glusterd
// with its state, logs and pid file in a scratch directory; the volume mounted with the FUSE
// client on each machine, in a mount namespace of its own. Everything it started goes again
// when it is destroyed, by process id, also after a failed test.
#pragma once

#include "tests/support/temp_dir.h"

#include <sys/types.h>

#include <array>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace trevanti::testing {

// How the machines mount the volume.
enum class GlusterMounts {
    Recipe,  // --direct-io-mode=enable --attribute-timeout=0 --entry-timeout=0
    Defaults // the FUSE client's own settings
};

// The supported settings, as docs/multi-machine.md gives them: its `gluster volume set`
// lines and the options of its `glusterfs` mount command.
struct GlusterRecipe {
    std::vector<std::pair<std::string, std::string>> volume_options; // name, value
    std::vector<std::string> mount_options;
    // Empty lists when the guide cannot be read.
    static GlusterRecipe from_guide(const std::string& path);
};

class GlusterCluster {
  public:
    GlusterCluster();
    ~GlusterCluster();
    GlusterCluster(const GlusterCluster&) = delete;
    GlusterCluster& operator=(const GlusterCluster&) = delete;

    // Sets it all up: "" when the volume is mounted on both machines, else why it cannot be
    // (no root, no FUSE, glusterd does not start), after taking down what was started.
    std::string start(const GlusterRecipe& recipe, GlusterMounts mounts);

    // Where the volume is mounted: the same path on both machines, a different mount on each.
    const std::string& mount_path() const { return mount_; }
    // The server's own directory under the volume: what both machines get to see.
    std::string brick_path() const { return scratch_.path() + "/brick"; }

    // In a child process: it becomes a process of machine 0 or 1, in that machine's network
    // and mount namespaces. False when it cannot.
    bool enter(int machine) const;

    // The volume's count of calls of each kind (LOOKUP, WRITE, INODELK, ...) since the last
    // call of this, as glusterd's profile gives them; empty when it cannot tell.
    std::map<std::string, long long> calls_since_last();

    // The seconds the setup took.
    double start_seconds() const { return start_seconds_; }

  private:
    std::string setup(const GlusterRecipe& recipe, GlusterMounts mounts);
    std::string make_network();
    std::string mount_machines(const GlusterRecipe& recipe, GlusterMounts mounts);
    void take_down();
    void end_bricks();
    void end_adopted();
    bool run(const std::vector<std::string>& argv, std::string* output = nullptr);
    bool gluster(std::vector<std::string> args, std::string* output = nullptr);
    pid_t spawn_in(const std::string& netns, const std::vector<std::string>& binds,
                   const std::vector<std::string>& argv, const std::string& log);
    bool wait_for_mount(pid_t client);
    void end_process(pid_t pid);

    TempDir scratch_;
    std::string id_;                   // unique per run: names of namespaces and volume
    std::array<std::string, 3> netns_; // server, machine 0, machine 1
    std::vector<std::string> netns_made_;
    std::string volume_;
    std::string mount_;
    pid_t glusterd_ = -1;
    std::array<pid_t, 2> clients_{-1, -1};
    bool subreaper_ = false;
    bool volume_started_ = false;
    double start_seconds_ = 0;
};

} // namespace trevanti::testing
