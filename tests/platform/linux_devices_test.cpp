#include "kit/platform/linux_devices.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "kit/platform/signals.h"

namespace doorkit {
namespace {

namespace fs = std::filesystem;

// A pty pair whose slave is the sysop's terminal. What the console writes
// here stays small, so the test reads the master only when it asks.
struct Pty {
  Pty() {
    master = posix_openpt(O_RDWR | O_NOCTTY);
    grantpt(master);
    unlockpt(master);
    slave = open(ptsname(master), O_RDWR | O_NOCTTY);
    winsize ws{};
    ws.ws_row = 25;
    ws.ws_col = 80;
    ioctl(master, TIOCSWINSZ, &ws);
    std::string why;
    console = SysopConsole::Open(slave, slave, why);
  }
  ~Pty() {
    console.reset();
    close(slave);
    close(master);
  }
  std::string Output() {
    std::string out;
    pollfd p{master, POLLIN, 0};
    while (poll(&p, 1, 50) > 0 && (p.revents & POLLIN)) {
      char buffer[4096];
      const ssize_t n = read(master, buffer, sizeof buffer);
      if (n <= 0) break;
      out.append(buffer, static_cast<std::size_t>(n));
    }
    return out;
  }
  int master = -1, slave = -1;
  std::unique_ptr<SysopConsole> console;
};

// Sets an environment variable (or unsets it, given nullopt) for one test.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = getenv(name)) old_ = old;
    if (value) setenv(name, value->c_str(), 1);
    else unsetenv(name);
  }
  ~ScopedEnv() {
    if (old_) setenv(name_, old_->c_str(), 1);
    else unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

std::string ReadText(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class CommandShellTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/ws41-shell-XXXXXX";
    dir = mkdtemp(name);
    script = dir / "shell";
    // Records the terminal's mode and its arguments, as the sysop would see them.
    std::ofstream(script) << "#!/bin/sh\nstty -a > " << (dir / "mode") << "\necho $# > "
                          << (dir / "args") << "\n";
    fs::permissions(script, fs::perms::owner_all);
  }
  void TearDown() override { fs::remove_all(dir); }
  fs::path dir, script;
};

TEST_F(CommandShellTest, RunsOnTheTerminalInItsNormalModeAndGivesRawModeBack) {
  Pty pty;
  ScopedEnv comspec("COMSPEC", script.string());
  CommandShell shell(pty.console.get());
  std::string error;
  ASSERT_TRUE(shell.Run(error)) << error;
  const std::string mode = ReadText(dir / "mode");
  EXPECT_NE(mode.find(" icanon"), std::string::npos) << mode;
  EXPECT_NE(mode.find(" echo "), std::string::npos) << mode;
  EXPECT_EQ(ReadText(dir / "args"), "0\n");
  termios after{};
  tcgetattr(pty.slave, &after);
  EXPECT_EQ(after.c_lflag & (ICANON | ECHO), 0u);
  const std::string out = pty.Output();
  EXPECT_LT(out.find("\x1b[?7h"), out.rfind("\x1b[?7l")) << "left, then entered again";
}

TEST_F(CommandShellTest, AProgramThatCannotStartIsReportedInOneLine) {
  Pty pty;
  ScopedEnv comspec("COMSPEC", (dir / "no-such-shell").string());
  CommandShell shell(pty.console.get());
  std::string error;
  EXPECT_FALSE(shell.Run(error));
  EXPECT_NE(error.find("no-such-shell"), std::string::npos) << error;
  EXPECT_NE(error.find("No such file"), std::string::npos) << error;
  EXPECT_EQ(error.find('\n'), std::string::npos);
  termios after{};
  tcgetattr(pty.slave, &after);
  EXPECT_EQ(after.c_lflag & ICANON, 0u) << "raw again after the failure";
}

TEST_F(CommandShellTest, WithoutASysopsTerminalNoShellIsStarted) {
  ScopedEnv comspec("COMSPEC", script.string());
  CommandShell shell(nullptr);
  std::string error;
  EXPECT_FALSE(shell.Run(error));
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(fs::exists(dir / "args")) << "the caller must never get a shell";
}

TEST(ShellProgramTest, ComspecThenShellThenBinSh) {
  struct Case {
    const char* name;
    std::optional<std::string> comspec, shell;
    std::string program;
  };
  const Case cases[] = {
      {"both set", "/opt/dos/command", "/bin/bash", "/opt/dos/command"},
      {"only SHELL", std::nullopt, "/bin/bash", "/bin/bash"},
      {"empty COMSPEC", "", "/bin/bash", "/bin/bash"},
      {"neither", std::nullopt, std::nullopt, "/bin/sh"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedEnv comspec("COMSPEC", c.comspec);
    ScopedEnv shell("SHELL", c.shell);
    EXPECT_EQ(ShellProgram(), c.program);
  }
}

TEST(ConsoleSpeakerTest, AToneRingsTheBellOnceAndATuneNot) {
  Pty pty;
  pty.Output();
  ConsoleSpeaker speaker(pty.console.get());
  speaker.Tone(3150, 71);
  speaker.PlayTune("T120 L8 CDEFGAB");
  EXPECT_EQ(pty.Output(), "\a");
  ConsoleSpeaker silent(nullptr);
  silent.Tone(3150, 71);  // no terminal: nothing, and no fault
}

// The caller's connection as the wait sees it.
struct StubPort : SerialPort {
  void Close() override {}
  void FlushInput() override {}
  bool BytesWaiting() override { return pending; }
  std::uint8_t ReadByte() override { return 0; }
  void SendString(std::string_view) override {}
  bool CarrierLost() override { return false; }
  void CarrierWatch(bool) override {}
  void SetDtr(bool) override {}
  void Flush() override { ++flushes; }
  int WaitDescriptor() const override { return 42; }
  OutputWait OutputReady() const override { return output; }
  int MillisUntilCheck() const override { return checkMs; }
  bool pending = false;
  int flushes = 0;
  OutputWait output;
  int checkMs = -1;
};

struct StubSource : WaitSource {
  void AddDescriptors(std::vector<int>& descriptors) override { descriptors.push_back(77); }
  int MillisUntilDue() override { return dueMs; }
  void Serve(const std::vector<int>&) override {}
  int dueMs = -1;
};

struct SliceOnPty {
  SliceOnPty() {
    slice.connection = [this] { return &port; };
  }
  Pty pty;
  PcScreen screen;
  ConsoleKeyboard keyboard{*pty.console};
  PollTimeSlice slice{screen, pty.console.get(), keyboard};
  StubPort port;
};

// Every wait also watches the sysop terminal's resizes and the stop pipe.
// (Stop signal handlers are put in place only in children, StopSignalTest,
// since the pipe would be shared with every child a later test forks.)
std::vector<int> AndAlways(const SysopConsole& console, std::vector<int> descriptors) {
  descriptors.push_back(console.ResizeDescriptor());
  if (StopDescriptor() >= 0) descriptors.push_back(StopDescriptor());
  return descriptors;
}

TEST(PollTimeSliceTest, WaitsOnTheTerminalAndTheConnectionUntilTheDeadline) {
  SliceOnPty w;
  const WaitPlan plan = w.slice.Plan(1234, kWakeOnInput);
  EXPECT_TRUE(plan.wait);
  EXPECT_EQ(plan.timeoutMs, 1234);
  EXPECT_EQ(plan.descriptors, AndAlways(*w.pty.console, {w.pty.slave, 42}));
  EXPECT_TRUE(plan.writeDescriptors.empty());
  EXPECT_EQ(w.slice.Plan(TimeSlice::kUntilDue, kWakeOnInput).timeoutMs, -1)
      << "nothing due: asleep until something arrives";
}

TEST(PollTimeSliceTest, TheEarliestDeadlineEndsTheWait) {
  struct Case {
    const char* name;
    int dueMs, lineCheckMs, sourceDueMs, timeoutMs;
  } cases[] = {
      {"the release's own", 900, -1, -1, 900},
      {"the line's carrier check", 900, 250, -1, 250},
      {"another wake source", 900, 250, 40, 40},
      {"none at all", TimeSlice::kUntilDue, -1, -1, -1},
      {"only the source's", TimeSlice::kUntilDue, -1, 600, 600},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SliceOnPty w;
    StubSource source;
    source.dueMs = c.sourceDueMs;
    w.slice.sources.push_back(&source);
    w.port.checkMs = c.lineCheckMs;
    const WaitPlan plan = w.slice.Plan(c.dueMs, kWakeOnInput);
    EXPECT_EQ(plan.timeoutMs, c.timeoutMs);
    EXPECT_EQ(plan.descriptors.back(), 77);
  }
}

// A wait that will not take a key or a byte must not wake for one: it would
// find it still at hand, and spin.
TEST(PollTimeSliceTest, WhatAWaitDoesNotWakeForIsNotWatched) {
  struct Case {
    const char* name;
    WakeOn wake;
    bool terminal, connection;
  } cases[] = {
      {"keys and caller", kWakeOnInput, true, true},
      {"the caller's bytes", kWakeOnCaller, false, true},
      {"keys", kWakeOnKeys, true, false},
      {"nothing", kWakeOnNothing, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SliceOnPty w;
    std::vector<int> watched;
    if (c.terminal) watched.push_back(w.pty.slave);
    if (c.connection) watched.push_back(42);
    EXPECT_EQ(w.slice.Plan(500, c.wake).descriptors, AndAlways(*w.pty.console, watched));
    w.port.pending = true;
    EXPECT_EQ(w.slice.Plan(500, c.wake).wait, !c.connection) << "a byte at hand";
  }
}

TEST(PollTimeSliceTest, OutputThatWaitsIsWatchedForRoomOrForTheCallersXon) {
  SliceOnPty w;
  w.port.output = {43, true};
  WaitPlan plan = w.slice.Plan(500, kWakeOnNothing);
  EXPECT_EQ(plan.writeDescriptors, std::vector<int>{43});
  w.port.output = {42, false};
  plan = w.slice.Plan(500, kWakeOnNothing);
  EXPECT_TRUE(plan.writeDescriptors.empty());
  EXPECT_EQ(plan.descriptors.front(), 42) << "held by XOFF: the XON comes in as input";
}

TEST(PollTimeSliceTest, InputAlreadyAtHandMeansNoWait) {
  SliceOnPty w;
  w.port.pending = true;
  EXPECT_FALSE(w.slice.Plan(500, kWakeOnInput).wait) << "the connection holds bytes already read";

  w.port.pending = false;
  (void)!write(w.pty.master, "ab", 2);
  for (int i = 0; i < 200 && !w.keyboard.KeyWaiting(); ++i) usleep(10000);
  EXPECT_EQ(w.keyboard.ReadKey(), "a") << "KeyWaiting leaves the key for ReadKey";
  EXPECT_FALSE(w.slice.Plan(500, kWakeOnInput).wait) << "a decoded key waits in the keyboard";
  EXPECT_TRUE(w.slice.Plan(500, kWakeOnCaller).wait) << "but not for a wait that takes no key";
  EXPECT_EQ(w.keyboard.ReadKey(), "b");

  (void)!write(w.pty.master, "\x1b", 1);
  for (int i = 0; i < 200 && w.keyboard.MillisUntilKey() < 0; ++i, usleep(10000))
    w.keyboard.ReadKey();  // until the ESC is read and held
  const WaitPlan plan = w.slice.Plan(500, kWakeOnInput);
  EXPECT_TRUE(!plan.wait || plan.timeoutMs <= KeyDecoder::kEscapeWait)
      << "a held ESC becomes a key soon: no full wait";
}

TEST(PollTimeSliceTest, ReleaseSendsWhatWaitsThenDrawsTheScreen) {
  SliceOnPty w;
  w.pty.Output();
  w.screen.Put(1, 1, 'W', 0x1f);
  w.port.pending = true;  // so it does not wait
  w.slice.Release();
  EXPECT_EQ(w.port.flushes, 1);
  EXPECT_NE(w.pty.Output().find("\x1b[0;97;44mW"), std::string::npos);
}

// A resized sysop's terminal is drawn again at once, not at the next tick.
TEST(PollTimeSliceTest, AResizeOfTheSysopsTerminalEndsTheWait) {
  SliceOnPty w;
  w.slice.Release(0);  // the first draw
  w.pty.Output();
  std::thread resize([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    raise(SIGWINCH);
  });
  const auto start = std::chrono::steady_clock::now();
  w.slice.Release(5000, kWakeOnNothing);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  resize.join();
  w.slice.Release(0);
  pollfd p{w.pty.console->ResizeDescriptor(), POLLIN, 0};
  EXPECT_EQ(poll(&p, 1, 0), 0) << "the draw took the resize: the next wait sleeps";
}

// Against the real clock: with nothing arriving, a release sleeps to its
// deadline and no longer. The bound is loose for a loaded machine; the
// figures are bench/'s.
TEST(PollTimeSliceTest, AReleaseSleepsUntilItsDeadline) {
  PcScreen screen;
  NoKeyboard keyboard;
  PollTimeSlice slice(screen, nullptr, keyboard);
  for (int due : {0, 120, 300, 1500}) {  // past a second, on a timer descriptor
    SCOPED_TRACE(due);
    const auto start = std::chrono::steady_clock::now();
    slice.Release(due, kWakeOnInput);
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GE(ms, due - 1);
    EXPECT_LT(ms, due + 40);
  }
}

// A stop signal is process-wide and cannot be taken back, so it is raised
// in a child; the exit code says which check failed.
TEST(StopSignalTest, AStopReadsAsF7OnceAndIsThenNoLongerWaitedOn) {
  const pid_t child = fork();
  if (child == 0) {
    ResetStopSignals();
    InstallSignalHandlers();
    PcScreen screen;
    NoKeyboard keyboard;
    PollTimeSlice slice(screen, nullptr, keyboard);
    if (keyboard.ReadKey() != "" || keyboard.MillisUntilKey() != -1) _exit(1);
    if (slice.Plan(500, kWakeOnInput).descriptors != std::vector<int>{StopDescriptor()}) _exit(6);
    raise(SIGTERM);
    if (slice.Plan(500, kWakeOnInput).wait) _exit(2);
    if (keyboard.ReadKey() != std::string("\0A", 2)) _exit(3);
    if (keyboard.ReadKey() != "" || keyboard.MillisUntilKey() != -1) _exit(4);
    const WaitPlan plan = slice.Plan(500, kWakeOnInput);
    if (!plan.wait || !plan.descriptors.empty()) _exit(5);
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// With a connection open to take it, a hang-up is that connection's lost
// carrier (after the keys received before it) and no F7; a terminate
// signal is F7 in any run.
TEST(StopSignalTest, AHangUpIsF7OnlyWhereNoConnectionTakesIt) {
  struct Case {
    int signal;
    bool connection;
    bool f7;
  };
  const Case cases[] = {{SIGHUP, false, true}, {SIGHUP, true, false}, {SIGTERM, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(strsignal(c.signal)) + (c.connection ? " with a connection" : ""));
    const pid_t child = fork();
    if (child == 0) {
      InstallSignalHandlers();
      NoKeyboard keyboard;
      keyboard.hangUpIsCarrier = [&] { return c.connection; };
      raise(c.signal);
      const bool f7 = keyboard.ReadKey() == std::string("\0A", 2);
      _exit(f7 == c.f7 && (keyboard.MillisUntilKey() == -1) ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
}

TEST(LocalClockTest, GivesTheLocalTimeOfDay) {
  const time_t before = time(nullptr);
  const TimeOfDay t = LocalClock().Now();
  const time_t after = time(nullptr);
  auto secondsOfDay = [](time_t when) {
    tm local{};
    localtime_r(&when, &local);
    return local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
  };
  const int now = t.hours * 3600 + t.minutes * 60 + t.seconds;
  EXPECT_TRUE(now == secondsOfDay(before) || now == secondsOfDay(after)) << now;
  EXPECT_GE(t.hundredths, 0);
  EXPECT_LE(t.hundredths, 99);
}

}  // namespace
}  // namespace doorkit
