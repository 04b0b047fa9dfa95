// The loopback port an emulator's serial line connects to: only the connection of a socket
// that the emulator's own process holds is taken, so no other local user can see a caller's
// keys or a door's output.
#pragma once

#include <memory>
#include <string>

#include <sys/types.h>

namespace trevanti::platform {

class EmulatorLink {
  public:
    // Listens on a free port of 127.0.0.1. Without success, nothing and the reason in error.
    static std::unique_ptr<EmulatorLink> listen(std::string& error);
    ~EmulatorLink();
    EmulatorLink(const EmulatorLink&) = delete;
    EmulatorLink& operator=(const EmulatorLink&) = delete;

    int port() const { return port_; }
    // Readable while a connection waits; -1 once the emulator's connection was taken.
    int listen_fd() const { return listen_fd_; }
    // Takes the waiting connections: one whose other end is a socket that process `owner`
    // holds is returned (and the listener closed), any other is closed at once. -1 while
    // the owner's has not come.
    int accept_from(pid_t owner);
    // How many strangers' connections were closed.
    int refused() const { return refused_; }

  private:
    EmulatorLink() = default;
    int listen_fd_ = -1;
    int port_ = 0;
    int refused_ = 0;
};

// The inode of the socket bound to 127.0.0.1:local_port and connected to 127.0.0.1:peer_port,
// from the system's table of TCP sockets; 0 when there is none.
unsigned long loopback_socket_inode(int local_port, int peer_port);
// Whether process pid holds the socket of that inode among its descriptors.
bool process_holds_socket(pid_t pid, unsigned long inode);

} // namespace trevanti::platform
