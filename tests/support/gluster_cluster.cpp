/*
 * Brings up a throwaway GlusterFS server and two client machines as processes in namespaces of
 * their own, and ends them again. Setup checks the host, builds the network, starts glusterd,
 * creates and starts the volume, then mounts it once per machine. Its steps hand back an empty
 * string or the reason for failing, and a failure leads straight to the teardown. The stored pids
 * serve two purposes: they name the processes to end, and through /proc they lead to the
 * namespaces that later commands and test children join.
 */
#include "tests/support/gluster_cluster.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <random>
#include <sched.h>
#include <sstream>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace trevanti::testing {

namespace {

// This address exists only inside the server's own network namespace, so clusters running side by
// side can all use it.
constexpr const char* SERVER_ADDRESS = "10.77.0.1";
// How long glusterd, a brick or a mount may take to come up, and a daemon to end.
constexpr auto READY_LIMIT = std::chrono::seconds(30);
constexpr auto END_LIMIT = std::chrono::seconds(10);
constexpr auto POLL = std::chrono::milliseconds(20);

// The last five digits of the pid and 16 random bits: pid 1234567 with 0x00af gives "tr3456700af".
// That is at most 11 characters, well inside the buffer.
std::string run_id() {
    std::random_device random;
    char text[32];
    std::snprintf(text, sizeof text, "tr%d%04x", static_cast<int>(::getpid()) % 100000,
                  static_cast<unsigned>(random() & 0xFFFF));
    return text;
}

bool exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// A file that cannot be opened reads as an empty string, just like an empty one, so callers need
// no separate error path.
std::string read_file(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The parent of a process, from /proc; -1 when it is gone.
pid_t parent_of(pid_t pid) {
    const std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
    // The command name stands in parentheses and may itself hold spaces or ')', so parsing starts
    // after the last one. In "42 (a) b) S 7" the text from close + 2 is "S 7", which gives state S
    // and parent 7.
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream rest(stat.substr(close + 2));
    char state = 0;
    pid_t parent = -1;
    rest >> state >> parent;
    return parent;
}

// Joins the namespace of kind (net, mnt) that a process or a named network namespace has.
bool join(const std::string& path, int kind) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    // setns fails when the file is not a namespace of this kind. Membership does not depend on the
    // descriptor, which can be closed right away.
    const bool joined = ::setns(fd, kind) == 0;
    ::close(fd);
    return joined;
}

// For a forked child only: it either becomes the program or exits with 127, and never returns into
// the test program. The copies dup2 makes lack the close-on-exec flag, so 0, 1 and 2 survive the
// exec while the descriptors opened here close.
[[noreturn]] void exec_with_log(const std::vector<std::string>& argv, const std::string& log) {
    const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    const int none = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (none >= 0) ::dup2(none, 0);
    if (out >= 0) {
        ::dup2(out, 1);
        ::dup2(out, 2);
    }
    // These pointers lead into the strings of argv, which must stay unchanged until the exec;
    // execvp needs the null pointer at the end.
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    ::_exit(127);
}

// Waits for a child; true when it exited with 0.
bool exited_0(pid_t pid) {
    int status = 0;
    // A signal can interrupt the wait before the child has ended, so EINTR means wait again.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Polls, because a blocking waitpid has no time limit. Returns pid when the child has ended and
// been reaped, 0 when it still runs at the limit, and -1 when waitpid fails. The child is looked
// at before the clock, so even a limit of zero checks once.
pid_t wait_exit(pid_t pid, std::chrono::milliseconds limit, int* status) {
    const auto until = std::chrono::steady_clock::now() + limit;
    for (;;) {
        const pid_t got = ::waitpid(pid, status, WNOHANG);
        if (got != 0 || std::chrono::steady_clock::now() >= until) return got;
        std::this_thread::sleep_for(POLL);
    }
}

} // namespace

// Only picks names here; processes and namespaces wait for start(). The scratch directory exists
// already, since scratch_ is declared, and so constructed, before id_.
GlusterCluster::GlusterCluster() : id_(run_id()) {
    netns_ = {id_ + "s", id_ + "m0", id_ + "m1"};
    volume_ = id_;
    mount_ = scratch_.path() + "/volume";
}

// Runs before the members are destroyed, so the daemons are ended before scratch_ removes the
// directory they write to.
GlusterCluster::~GlusterCluster() {
    take_down();
}

GlusterRecipe GlusterRecipe::from_guide(const std::string& path) {
    GlusterRecipe recipe;
    std::istringstream lines(read_file(path));
    const std::string set = "gluster volume set trevanti ";
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string word; words >> word;) w.push_back(word);
        // A line counts only if it begins with the prefix at its first column and has exactly six
        // words: gluster, volume, set, trevanti, then the name as w[4] and the value as w[5]. One
        // with a trailing remark is passed over.
        if (line.rfind(set, 0) == 0 && w.size() == 6)
            recipe.volume_options.emplace_back(w[4], w[5]);
        // Keeps the long options of the mount command. The --volfile- ones are dropped because
        // mount_machines() gives its own server and volume, so "glusterfs --volfile-server=a
        // --entry-timeout=0 /mnt" yields just --entry-timeout=0.
        if (!w.empty() && w[0] == "glusterfs")
            for (const std::string& word : w)
                if (word.rfind("--", 0) == 0 && word.rfind("--volfile-", 0) != 0)
                    recipe.mount_options.push_back(word);
    }
    return recipe;
}

