#include "kit/platform/linux_connect.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

extern char** environ;

namespace doorkit {

namespace {

using Clock = std::chrono::steady_clock;

// Waits for a non-blocking connect to finish; its errno, 0 once connected.
int AwaitConnect(int fd, Clock::time_point end) {
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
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

// One address of the BBS's host, with the port.
struct Address {
  sockaddr_storage socket{};
  socklen_t size = 0;
};

// A numeric IPv4 or IPv6 address with the port; none for anything else.
std::optional<Address> Numeric(const std::string& text, int port) {
  Address a;
  auto* v4 = reinterpret_cast<sockaddr_in*>(&a.socket);
  auto* v6 = reinterpret_cast<sockaddr_in6*>(&a.socket);
  if (inet_pton(AF_INET, text.c_str(), &v4->sin_addr) == 1) {
    v4->sin_family = AF_INET;
    v4->sin_port = htons(static_cast<std::uint16_t>(port));
    a.size = sizeof *v4;
  } else if (inet_pton(AF_INET6, text.c_str(), &v6->sin6_addr) == 1) {
    v6->sin6_family = AF_INET6;
    v6->sin6_port = htons(static_cast<std::uint16_t>(port));
    a.size = sizeof *v6;
  } else {
    return std::nullopt;
  }
  return a;
}

// The addresses of a host name, looked up by getent(1): the machine's own
// name service (hosts file, DNS, whatever nsswitch.conf names) answers, so
// the statically linked door never loads a name-service module of another
// C library than its own. Empty with the reason in error when there is none.
std::vector<Address> LookUp(const std::string& host, int port, Clock::time_point end,
                            std::string& error) {
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) {
    error = std::strerror(errno);
    return {};
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  // The door's own signal mask and ignored signals are not the lookup's.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  const char* argv[] = {"getent", "ahosts", "--", host.c_str(), nullptr};
  pid_t child = -1;
  const int spawned = posix_spawnp(&child, "getent", &actions, &attributes,
                                   const_cast<char* const*>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  close(out[1]);
  if (spawned != 0) {
    close(out[0]);
    error = std::string("cannot run getent to look up the name: ") + std::strerror(spawned);
    return {};
  }

  std::string answer;
  bool late = false;
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
    pollfd p{out[0], POLLIN, 0};
    const int n = left > 0 ? poll(&p, 1, static_cast<int>(left)) : 0;
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) late = true;
    if (n <= 0) break;
    char buffer[4096];
    const ssize_t got = read(out[0], buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0 || answer.size() > 1 << 20) break;
    answer.append(buffer, static_cast<std::size_t>(got));
  }
  close(out[0]);
  if (late) kill(child, SIGKILL);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (late) {
    error = std::strerror(ETIMEDOUT);
    return {};
  }

  // "address STREAM name" a line, one line a socket type; each address once.
  std::vector<Address> found;
  constexpr std::string_view kBlank = " \t\r\v\f";
  std::string_view rest = answer;
  while (!rest.empty()) {
    const std::size_t end = std::min(rest.find('\n'), rest.size());
    std::string_view line = rest.substr(0, end);
    rest.remove_prefix(std::min(end + 1, rest.size()));
    std::string_view words[2];
    for (std::string_view& word : words) {
      const std::size_t from = std::min(line.find_first_not_of(kBlank), line.size());
      line.remove_prefix(from);
      word = line.substr(0, std::min(line.find_first_of(kBlank), line.size()));
      line.remove_prefix(word.size());
    }
    if (words[1] != "STREAM") continue;
    if (auto a = Numeric(std::string(words[0]), port)) found.push_back(*a);
  }
  if (found.empty()) {
    // getent's 2: the name is not known.
    error = WIFEXITED(status) && WEXITSTATUS(status) != 2 && WEXITSTATUS(status) != 0
                ? "getent could not look up the name"
                : "Name or service not known";
  }
  return found;
}

// One address tried; the socket, or -1 with errno's value in failure.
int TryAddress(const Address& a, Clock::time_point end, int& failure) {
  int fd = socket(a.socket.ss_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) {
    failure = errno;
    return -1;
  }
  failure = connect(fd, reinterpret_cast<const sockaddr*>(&a.socket), a.size) == 0 ? 0 : errno;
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

int ConnectToBbs(const std::string& host, int port, int timeoutMs, std::string& name,
                 std::string& error) {
  std::string address = host;
  if (address.size() >= 2 && address.front() == '[' && address.back() == ']')
    address = address.substr(1, address.size() - 2);
  const bool ipv6 = address.find(':') != std::string::npos;
  name = (ipv6 ? "[" + address + "]" : address) + ":" + std::to_string(port);

  // One wait for the look-up and all of the host's addresses together.
  const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
  std::vector<Address> addresses;
  if (auto numeric = Numeric(address, port)) {
    addresses.push_back(*numeric);
  } else {
    std::string reason;
    addresses = LookUp(address, port, end, reason);
    if (addresses.empty()) {
      error = name + ": " + reason;
      return -1;
    }
  }
  int failure = ECONNREFUSED;
  int fd = -1;
  for (const Address& a : addresses) {
    fd = TryAddress(a, end, failure);
    if (fd >= 0) break;
  }
  if (fd < 0) error = name + ": " + std::strerror(failure);
  return fd;
}

}  // namespace doorkit
