// Files shown to one program under other names: it runs in a mount namespace of its own (and,
// for a user without the right to mount, a user namespace of its own too), where each file
// is bound over another path. Nothing changes for any other process.
#pragma once

#include "platform/process.h"

#include <string>
#include <vector>

namespace trevanti::platform {

class PrivateView final : public ChildSetup {
  public:
    // file is shown at shown_at, which must exist (see hold_place).
    void show(std::string file, std::string shown_at);
    bool empty() const { return views_.empty(); }
    int enter() const noexcept override;

  private:
    struct View {
        std::string file;
        std::string shown_at;
    };
    std::vector<View> views_;
    // Built before the fork: the maps of a user namespace of our own.
    std::string uid_map_, gid_map_;
};

// An empty file made at path for a view to be bound over when nothing is there, removed
// again (only if it is still the one made) when the run is over.
class PlaceHolder {
  public:
    explicit PlaceHolder(std::string path);
    ~PlaceHolder();
    PlaceHolder(const PlaceHolder&) = delete;
    PlaceHolder& operator=(const PlaceHolder&) = delete;

  private:
    std::string path_;
    unsigned long inode_ = 0;
};

// A folder of mode 0700 under TMPDIR (else /tmp) for one run, removed with all it holds.
class PrivateFolder {
  public:
    // An empty path, and the reason in error, when it cannot be made.
    PrivateFolder(const std::string& prefix, std::string& error);
    ~PrivateFolder();
    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;
    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

} // namespace trevanti::platform
