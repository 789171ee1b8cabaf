#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "kit/platform/linux_connect.h"
#include "kit/platform/linux_serial.h"

namespace doorkit {

namespace {
std::string DevicePath(int port) {
  std::string variable = "WS41_COM" + std::to_string(port);
  const char* named = std::getenv(variable.c_str());
  if (named != nullptr && *named != '\0') return named;
  return "/dev/ttyS" + std::to_string(port - 1);
}

LinkSetup Link(const ConnectionRequest& request, std::string name, int fd) {
  LinkSetup setup;
  setup.name = std::move(name);
  setup.readFd = setup.writeFd = fd;
  setup.telnet = request.telnet;
  setup.telnetOffers = request.telnetOffers;
  setup.trace = request.trace;
  setup.handshake = request.handshake;
  return setup;
}

// The descriptor the BBS handed over; false with the reason when nothing is
// open there, or what is open is no line to a caller (a file, a directory).
bool DescriptorLink(const ConnectionRequest& request, LinkSetup& setup, std::string& error) {
  const int fd = request.descriptor;
  const std::string name = "descriptor " + std::to_string(fd);
  struct stat st {};
  if (fstat(fd, &st) != 0) {
    error = name + ": " + std::strerror(errno);
    return false;
  }
  if (!S_ISSOCK(st.st_mode) && !S_ISFIFO(st.st_mode) && !isatty(fd)) {
    error = name + " is not a socket, pipe or terminal";
    return false;
  }
  setup = Link(request, name, fd);
  return true;
}

LinkSetup StdioLink(const ConnectionRequest& request) {
  LinkSetup setup = Link(request, "standard input", STDIN_FILENO);
  setup.writeFd = STDOUT_FILENO;
  setup.writeName = "standard output";
  return setup;
}

// How long the door waits for the BBS to take its connection.
constexpr int kConnectTimeoutMs = 10000;

// A connection to the port the BBS opened for the door; false with the reason.
bool ConnectLink(const ConnectionRequest& request, LinkSetup& setup, std::string& error) {
  std::string name;
  int fd = ConnectToBbs(request.connectHost, request.connectPort, kConnectTimeoutMs, name, error);
  if (fd < 0) return false;
  setup = Link(request, name, fd);
  setup.ownsFd = true;
  return true;
}

// The serial device of request.port, opened; false with the reason.
bool DeviceLink(const ConnectionRequest& request, LinkSetup& setup, std::string& error) {
  if (request.port < 1) {
    error = "COM" + std::to_string(request.port) + ": no such port";
    return false;
  }
  std::string path = DevicePath(request.port);
  // Non-blocking, so that the open does not wait for a modem's carrier.
  int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    error = path + ": " + std::strerror(errno);
    return false;
  }
  if (!isatty(fd)) {
    error = path + ": " + std::strerror(ENOTTY);
    close(fd);
    return false;
  }
  setup = Link(request, path, fd);
  setup.ownsFd = true;
  return true;
}
}  // namespace

std::unique_ptr<SerialPort> LinuxConnections::Open(const ConnectionRequest& request,
                                                   std::string& error) {
  LinkSetup setup;
  if (request.descriptor >= 0) {
    if (!DescriptorLink(request, setup, error)) return nullptr;
  } else if (request.stdio) {
    setup = StdioLink(request);
  } else if (request.connectPort > 0) {
    if (!ConnectLink(request, setup, error)) return nullptr;
  } else if (!DeviceLink(request, setup, error)) {
    return nullptr;
  }
  if (beforeTakeOver) beforeTakeOver(setup.readFd);
  return LinuxSerialPort::Attach(setup, error);
}

// A descriptor the BBS handed over survived the exec, so it cannot be
// close-on-exec; one that is belongs to the door itself (every descriptor
// the kit opens is), and a stale handle number that happens to match it is
// no caller's line.
HandleKind LinuxConnections::Probe(int fd) {
  struct stat st {};
  if (fd < 0 || fstat(fd, &st) != 0) return HandleKind::Closed;
  const int flags = fcntl(fd, F_GETFD);
  if (flags < 0 || (flags & FD_CLOEXEC) != 0) return HandleKind::Closed;
  if (S_ISSOCK(st.st_mode)) return HandleKind::Socket;
  return isatty(fd) ? HandleKind::Terminal : HandleKind::Other;
}

}  // namespace doorkit