std::string GlusterCluster::start(const GlusterRecipe& recipe, GlusterMounts mounts) {
    const auto began = std::chrono::steady_clock::now();
    std::string why = setup(recipe, mounts);
    if (!why.empty()) {
        take_down();
        return why;
    }
    // Set only on success; after a failed start the earlier value stays.
    start_seconds_ =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    return {};
}

std::string GlusterCluster::setup(const GlusterRecipe& recipe, GlusterMounts mounts) {
    if (recipe.volume_options.empty() || recipe.mount_options.empty())
        return "no recipe in docs/multi-machine.md";
    if (::geteuid() != 0) return "needs root (network and mount namespaces, FUSE mounts)";
    if (::access("/dev/fuse", R_OK | W_OK) != 0) return "no usable /dev/fuse";
    for (const char* program : {"/usr/sbin/glusterd", "/usr/sbin/glusterfs", "/usr/sbin/gluster"})
        if (::access(program, X_OK) != 0)
            return std::string(program) + " missing (glusterfs-server, glusterfs-client)";
    // A probe: when ip is not found, the child exits with 127 and run() gives false.
    if (!run({"ip", "-V"})) return "ip (iproute2) missing";
    // Both directories must exist because spawn_in() binds scratch directories over them, and a
    // bind mount needs an existing target.
    for (const char* dir : {"/var/lib/glusterd", "/var/log/glusterfs"})
        if (!exists(dir)) return std::string(dir) + " missing (glusterfs-server)";

    // Daemons that glusterd starts and leaves become ours, so they can be ended by pid.
    subreaper_ = ::prctl(PR_SET_CHILD_SUBREAPER, 1) == 0;
    if (!subreaper_) return "cannot adopt the daemons glusterd starts";

    // Has to come before any daemon: it makes the named namespaces that spawn_in() joins and the
    // scratch directories that it binds.
    if (std::string why = make_network(); !why.empty()) return why;
    const std::string& server = netns_[0];
    const std::string& t = scratch_.path();
    // The order of the binds matters: a fresh tmpfs covers /run, then /run/gluster is made inside
    // it, and only then can the scratch directory be bound there. With -N glusterd stays in the
    // foreground, so the forked pid remains the daemon's own.
    glusterd_ =
        spawn_in(server,
                 {"tmpfs:/run", "dir:/run/gluster", t + "/run:/run/gluster",
                  t + "/lib:/var/lib/glusterd", t + "/log:/var/log/glusterfs"},
                 {"glusterd", "-N", "-p", t + "/glusterd.pid", "-l", t + "/log/glusterd.log"},
                 t + "/glusterd.out");
    if (glusterd_ < 0) return "cannot start glusterd";
    const auto until = std::chrono::steady_clock::now() + READY_LIMIT;
    // An answered "volume list" is the sign that glusterd is ready. Between tries waitpid checks
    // whether it has ended; if so it is reaped there, and its pid is forgotten at once because the
    // system may give the number to another process.
    while (!gluster({"volume", "list"})) {
        int status = 0;
        if (::waitpid(glusterd_, &status, WNOHANG) == glusterd_) {
            glusterd_ = -1;
            return "glusterd ended at start (see its log)";
        }
        if (std::chrono::steady_clock::now() >= until) return "glusterd does not answer";
        std::this_thread::sleep_for(POLL);
    }
    if (!gluster({"volume", "create", volume_, std::string(SERVER_ADDRESS) + ":" + t + "/brick",
                  "force"}))
        return "cannot create the volume";
    // Set before the volume starts, so the bricks and clients begin with the guide's options.
    for (const auto& [option, value] : recipe.volume_options)
        if (!gluster({"volume", "set", volume_, option, value})) return "cannot set " + option;
    if (!gluster({"volume", "start", volume_})) return "cannot start the volume";
    volume_started_ = true;

    return mount_machines(recipe, mounts);
}

