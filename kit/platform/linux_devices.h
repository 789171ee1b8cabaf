#pragma once
// The PC's devices on Linux: time of day, speaker, the multitasker's time
// slice and the command interpreter, and the keyboard of a run without a
// sysop's terminal. LinuxDevices puts them together with the console.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kit/codecs/pc_screen.h"
#include "kit/platform/devices.h"
#include "kit/platform/linux_console.h"

struct pollfd;

namespace doorkit {

// Local time of day with hundredths.
class LocalClock : public Clock {
 public:
  TimeOfDay Now() override;
};

class TunePlayer;

// The PC speaker as the sysop terminal's bell, and on the Linux text
// console its PC speaker for tunes (tunes is null elsewhere: a tune as bells
// would only ring over and over).
class ConsoleSpeaker : public Speaker {
 public:
  explicit ConsoleSpeaker(SysopConsole* console, TunePlayer* tunes = nullptr)
      : console_(console), tunes_(tunes) {}
  void Tone(int frequencyHz, int durationMs) override;
  void PlayTune(std::string_view music) override;

 private:
  SysopConsole* console_;
  TunePlayer* tunes_;
};

// The keyboard of a run without a sysop's terminal: no local key ever
// arrives, and the caller's bytes are never taken for one. A hang-up or
// terminate signal still reads as F7.
class NoKeyboard : public LocalKeyboard {
 public:
  std::string ReadKey() override;
  int MillisUntilKey() override { return StopKeyDue() ? 0 : -1; }
  bool HasTerminal() const override { return false; }
};

// Something else a waiting door listens to (a sysop console's socket): it
// is told before each wait, adds its descriptors to the poll, may name a
// moment by which it must be served though nothing woke it, and is served
// with the descriptors that woke the wait. A source with nothing to do adds
// no descriptor and costs the wait nothing.
class WaitSource {
 public:
  virtual ~WaitSource() = default;
  virtual void BeforeWait() {}
  virtual void AddDescriptors(std::vector<int>& descriptors) = 0;
  // Milliseconds until the source must be served; -1: only when woken.
  virtual int MillisUntilDue() { return -1; }
  virtual void Serve(const std::vector<int>& ready) = 0;
};

// What one release waits on: descriptors to poll for reading and for
// writing, and for how long (-1: until one is ready); no wait at all when
// what the release wakes for is already at hand.
struct WaitPlan {
  bool wait = true;
  int timeoutMs = -1;
  std::vector<int> descriptors;
  std::vector<int> writeDescriptors;
};

// The time-slice release: sends what waits for the caller, draws the local
// screen, then sleeps in one poll() until the earliest of: a key on the
// sysop's terminal (or the end of a held ESC), a byte or hang-up from the
// caller, the line taking output that waits, a stop signal, another wake
// source, the line's own check, and the deadline the release was given (the
// next minute tick for GetKey, the end of a timed wait). Nothing else wakes
// a waiting door.
class PollTimeSlice : public TimeSlice {
 public:
  PollTimeSlice(const PcScreen& screen, SysopConsole* console, LocalKeyboard& keyboard)
      : screen_(screen), console_(console), keyboard_(keyboard) {}
  ~PollTimeSlice() override;
  PollTimeSlice(const PollTimeSlice&) = delete;
  PollTimeSlice& operator=(const PollTimeSlice&) = delete;
  void Release(int dueMs = kUntilDue, WakeOn wake = kWakeOnInput) override;
  WaitPlan Plan(int dueMs, WakeOn wake);

  // Set by the program: the caller's connection, null while none is open.
  std::function<SerialPort*()> connection;
  // Other sources of wake-ups, kept by the program for the whole run.
  std::vector<WaitSource*> sources;
  // The call's trace: each wait and what ended it. Null when off.
  Trace* trace = nullptr;

 private:
  SerialPort* Connection() const { return connection ? connection() : nullptr; }
  bool ArmTimer(int ms);
  void TraceWake(const std::vector<pollfd>& fds, int ready, int timeoutMs);

  const PcScreen& screen_;
  SysopConsole* console_;
  LocalKeyboard& keyboard_;
  int timer_ = -1;  // a timer descriptor for long waits
};

// The sysop's shell: COMSPEC, else SHELL, else /bin/sh, on the sysop's
// terminal in its normal mode; waits until the sysop leaves it.
class CommandShell : public Shell {
 public:
  explicit CommandShell(SysopConsole* console) : console_(console) {}
  bool Run(std::string& error) override;

 private:
  SysopConsole* console_;
};

// Whether fd is the same file as standard input or output: then it is the
// caller's line, not the sysop's terminal.
bool IsStandardStream(int fd);

// The program to run for the shell, from the environment.
std::string ShellProgram();

// Every device of the sysop's side for one run. With no terminal to take
// (standard streams are the caller's, or not a terminal), nothing is drawn
// and no local key arrives.
struct LinuxDevices {
  LinuxDevices(const PcScreen& screen, bool standardStreamsAreCaller);
  ~LinuxDevices();
  // Draws the door's last screen, which stays in view, and puts the sysop's
  // terminal back (before main writes to standard error).
  void CloseTerminal(const PcScreen& screen) {
    if (!console) return;
    console->Draw(screen);
    console->Close();
  }

  std::string noTerminal;                 // why there is no console
  std::unique_ptr<SysopConsole> console;  // null: no sysop's terminal
  std::unique_ptr<LocalKeyboard> keyboard;
  std::unique_ptr<TunePlayer> tunes;  // null: no PC speaker to play on
  LocalClock clock;
  ConsoleSpeaker speaker;
  PollTimeSlice timeSlice;
  CommandShell shell;
};

}  // namespace doorkit
