#include "kit/platform/signals.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "kit/platform/linux_serial.h"

namespace doorkit {
namespace {

// Each check runs in a child process (a death test), since a stop signal
// stays in force for the rest of a process. The child's exit code names the
// first check that failed.

bool Readable(int fd) {
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, 0) == 1;
}

std::unique_ptr<SerialPort> PortOn(int fd) {
  ConnectionRequest request;
  request.descriptor = fd;
  std::string error;
  return LinuxConnections().Open(request, error);
}

int AfterStopSignal(int signal) {
  ResetStopSignals();
  InstallSignalHandlers();
  int fds[2];
  socketpair(AF_UNIX, SOCK_STREAM, 0, fds);
  auto port = PortOn(fds[1]);
  if (!port || port->CarrierLost() || StopRequested()) return 1;
  if (Readable(StopDescriptor())) return 2;
  raise(signal);
  if (!StopRequested()) return 3;
  if (!Readable(StopDescriptor())) return 4;  // a wait on it ends
  if (!port->CarrierLost()) return 5;
  return 0;
}

TEST(StopSignals, HangUpAndTerminateCountAsALostCarrier) {
  for (int signal : {SIGHUP, SIGTERM}) {
    SCOPED_TRACE(strsignal(signal));
    EXPECT_EXIT(_exit(AfterStopSignal(signal)), ::testing::ExitedWithCode(0), "");
  }
}

int WriteToAClosedPipe() {
  ResetStopSignals();
  InstallSignalHandlers();
  int p[2];
  if (pipe(p) != 0) return 1;
  close(p[0]);
  if (write(p[1], "x", 1) != -1 || errno != EPIPE) return 2;
  return 0;
}

TEST(StopSignals, AWriteToAClosedPipeIsAnErrorNotADeath) {
  EXPECT_EXIT(_exit(WriteToAClosedPipe()), ::testing::ExitedWithCode(0), "");
}

int StopWhileTheCallerDoesNotRead() {
  ResetStopSignals();
  InstallSignalHandlers();
  int fds[2];
  socketpair(AF_UNIX, SOCK_STREAM, 0, fds);
  auto port = PortOn(fds[1]);
  if (!port) return 1;
  std::thread stopper([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    kill(getpid(), SIGTERM);
  });
  // Far more than the kernel holds: without the signal this would wait for
  // ever, the carrier watch being off.
  port->SendString(std::string(16 << 20, 'x'));
  stopper.join();
  return StopRequested() ? 0 : 2;
}

TEST(StopSignals, AStopSignalEndsAWaitForTheCaller) {
  EXPECT_EXIT(_exit(StopWhileTheCallerDoesNotRead()), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace doorkit