// The server's bridge, and each machine joined to it.
std::string GlusterCluster::make_network() {
    for (const char* sub : {"/lib", "/log", "/run", "/brick", "/volume"})
        ::mkdir((scratch_.path() + sub).c_str(), 0755);

    for (const std::string& ns : netns_) {
        if (!run({"ip", "netns", "add", ns})) return "cannot make network namespace " + ns;
        // Noted one at a time, so that after a failure halfway the teardown deletes just those
        // that were made.
        netns_made_.push_back(ns);
    }
    const std::string& server = netns_[0];
    // The address sits on the bridge itself, so the server is reached the same way from either
    // machine's port.
    if (!run({"ip", "-n", server, "link", "set", "lo", "up"}) ||
        !run({"ip", "-n", server, "link", "add", "br0", "type", "bridge"}) ||
        !run({"ip", "-n", server, "addr", "add", std::string(SERVER_ADDRESS) + "/24", "dev",
              "br0"}) ||
        !run({"ip", "-n", server, "link", "set", "br0", "up"}))
        return "cannot set up the server's bridge";
    for (int m = 0; m < 2; ++m) {
        const std::string& ns = netns_[1 + m];
        const std::string port = "port" + std::to_string(m);
        const std::string address = "10.77.0." + std::to_string(2 + m) + "/24";
        // Makes a veth pair in one step: one end stays with the server as port0 or port1, the
        // other appears as eth0 inside the machine's namespace.
        if (!run({"ip", "-n", server, "link", "add", port, "type", "veth", "peer", "name", "eth0",
                  "netns", ns}) ||
            !run({"ip", "-n", server, "link", "set", port, "master", "br0", "up"}) ||
            !run({"ip", "-n", ns, "addr", "add", address, "dev", "eth0"}) ||
            !run({"ip", "-n", ns, "link", "set", "eth0", "up"}) ||
            !run({"ip", "-n", ns, "link", "set", "lo", "up"}))
            return "cannot join machine " + std::to_string(m) + " to the bridge";
    }

    return {};
}

// The volume mounted on each machine, in a mount namespace of its own.
std::string GlusterCluster::mount_machines(const GlusterRecipe& recipe, GlusterMounts mounts) {
    const std::string& t = scratch_.path();
    for (int m = 0; m < 2; ++m) {
        // As with glusterd, -N keeps the client in the foreground, so the pid stored below is the
        // process whose namespaces hold the mount.
        std::vector<std::string> argv = {"glusterfs", "-N",
                                         std::string("--volfile-server=") + SERVER_ADDRESS,
                                         "--volfile-id=" + volume_};
        // Defaults leaves out only the mount options; the recipe's volume options are in force in
        // both modes.
        if (mounts == GlusterMounts::Recipe)
            argv.insert(argv.end(), recipe.mount_options.begin(), recipe.mount_options.end());
        argv.insert(argv.end(), {"-l", t + "/log/machine" + std::to_string(m) + ".log", mount_});
        // Stored before the wait, so the teardown also reaches a client that runs but never gets
        // its mount.
        clients_[m] = spawn_in(netns_[1 + m], {t + "/log:/var/log/glusterfs"}, argv,
                               t + "/machine" + std::to_string(m) + ".out");
        if (clients_[m] < 0) return "cannot start the FUSE client";
        if (!wait_for_mount(clients_[m]))
            return "machine " + std::to_string(m) + " cannot mount the volume (FUSE refused?)";
    }
    return {};
}

