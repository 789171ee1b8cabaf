#include "kit/platform/linux_devices.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/timerfd.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "kit/platform/signals.h"
#include "kit/platform/tune_player.h"

namespace doorkit {

TimeOfDay LocalClock::Now() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  tm local{};
  localtime_r(&ts.tv_sec, &local);
  TimeOfDay t;
  t.hours = static_cast<std::int16_t>(local.tm_hour);
  t.minutes = static_cast<std::int16_t>(local.tm_min);
  t.seconds = static_cast<std::int16_t>(std::min(local.tm_sec, 59));  // no leap second in DOS
  t.hundredths = static_cast<std::int16_t>(ts.tv_nsec / 10000000);
  return t;
}

void ConsoleSpeaker::Tone(int, int) {
  if (console_) console_->Bell();
}

// Not once the terminal has been let go (it may have turned out to be the
// caller's line).
void ConsoleSpeaker::PlayTune(std::string_view music) {
  if (tunes_ && console_ && console_->InputDescriptor() >= 0) tunes_->Play(music);
}

std::string NoKeyboard::ReadKey() {
  std::string key;
  TakeStopKey(key);
  return key;
}

namespace {

// poll() may sleep up to a thousandth past its timeout (a minute's wait ends
// 60 ms late); past this a timer descriptor, which keeps no such slack, ends
// the wait.
constexpr int kSlackFreeMs = 1000;
// How long a wait may sleep once a stop signal has come: its pipe no longer
// wakes the wait (it stays readable), and a wait for something other than
// the caller (a held line, a pause) must still come round soon to let the
// door end.
constexpr int kStoppingMs = 50;

// The sooner of two timeouts, -1 being none.
int Sooner(int a, int b) {
  if (a < 0) return b;
  if (b < 0) return a;
  return std::min(a, b);
}

}  // namespace

// One line a wait: how long it could last and what ended it.
void PollTimeSlice::TraceWake(const std::vector<pollfd>& fds, int ready, int timeoutMs) {
  std::string line =
      "wait up to " + (timeoutMs < 0 ? std::string("no limit") : std::to_string(timeoutMs) + " ms");
  line += ", ended by";
  if (ready == 0) line += " its time";
  if (ready < 0) line += std::string(" an error: ") + std::strerror(errno);
  SerialPort* port = Connection();
  for (const pollfd& p : fds) {
    if (p.revents == 0) continue;
    if (port && p.fd == port->WaitDescriptor()) line += " the caller's line";
    else if (p.fd == StopDescriptor()) line += " a stop signal";
    else if (console_ && p.fd == console_->InputDescriptor()) line += " the sysop's terminal";
    else if (console_ && p.fd == console_->ResizeDescriptor()) line += " a resize";
    else if (p.fd == timer_) line += " its time";
    else if (p.events == POLLOUT) line += " the line taking output";
    else line += " descriptor " + std::to_string(p.fd);
  }
  trace->Record(line);
}

WaitPlan PollTimeSlice::Plan(int dueMs, WakeOn wake) {
  WaitPlan plan;
  plan.timeoutMs = dueMs;
  SerialPort* port = Connection();
  if (wake.keys) {
    const int keyDue = keyboard_.MillisUntilKey();
    plan.timeoutMs = Sooner(plan.timeoutMs, keyDue);
    if (console_ && console_->InputDescriptor() >= 0)
      plan.descriptors.push_back(console_->InputDescriptor());
  }
  if (port) {
    if (wake.caller) {
      if (port->BytesWaiting()) plan.timeoutMs = 0;
      if (port->WaitDescriptor() >= 0) plan.descriptors.push_back(port->WaitDescriptor());
    }
    const SerialPort::OutputWait out = port->OutputReady();
    if (out.fd >= 0) (out.write ? plan.writeDescriptors : plan.descriptors).push_back(out.fd);
    plan.timeoutMs = Sooner(plan.timeoutMs, port->MillisUntilCheck());
  }
  if (console_ && console_->ResizeDescriptor() >= 0)
    plan.descriptors.push_back(console_->ResizeDescriptor());
  // Once a stop has been asked for, its pipe stays readable; waking on it
  // again would spin.
  if (!StopRequested() && StopDescriptor() >= 0) plan.descriptors.push_back(StopDescriptor());
  if (StopRequested()) plan.timeoutMs = Sooner(plan.timeoutMs, kStoppingMs);
  if (WakeDescriptor() >= 0) plan.descriptors.push_back(WakeDescriptor());
  for (WaitSource* source : sources) {
    source->AddDescriptors(plan.descriptors);
    plan.timeoutMs = Sooner(plan.timeoutMs, source->MillisUntilDue());
  }
  plan.wait = plan.timeoutMs != 0;
  return plan;
}

