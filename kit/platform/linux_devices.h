#pragma once
// The PC's devices on Linux: time of day, speaker, the multitasker's time
// slice and the command interpreter, and the keyboard of a run without a
// sysop's terminal. LinuxDevices puts them together with the console.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kit/platform/devices.h"
#include "kit/platform/linux_console.h"
#include "kit/platform/pc_screen.h"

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
};

// Something else a waiting door listens to (a sysop console's socket): it
// is told before each wait, adds its descriptors to the poll, and is served
// with those that woke it. A source with nothing to do adds no descriptor
// and costs the wait nothing.
class WaitSource {
 public:
  virtual ~WaitSource() = default;
  virtual void BeforeWait() {}
  virtual void AddDescriptors(std::vector<int>& descriptors) = 0;
  virtual void Serve(const std::vector<int>& ready) = 0;
};

// What one release waits on: descriptors to poll and for how long; no wait
// at all when input is already at hand.
struct WaitPlan {
  bool wait = true;
  int timeoutMs = 0;
  std::vector<int> descriptors;
};

// The time-slice release: draws the local screen, then sleeps in one poll()
// on the sysop's terminal, the caller's connection and the stop signals
// until one is readable or the timeout passes.
class PollTimeSlice : public TimeSlice {
 public:
  // Nothing the door keeps needs finer than whole seconds (the minute tick,
  // the idle limit); a DCD poll of a serial line still finds a hang-up within
  // the second. Two wakes a second keep 200 waiting nodes under 2% of a core.
  static constexpr int kTimeoutMs = 500;

  PollTimeSlice(const PcScreen& screen, SysopConsole* console, LocalKeyboard& keyboard)
      : screen_(screen), console_(console), keyboard_(keyboard) {}
  void Release() override;
  WaitPlan Plan();

  // Set by the program once the connection is open: its descriptor (-1
  // when none) and whether it holds bytes already read from it.
  std::function<int()> connectionDescriptor;
  std::function<bool()> connectionPending;
  // Other sources of wake-ups, kept by the program for the whole run.
  std::vector<WaitSource*> sources;

 private:
  const PcScreen& screen_;
  SysopConsole* console_;
  LocalKeyboard& keyboard_;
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
