#include "kit/platform/signals.h"

#include <fcntl.h>
#include <signal.h>
#include <string.h>
#include <unistd.h>

#include <cerrno>

namespace doorkit {

namespace {
// A signal handler can reach only static state: the flags and self-pipe of
// the process.
volatile sig_atomic_t hangUp = 0, terminate = 0;
int stopPipe[2] = {-1, -1};

// Signals whose default would kill the door on the spot, leaving the caller's
// drop file unwritten and a save half done: each ends the door as SIGTERM
// does. SIGIO only tells of input the door reads anyway; a line handed over
// with O_ASYNC set would send it at every key, so it is ignored.
constexpr int kTerminateSignals[] = {SIGTERM, SIGINT,  SIGQUIT,   SIGUSR1, SIGUSR2, SIGALRM,
                                     SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGPWR,  SIGSTKFLT};

void OnStop(int sig) {
  int saved = errno;
  if (sig == SIGHUP) hangUp = 1;
  else if (terminate == 0) terminate = sig;  // the first says why the door ends
  if (stopPipe[1] >= 0) {
    char b = 1;
    (void)!write(stopPipe[1], &b, 1);
  }
  errno = saved;
}
}  // namespace

void InstallSignalHandlers() {
  // The handlers before anything else, the self-pipe after them: from here
  // on a signal only sets its flag. Without SA_RESTART, a blocking call the
  // door is in returns with EINTR, so a hang-up is acted on at once.
  struct sigaction sa {};
  sa.sa_handler = OnStop;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGHUP, &sa, nullptr);
  for (int sig : kTerminateSignals) sigaction(sig, &sa, nullptr);
  signal(SIGPIPE, SIG_IGN);
  signal(SIGIO, SIG_IGN);
  if (stopPipe[0] < 0 && pipe2(stopPipe, O_CLOEXEC | O_NONBLOCK) != 0)
    stopPipe[0] = stopPipe[1] = -1;
  // A signal taken before the pipe was there must still wake a wait on it.
  if (StopRequested() && stopPipe[1] >= 0) {
    char b = 1;
    (void)!write(stopPipe[1], &b, 1);
  }
  sigset_t stops;
  sigemptyset(&stops);
  sigaddset(&stops, SIGHUP);
  for (int sig : kTerminateSignals) sigaddset(&stops, sig);
  sigprocmask(SIG_UNBLOCK, &stops, nullptr);
}

bool StopRequested() { return hangUp != 0 || terminate != 0; }

bool HangUpRequested() { return hangUp != 0; }

bool TerminateRequested() { return terminate != 0; }

std::string TerminateSignalName() {
  if (terminate == 0) return {};
  const char* abbreviation = sigabbrev_np(terminate);
  return abbreviation ? std::string("SIG") + abbreviation : "signal " + std::to_string(terminate);
}

void ResetStopSignals() {
  for (int& fd : stopPipe) {
    if (fd >= 0) close(fd);
    fd = -1;
  }
  hangUp = 0;
  terminate = 0;
  if (pipe2(stopPipe, O_CLOEXEC | O_NONBLOCK) != 0) stopPipe[0] = stopPipe[1] = -1;
}

int StopDescriptor() { return stopPipe[0]; }

}  // namespace doorkit
