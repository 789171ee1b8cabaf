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

// The self-pipe as a child finds it empty: children of one test program
// share the pipe of a parent that installed the handlers, and an earlier
// child's signal leaves its byte there.
void EmptyStopPipe() {
  char b;
  while (read(StopDescriptor(), &b, 1) == 1) {
  }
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
  EmptyStopPipe();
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

// A hang-up ends the stream: the keys sent before it are still read, none
// after it. A terminate signal ends the call at once.
int KeysAroundAStopSignal(int signal) {
  InstallSignalHandlers();
  int fds[2];
  socketpair(AF_UNIX, SOCK_STREAM, 0, fds);
  auto port = PortOn(fds[1]);
  if (!port) return 1;
  if (write(fds[0], "ab", 2) != 2) return 2;
  raise(signal);
  if (signal == SIGTERM) return port->CarrierLost() ? 0 : 3;
  if (port->CarrierLost()) return 4;
  if (write(fds[0], "c", 1) != 1) return 5;
  std::string got;
  while (port->BytesWaiting()) got += static_cast<char>(port->ReadByte());
  if (got != "ab") return 6;
  return port->CarrierLost() ? 0 : 7;
}

TEST(StopSignals, AHangUpComesAfterTheKeysSentBeforeItATerminateAtOnce) {
  for (int signal : {SIGHUP, SIGTERM}) {
    SCOPED_TRACE(strsignal(signal));
    EXPECT_EXIT(_exit(KeysAroundAStopSignal(signal)), ::testing::ExitedWithCode(0), "");
  }
}

// A launcher's mask and ignored signals are inherited through exec.
int InheritedBlockedAndIgnored() {
  EmptyStopPipe();  // when this program has one already
  sigset_t terminate;
  sigemptyset(&terminate);
  sigaddset(&terminate, SIGTERM);
  sigprocmask(SIG_BLOCK, &terminate, nullptr);
  signal(SIGHUP, SIG_IGN);
  raise(SIGTERM);  // waits, blocked
  if (StopRequested()) return 1;
  InstallSignalHandlers();
  if (!TerminateRequested()) return 2;  // taken by the handler at once
  if (!Readable(StopDescriptor())) return 3;
  raise(SIGHUP);
  if (!HangUpRequested()) return 4;
  return 0;
}

TEST(StopSignals, ABlockedOrIgnoredStopSignalIsTakenOnceTheHandlersAreIn) {
  EXPECT_EXIT(_exit(InheritedBlockedAndIgnored()), ::testing::ExitedWithCode(0), "");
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
