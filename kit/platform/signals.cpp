#include "kit/platform/signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

namespace doorkit {

namespace {
// A signal handler can reach only static state: the one flag and self-pipe
// of the process.
volatile sig_atomic_t stopRequested = 0;
int stopPipe[2] = {-1, -1};

void OnStop(int) {
  int saved = errno;
  stopRequested = 1;
  if (stopPipe[1] >= 0) {
    char b = 1;
    (void)!write(stopPipe[1], &b, 1);
  }
  errno = saved;
}
}  // namespace

void InstallSignalHandlers() {
  if (stopPipe[0] < 0 && pipe2(stopPipe, O_CLOEXEC | O_NONBLOCK) != 0) stopPipe[0] = stopPipe[1] = -1;
  // Without SA_RESTART: a blocking call the door is in returns with EINTR,
  // so a hang-up is acted on at once.
  struct sigaction sa {};
  sa.sa_handler = OnStop;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGHUP, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  signal(SIGPIPE, SIG_IGN);
}

bool StopRequested() { return stopRequested != 0; }

void ResetStopSignals() {
  for (int& fd : stopPipe) {
    if (fd >= 0) close(fd);
    fd = -1;
  }
  stopRequested = 0;
  if (pipe2(stopPipe, O_CLOEXEC | O_NONBLOCK) != 0) stopPipe[0] = stopPipe[1] = -1;
}

int StopDescriptor() { return stopPipe[0]; }

}  // namespace doorkit
