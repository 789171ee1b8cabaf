// What start-up asks of the platform for the BBS packages of today: what an
// inherited handle is, and a connection to the port a BBS listens on.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "kit/platform/linux_connect.h"
#include "kit/platform/linux_serial.h"

namespace doorkit {
namespace {

TEST(ProbeHandle, OnlyALiveInheritableSocketOrTerminalCarriesACaller) {
  int sv[2], cloexec[2], p[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, cloexec), 0);
  ASSERT_EQ(pipe(p), 0);
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  const int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
  ASSERT_GE(slave, 0);
  const int closed = dup(p[0]);
  close(closed);

  LinuxConnections connections;
  struct {
    const char* name;
    int fd;
    HandleKind kind;
  } const cases[] = {
      {"socket", sv[0], HandleKind::Socket},
      {"terminal", slave, HandleKind::Terminal},
      {"pipe", p[0], HandleKind::Other},
      {"the door's own socket (close-on-exec)", cloexec[0], HandleKind::Closed},
      {"closed", closed, HandleKind::Closed},
      {"no handle", -1, HandleKind::Closed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(connections.Probe(c.fd), c.kind);
  }
  for (int fd : {sv[0], sv[1], cloexec[0], cloexec[1], p[0], p[1], master, slave}) close(fd);
}

// A loopback port the test listens on; closed, it refuses.
int Listen(int& port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof a;
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), size) != 0 || listen(fd, 1) != 0) return -1;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size);
  port = ntohs(a.sin_port);
  return fd;
}

TEST(ConnectToBbs, ReachesAListeningPortAndSaysWhyNot) {
  int port = 0;
  const int listener = Listen(port);
  ASSERT_GE(listener, 0);
  std::string name, error;
  for (const char* host : {"127.0.0.1", "localhost"}) {
    SCOPED_TRACE(host);
    const int fd = ConnectToBbs(host, port, 5000, name, error);
    ASSERT_GE(fd, 0) << error;
    EXPECT_EQ(name, std::string(host) + ":" + std::to_string(port));
    EXPECT_NE(fcntl(fd, F_GETFD) & FD_CLOEXEC,
              0);  // no program the door starts inherits the caller
    EXPECT_EQ(fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
    const int accepted = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    ASSERT_GE(accepted, 0);
    ASSERT_EQ(write(fd, "hi", 2), 2);
    char got[2] = {};
    ASSERT_EQ(read(accepted, got, 2), 2);
    EXPECT_EQ(std::string(got, 2), "hi");
    close(accepted);
    close(fd);
  }
  close(listener);

  EXPECT_EQ(ConnectToBbs("127.0.0.1", port, 5000, name, error), -1);
  EXPECT_EQ(error, "127.0.0.1:" + std::to_string(port) + ": Connection refused");
  // An IPv6 address is named in brackets, however it was given.
  EXPECT_EQ(ConnectToBbs("[::1]", port, 5000, name, error), -1);
  EXPECT_EQ(name, "[::1]:" + std::to_string(port));
  EXPECT_EQ(error.rfind("[::1]:" + std::to_string(port) + ": ", 0), 0u) << error;
  // A name is looked up by the machine's own name service; an unknown one,
  // or one that reads as an option, names no host.
  for (const char* host : {"no-such-host.invalid", "-s"}) {
    EXPECT_EQ(ConnectToBbs(host, port, 5000, name, error), -1);
    EXPECT_EQ(error,
              std::string(host) + ":" + std::to_string(port) + ": Name or service not known");
  }
}

}  // namespace
}  // namespace doorkit
