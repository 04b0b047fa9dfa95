/*
 * Ties one loopback TCP connection to one process through what the kernel reports under /proc. A
 * listener is opened on a port of the kernel's choosing, and each waiting connection is judged in
 * two steps: the client end's inode is looked up in the TCP table by its pair of ports, then
 * sought among the owner's open descriptors. The first match is handed over and ends the
 * listening, so a link yields one connection at most.
 */
#include "platform/emulator_link.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace trevanti::platform {

namespace {

constexpr int BACKLOG = 8;

int port_of(const sockaddr_in& address) {
    return ntohs(address.sin_port);
}

// "0100007F:1F90" (address and port in hexadecimal, the address in the kernel's byte order).
bool is_loopback_endpoint(const std::string& field, int port) {
    const auto colon = field.find(':');
    if (colon == std::string::npos) return false;
    const unsigned long address = std::strtoul(field.substr(0, colon).c_str(), nullptr, 16);
    const unsigned long field_port = std::strtoul(field.substr(colon + 1).c_str(), nullptr, 16);
    in_addr loopback{};
    loopback.s_addr = htonl(INADDR_LOOPBACK);
    return address == loopback.s_addr && static_cast<int>(field_port) == port;
}

} // namespace

std::unique_ptr<EmulatorLink> EmulatorLink::listen(std::string& error) {
    // Non-blocking, so that accept_from gets -1 from accept4 when the queue is empty instead of
    // hanging there.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        error = std::string("socket: ") + std::strerror(errno);
        return nullptr;
    }
    // The port stays 0, which lets bind pick a free one; getsockname then writes the chosen port
    // back into address.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd, BACKLOG) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        // The text is built before close, which may overwrite errno.
        error = std::string("listen on 127.0.0.1: ") + std::strerror(errno);
        ::close(fd);
        return nullptr;
    }
    std::unique_ptr<EmulatorLink> link(new EmulatorLink);
    link->listen_fd_ = fd;
    link->port_ = port_of(address);
    return link;
}

EmulatorLink::~EmulatorLink() {
    if (listen_fd_ >= 0) ::close(listen_fd_);
}

// The caller owns the returned descriptor. Strangers are closed and counted in the same pass, so
// one call drains the queue up to the owner's connection.
int EmulatorLink::accept_from(pid_t owner) {
    while (listen_fd_ >= 0) {
        sockaddr_in peer{};
        socklen_t length = sizeof peer;
        const int fd =
            ::accept4(listen_fd_, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_CLOEXEC);
        if (fd < 0) return -1; // nothing (more) waiting
        // The peer's port comes first because the client's end is wanted; the accepted end has the
        // two ports the other way round in the table.
        const unsigned long inode = loopback_socket_inode(port_of(peer), port_);
        if (peer.sin_addr.s_addr == htonl(INADDR_LOOPBACK) && inode != 0 &&
            process_holds_socket(owner, inode)) {
            ::close(listen_fd_);
            // Later calls then return -1, and the destructor does not close a number that may have
            // been reused.
            listen_fd_ = -1;
            return fd;
        }
        ::close(fd);
        ++refused_;
    }
    return -1;
}

unsigned long loopback_socket_inode(int local_port, int peer_port) {
    std::ifstream table("/proc/net/tcp");
    std::string line;
    std::getline(table, line); // the heading
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout;
        unsigned long inode = 0;
        if (!(fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >>
              timeout >> inode))
            continue;
        // Both ends must match, as the local port alone could belong to another connection.
        if (is_loopback_endpoint(local, local_port) && is_loopback_endpoint(remote, peer_port))
            return inode;
    }
    return 0;
}

bool process_holds_socket(pid_t pid, unsigned long inode) {
    const std::string dir = "/proc/" + std::to_string(pid) + "/fd";
    DIR* listing = ::opendir(dir.c_str());
    // A process that is gone or may not be inspected counts as not holding the socket.
    if (listing == nullptr) return false;
    const std::string wanted = "socket:[" + std::to_string(inode) + "]";
    bool found = false;
    while (const dirent* entry = ::readdir(listing)) {
        if (entry->d_name[0] == '.') continue;
        char target[64];
        const std::string link = dir + "/" + entry->d_name;
        // readlink adds no terminating zero, so the comparison goes by the returned length.
        const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
        if (n > 0 && std::string_view(target, static_cast<std::size_t>(n)) == wanted) {
            found = true;
            break;
        }
    }
    ::closedir(listing);
    return found;
}

} // namespace trevanti::platform
