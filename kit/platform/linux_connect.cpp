#include "kit/platform/linux_connect.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace doorkit {

namespace {

using Clock = std::chrono::steady_clock;

// Waits for a non-blocking connect to finish; its errno, 0 once connected.
int AwaitConnect(int fd, Clock::time_point end) {
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
    if (left <= 0) return ETIMEDOUT;
    pollfd p{fd, POLLOUT, 0};
    int n = poll(&p, 1, static_cast<int>(left));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) continue;
    int failure = 0;
    socklen_t size = sizeof failure;
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &failure, &size) != 0) return errno;
    return failure;
  }
}

// One address tried; the socket, or -1 with errno's value in failure.
int TryAddress(const addrinfo& a, Clock::time_point end, int& failure) {
  int fd = socket(a.ai_family, a.ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a.ai_protocol);
  if (fd < 0) {
    failure = errno;
    return -1;
  }
  failure = connect(fd, a.ai_addr, a.ai_addrlen) == 0 ? 0 : errno;
  if (failure == EINPROGRESS) failure = AwaitConnect(fd, end);
  if (failure != 0) {
    close(fd);
    return -1;
  }
  // Each key's echo goes out at once, as on a modem line.
  int on = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

}  // namespace

int ConnectToBbs(const std::string& host, int port, int timeoutMs, std::string& name, std::string& error) {
  std::string address = host;
  if (address.size() >= 2 && address.front() == '[' && address.back() == ']')
    address = address.substr(1, address.size() - 2);
  const bool ipv6 = address.find(':') != std::string::npos;
  name = (ipv6 ? "[" + address + "]" : address) + ":" + std::to_string(port);

  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(port);
  if (int r = getaddrinfo(address.c_str(), service.c_str(), &hints, &found); r != 0) {
    error = name + ": " + (r == EAI_SYSTEM ? std::strerror(errno) : gai_strerror(r));
    return -1;
  }
  // One wait for all of the host's addresses together.
  const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
  int failure = ECONNREFUSED;
  int fd = -1;
  for (addrinfo* a = found; a != nullptr && fd < 0; a = a->ai_next) fd = TryAddress(*a, end, failure);
  freeaddrinfo(found);
  if (fd < 0) error = name + ": " + std::strerror(failure);
  return fd;
}

}  // namespace doorkit