void PollTimeSlice::Release(int dueMs, WakeOn wake) {
  // The caller's bytes first: a typed key's echo is what the caller waits for.
  // A wait that is not for the caller waits for the line (or for time): once
  // this flush has sent what waited, that wait is over.
  if (SerialPort* port = Connection()) {
    const std::size_t waiting = port->PendingOutput();
    port->Flush();
    if (!wake.caller && waiting > 0 && port->PendingOutput() == 0) return;
  }
  if (console_) console_->Draw(screen_);
  for (WaitSource* source : sources) source->BeforeWait();
  const WaitPlan plan = Plan(dueMs, wake);
  if (!plan.wait) return;
  std::vector<pollfd> fds;
  for (int fd : plan.descriptors) fds.push_back(pollfd{fd, POLLIN, 0});
  for (int fd : plan.writeDescriptors) fds.push_back(pollfd{fd, POLLOUT, 0});
  int timeoutMs = plan.timeoutMs;
  if (timeoutMs > kSlackFreeMs && ArmTimer(timeoutMs)) {
    fds.push_back(pollfd{timer_, POLLIN, 0});
    timeoutMs = -1;
  }
  const int woke = poll(fds.data(), fds.size(), timeoutMs);
  if (trace) TraceWake(fds, woke, plan.timeoutMs);
  if (woke <= 0) return;
  // A sysop's terminal that hung up would wake every poll from now on.
  for (const pollfd& p : fds)
    if (console_ && p.fd == console_->InputDescriptor() &&
        (p.revents & (POLLHUP | POLLERR | POLLNVAL)))
      console_->MarkGone();
  // The line took some of what waits, or the caller's XON came.
  if (SerialPort* port = Connection(); port && port->PendingOutput() > 0) port->Flush();
  if (sources.empty()) return;
  std::vector<int> ready;
  for (const pollfd& p : fds)
    if (p.revents != 0) ready.push_back(p.fd);
  for (WaitSource* source : sources) source->Serve(ready);
}

bool PollTimeSlice::ArmTimer(int ms) {
  if (timer_ < 0) timer_ = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
  itimerspec in{};
  in.it_value.tv_sec = ms / 1000;
  in.it_value.tv_nsec = static_cast<long>(ms % 1000) * 1000000;
  // Setting it again also clears an expiry no wait read.
  return timer_ >= 0 && timerfd_settime(timer_, 0, &in, nullptr) == 0;
}

PollTimeSlice::~PollTimeSlice() {
  if (timer_ >= 0) close(timer_);
}

std::string ShellProgram() {
  for (const char* name : {"COMSPEC", "SHELL"}) {
    const char* value = std::getenv(name);
    if (value && *value) return value;
  }
  return "/bin/sh";
}

namespace {

// In the child: the shell gets the sysop's terminal as its standard streams,
// default signal handling, and none of the door's other descriptors (the
// caller's connection must not outlive the door in a shell's background job).
[[noreturn]] void StartShell(const std::string& program, int inFd, int outFd, int report) {
  for (int sig : {SIGINT, SIGQUIT, SIGPIPE, SIGHUP, SIGTERM, SIGTSTP, SIGTTOU, SIGTTIN, SIGIO})
    signal(sig, SIG_DFL);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  if (inFd != STDIN_FILENO) dup2(inFd, STDIN_FILENO);
  if (outFd != STDOUT_FILENO) {
    dup2(outFd, STDOUT_FILENO);
    dup2(outFd, STDERR_FILENO);
  }
  close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
  char* const argv[] = {const_cast<char*>(program.c_str()), nullptr};
  execvp(program.c_str(), argv);
  const int failure = errno;
  (void)!write(report, &failure, sizeof failure);
  _exit(127);
}

// The child's exec failure, sent back over the close-on-exec pipe; 0 when
// the pipe closed because the exec worked.
int ExecFailure(int report) {
  int failure = 0;
  ssize_t n;
  while ((n = read(report, &failure, sizeof failure)) < 0 && errno == EINTR) {
  }
  return n == static_cast<ssize_t>(sizeof failure) ? failure : 0;
}

void WaitFor(pid_t child) {
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace

bool CommandShell::Run(std::string& error) {
  if (!console_ || console_->InputDescriptor() < 0) {
    error = "no sysop's terminal to run the shell on";
    return false;
  }
  const std::string program = ShellProgram();
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) {
    error = std::string("cannot start the shell: ") + std::strerror(errno);
    return false;
  }
  // Ctrl+C and Ctrl+\ in the shell are for the shell, not for the door.
  struct sigaction ignore {
  }, oldInt{}, oldQuit{};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  console_->Suspend();
  sigaction(SIGINT, &ignore, &oldInt);
  sigaction(SIGQUIT, &ignore, &oldQuit);
  const pid_t child = fork();
  if (child == 0)
    StartShell(program, console_->InputDescriptor(), console_->OutputDescriptor(), report[1]);
  const int forkFailure = child < 0 ? errno : 0;
  close(report[1]);
  const int failure = child < 0 ? forkFailure : ExecFailure(report[0]);
  close(report[0]);
  if (child > 0) WaitFor(child);
  sigaction(SIGINT, &oldInt, nullptr);
  sigaction(SIGQUIT, &oldQuit, nullptr);
  console_->Resume();
  if (failure == 0) return true;
  error = "cannot start the shell " + program + ": " + std::strerror(failure);
  return false;
}

LinuxDevices::LinuxDevices(const PcScreen& screen, bool standardStreamsAreCaller)
    : console(OpenSysopConsole(standardStreamsAreCaller, noTerminal)),
      keyboard(console ? std::unique_ptr<LocalKeyboard>(std::make_unique<ConsoleKeyboard>(*console))
                       : std::make_unique<NoKeyboard>()),
      tunes(console ? TunePlayer::ForConsole(console->OutputDescriptor()) : nullptr),
      speaker(console.get(), tunes.get()),
      timeSlice(screen, console.get(), *keyboard),
      shell(console.get()) {
  if (tunes) timeSlice.sources.push_back(tunes.get());
}

LinuxDevices::~LinuxDevices() = default;

bool IsStandardStream(int fd) {
  struct stat st {};
  if (fstat(fd, &st) != 0) return false;
  for (int standard : {STDIN_FILENO, STDOUT_FILENO}) {
    struct stat other {};
    if (fstat(standard, &other) == 0 && other.st_dev == st.st_dev && other.st_ino == st.st_ino)
      return true;
  }
  return false;
}

}  // namespace doorkit
