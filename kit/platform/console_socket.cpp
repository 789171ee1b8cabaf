#include "kit/platform/console_socket.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace doorkit {

bool SendConsoleMessage(int fd, std::string_view message) {
  for (;;) {
    const ssize_t n = send(fd, message.data(), message.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    if (n >= 0) return true;
    if (errno != EINTR) return false;
  }
}

Receipt ReceiveConsoleMessage(int fd, std::string& message) {
  char buffer[kConsoleMessageMax];
  for (;;) {
    const ssize_t n = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT | MSG_TRUNC);
    if (n > 0 && static_cast<std::size_t>(n) <= sizeof buffer) {
      message.assign(buffer, static_cast<std::size_t>(n));
      return Receipt::Message;
    }
    if (n > 0) return Receipt::Closed;  // longer than any message: not a console or a door
    // A peer that closed with messages of ours unread reports that first;
    // what it sent before it closed is still there to read.
    if (n < 0 && (errno == EINTR || errno == ECONNRESET)) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return Receipt::Nothing;
    return Receipt::Closed;
  }
}

long PeerUser(int fd) {
  ucred peer{};
  socklen_t size = sizeof peer;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0) return -1;
  return static_cast<long>(peer.uid);
}

int ConnectConsoleSocket(const std::string& path) {
  sockaddr_un address{};
  if (path.size() >= sizeof address.sun_path) {
    errno = ENAMETOOLONG;
    return -1;
  }
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  // A Unix-domain connect completes at once or not at all; without waiting,
  // a door whose queue of new connections is full gives EAGAIN, not a hang.
  const int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return -1;
  if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    const int failure = errno;
    close(fd);
    errno = failure;
    return -1;
  }
  return fd;
}

}  // namespace doorkit