// The caller gets the child's pid, or -1 when fork fails. Trouble inside the child cannot be
// returned; it shows as an early exit with 126 for the namespaces, 125 for a bind or 127 for the
// exec, which callers find with waitpid.
pid_t GlusterCluster::spawn_in(const std::string& netns, const std::vector<std::string>& binds,
                               const std::vector<std::string>& argv, const std::string& log) {
    const pid_t pid = ::fork();
    if (pid != 0) return pid;
    // The child: its machine's network, a mount namespace of its own that changes nothing
    // outside it, and the daemon's directories moved into the scratch directory.
    if (!join("/run/netns/" + netns, CLONE_NEWNET) || ::unshare(CLONE_NEWNS) != 0 ||
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        ::_exit(126);
    // Each entry is "from:to", split at the first colon, so the source must not contain one.
    // "tmpfs" mounts an empty file system, "dir" makes a directory, and anything else is bound
    // onto the target. This has to follow the join above, since a tmpfs over /run hides
    // /run/netns.
    for (const std::string& bind : binds) {
        const std::size_t colon = bind.find(':');
        const std::string from = bind.substr(0, colon), to = bind.substr(colon + 1);
        const bool ok = from == "tmpfs" ? ::mount("tmpfs", to.c_str(), "tmpfs", 0, "mode=0755") == 0
                        : from == "dir"
                            ? ::mkdir(to.c_str(), 0755) == 0 || errno == EEXIST
                            : ::mount(from.c_str(), to.c_str(), nullptr, MS_BIND, nullptr) == 0;
        if (!ok) ::_exit(125);
    }
    exec_with_log(argv, log);
}

bool GlusterCluster::run(const std::vector<std::string>& argv, std::string* output) {
    // The output goes to a file, not a pipe, so a talkative command cannot block while its parent
    // only waits. The old file is removed first because exec_with_log() appends. The calls share
    // one file name and so must not overlap.
    const std::string out = scratch_.path() + "/command.out";
    ::unlink(out.c_str());
    const pid_t pid = ::fork();
    if (pid < 0) return false;
    if (pid == 0) exec_with_log(argv, out);
    const bool ok = exited_0(pid);
    // Filled in on failure too, so the caller can see what the command said.
    if (output) *output = read_file(out);
    return ok;
}

bool GlusterCluster::gluster(std::vector<std::string> args, std::string* output) {
    if (glusterd_ < 0) return false;
    const std::string out = scratch_.path() + "/gluster.out";
    ::unlink(out.c_str());
    const pid_t pid = ::fork();
    if (pid < 0) return false;
    if (pid == 0) {
        // glusterd's own namespaces: its socket and its scratch directories are there.
        const std::string ns = "/proc/" + std::to_string(glusterd_) + "/ns/";
        // Joined in the child, so the test program itself stays where it is.
        if (!join(ns + "net", CLONE_NEWNET) || !join(ns + "mnt", CLONE_NEWNS)) ::_exit(126);
        // Script mode keeps gluster from asking for confirmation; standard input is /dev/null, so
        // nobody could answer.
        args.insert(args.begin(), {"gluster", "--mode=script"});
        exec_with_log(args, out);
    }
    const bool ok = exited_0(pid);
    if (output) *output = read_file(out);
    return ok;
}

bool GlusterCluster::wait_for_mount(pid_t client) {
    // The client's own mount table, since its mount cannot be seen from the caller's namespace.
    const std::string mounts = "/proc/" + std::to_string(client) + "/mounts";
    // A line reads device, mount point, type. The spaces make the path match as a whole field, not
    // as the end of a longer one.
    const std::string line = " " + mount_ + " fuse.glusterfs ";
    const auto until = std::chrono::steady_clock::now() + READY_LIMIT;
    while (std::chrono::steady_clock::now() < until) {
        int status = 0;
        // A client that has ended will not mount any more, so there is no point in waiting for the
        // limit.
        if (::waitpid(client, &status, WNOHANG) == client) return false;
        if (read_file(mounts).find(line) != std::string::npos) return true;
        std::this_thread::sleep_for(POLL);
    }
    return false;
}

bool GlusterCluster::enter(int machine) const {
    // Joining changes the calling process for good, and false may come after the network was
    // already joined, so a child that gets false should end. The child should also call this
    // before starting threads, as setns refuses a mount namespace to a process that shares its
    // file system state.
    if (machine < 0 || machine > 1 || clients_[machine] <= 0) return false;
    const std::string ns = "/proc/" + std::to_string(clients_[machine]) + "/ns/";
    return join(ns + "net", CLONE_NEWNET) && join(ns + "mnt", CLONE_NEWNS);
}

std::map<std::string, long long> GlusterCluster::calls_since_last() {
    std::map<std::string, long long> calls;
    std::string text;
    if (!volume_started_) return calls;
    // "incremental" reports what happened since the previous such query, so reading also starts
    // the next interval. The query fails while profiling is off; it is then started, one query
    // sets the starting point, and the caller gets an empty map.
    if (!gluster({"volume", "profile", volume_, "info", "incremental"}, &text)) {
        // The first call: counting starts now.
        gluster({"volume", "profile", volume_, "start"});
        gluster({"volume", "profile", volume_, "info", "incremental"});
        return calls;
    }
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        // "      1.23     45.67 us      1.00 us    100.00 us           1234      LOOKUP"
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string word; words >> word;) w.push_back(word);
        // Only rows ending in a word of capitals with a plain number before it are counts;
        // headings and totals fall through. The sample row splits into nine words, so w[8] is
        // LOOKUP and w[7] is 1234.
        if (w.size() < 2 ||
            w.back().find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ") != std::string::npos)
            continue;
        const std::string& count = w[w.size() - 2];
        if (count.find_first_not_of("0123456789") != std::string::npos) continue;
        // Adds up, so a kind listed in more than one block is not overwritten.
        calls[w.back()] += std::atoll(count.c_str());
    }
    return calls;
}

void GlusterCluster::end_process(pid_t pid) {
    // Must stop here: kill() takes 0 as the caller's whole process group and -1 as every process
    // it may signal.
    if (pid <= 0) return;
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) == pid) return;
    ::kill(pid, SIGTERM);
    // SIGTERM gives the process up to END_LIMIT to finish by itself. SIGKILL cannot be caught or
    // ignored, so the last wait needs no limit.
    if (wait_exit(pid, END_LIMIT, &status) == pid) return;
    ::kill(pid, SIGKILL);
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

// The bricks glusterd started (adopted by us when they left it), by their pid files.
void GlusterCluster::end_bricks() {
    // Glusterd sees this as /run/gluster/vols, through the bind made at its start.
    const std::string vols = scratch_.path() + "/run/vols";
    if (DIR* d = ::opendir(vols.c_str())) {
        while (const dirent* volume = ::readdir(d)) {
            if (volume->d_name[0] == '.') continue;
            const std::string dir = vols + "/" + volume->d_name;
            DIR* v = ::opendir(dir.c_str());
            if (!v) continue;
            while (const dirent* file = ::readdir(v)) {
                const std::string name = file->d_name;
                if (name.size() < 5 || name.substr(name.size() - 4) != ".pid") continue;
                std::string pid_file = dir;
                pid_file.append("/").append(name);
                const pid_t brick = std::atoi(read_file(pid_file).c_str());
                // A pid file may be stale and its number taken by a stranger, so only a child of
                // this process is ended. An empty or unreadable file gives 0 and is skipped.
                if (brick > 0 && parent_of(brick) == ::getpid()) end_process(brick);
            }
            ::closedir(v);
        }
        ::closedir(d);
    }
}

// Anything else glusterd started and left to us.
void GlusterCluster::end_adopted() {
    if (subreaper_) {
        if (DIR* proc = ::opendir("/proc")) {
            // Collected before any is ended, so /proc is not changing under the scan through our
            // own doing. Every remaining child counts, whoever forked it, so a test must have
            // waited for its own children by now. Names such as "self" turn into 0 and drop out.
            std::vector<pid_t> left;
            while (const dirent* e = ::readdir(proc)) {
                const pid_t pid = std::atoi(e->d_name);
                if (pid > 0 && parent_of(pid) == ::getpid()) left.push_back(pid);
            }
            ::closedir(proc);
            for (pid_t pid : left) end_process(pid);
        }
        ::prctl(PR_SET_CHILD_SUBREAPER, 0);
        subreaper_ = false;
    }
}

void GlusterCluster::take_down() {
    // The mounts first, from inside each machine, so the clients end on their own.
    for (pid_t& client : clients_) {
        if (client <= 0) continue;
        // A helper does the unmounting because joining the machine's mount namespace would move
        // the test program there for good. MNT_DETACH takes the mount away even while files on it
        // are open.
        const pid_t helper = ::fork();
        if (helper == 0) {
            const std::string ns = "/proc/" + std::to_string(client) + "/ns/mnt";
            if (join(ns, CLONE_NEWNS)) ::umount2(mount_.c_str(), MNT_DETACH);
            ::_exit(0);
        }
        if (helper > 0) exited_0(helper);
        end_process(client);
        client = -1;
    }
    end_bricks();
    end_process(glusterd_);
    glusterd_ = -1;
    volume_started_ = false;
    // Comes after glusterd's end, because its remaining children pass to this process only then.
    end_adopted();
    // Last, when the processes that lived in them have been ended. Clearing the list lets a second
    // teardown, as by the destructor after a failed start, find nothing to delete.
    for (const std::string& ns : netns_made_) run({"ip", "netns", "del", ns});
    netns_made_.clear();
}

} // namespace trevanti::testing
