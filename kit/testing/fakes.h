#pragma once
// Fake devices for tests of door logic: scripted input, recorded output,
// a clock that moves only when told. Door authors may use them too.
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "kit/platform/platform.h"

namespace doorkit {

/// A clock that stands still until the test moves it, so a test crosses the
/// minute tick or the idle limit in no time.
class FakeClock : public Clock {
 public:
  /// A clock standing at the time given; noon by default.
  FakeClock(int hours = 12, int minutes = 0, int seconds = 0, int hundredths = 0) {
    Set(hours, minutes, seconds, hundredths);
  }
  /// Sets the time of day.
  void Set(int hours, int minutes, int seconds, int hundredths = 0) {
    hundredthsOfDay_ = ((hours * 60 + minutes) * 60 + seconds) * 100 + hundredths;
  }
  /// Moves on by a number of seconds (fractions to the hundredth); wraps at midnight.
  void Advance(double seconds);
  TimeOfDay Now() override;

 private:
  long hundredthsOfDay_ = 0;
};

/// The sysop's keyboard with its keys queued by the test.
class FakeKeyboard : public Keyboard {
 public:
  /// Queues one key as ReadKey gives it: "y", "\r".
  void Press(std::string key) { keys_.push_back(std::move(key)); }
  /// Queues an extended key by its scan code: 65 is F7, 67 F9.
  void PressExtended(int scanCode) {
    keys_.push_back(std::string{'\0', static_cast<char>(scanCode)});
  }
  std::string ReadKey() override;
  bool KeyWaiting() override { return !keys_.empty(); }
  /// Whether every queued key was read.
  bool Empty() const { return keys_.empty(); }
  bool HasTerminal() const override { return terminal; }
  bool terminal = true;  ///< false: a run with no sysop's terminal

 private:
  std::deque<std::string> keys_;
};

/// The caller's connection: what the caller types is queued by the test,
/// what the door sends is recorded.
class FakeSerialPort : public SerialPort {
 public:
  /// Queues bytes the caller sends, for the door to read.
  void Receive(std::string_view bytes) { input_.append(bytes); }
  /// Keys the caller types once text has reached it: they come at the first
  /// Flush after text was sent, as the door's wait sends what waits.
  void ReceiveOnceSent(std::string_view text, std::string_view bytes) {
    awaited_ = text;
    typedThen_ = bytes;
  }
  /// What reached the caller: everything sent, but what a held line keeps.
  const std::string& Sent() const { return sent_; }
  /// Forgets what was sent so far.
  void ClearSent() { sent_.clear(); }
  /// The text of each SendString call, in order.
  const std::vector<std::string>& Writes() const { return writes_; }
  /// A line that takes nothing (the caller's XOFF): what is sent waits in
  /// PendingOutput until the line is let go, when it arrives whole.
  void HoldLine(bool held);
  /// Hangs the caller up: CarrierLost says so from now on.
  void DropCarrier() { carrier_ = false; }
  /// Whether the door closed the port, its DTR, and whether it watches the carrier.
  ///@{
  bool Closed() const { return closed_; }
  bool Dtr() const { return dtr_; }
  bool Watching() const { return watch_; }
  ///@}

  void Close() override { closed_ = true; }
  void FlushInput() override { input_.clear(); }
  bool BytesWaiting() override { return !input_.empty(); }
  std::uint8_t ReadByte() override;
  void SendString(std::string_view bytes) override;
  bool CarrierLost() override { return !carrier_; }
  void CarrierWatch(bool on) override { watch_ = on; }
  void SetDtr(bool raised) override { dtr_ = raised; }
  std::size_t PendingOutput() const override { return held_.size(); }
  CallerTerminal Terminal() const override { return terminal; }
  void Flush() override;

  /// What the connection tells of the caller's terminal.
  CallerTerminal terminal;

 private:
  std::string input_;
  std::string sent_;
  std::string held_;
  std::string awaited_, typedThen_;
  bool lineHeld_ = false;
  std::vector<std::string> writes_;
  bool carrier_ = true;
  bool closed_ = false;
  bool dtr_ = true;
  bool watch_ = false;
};

/// A speaker that writes down what it was asked to play.
class RecordingSpeaker : public Speaker {
 public:
  void Tone(int frequencyHz, int durationMs) override;
  void PlayTune(std::string_view music) override;
  /// A line for each request: "tone <Hz> <ms>" or "tune <music>".
  const std::string& Log() const { return log_; }

 private:
  std::string log_;
};

/// Runs a hook at each release, so a test can move the clock or feed keys
/// while a loop polls; keeps what the last release was asked.
class FakeTimeSlice : public TimeSlice {
 public:
  std::function<void()> onRelease;  ///< run at each release, when set
  int releases = 0;                 ///< releases so far
  int lastDueMs = kUntilDue;        ///< the last release's deadline
  WakeOn lastWake = kWakeOnInput;   ///< what the last release would wake for
  void Release(int dueMs = kUntilDue, WakeOn wake = kWakeOnInput) override {
    ++releases;
    lastDueMs = dueMs;
    lastWake = wake;
    if (onRelease) onRelease();
  }
};

/// Keeps the call log's lines, as the kit formats them, in the vector given.
class RecordingLog : public LogSink {
 public:
  /// lines: where each line goes; it must outlive the log.
  explicit RecordingLog(std::vector<std::string>& lines) : lines_(lines) {}
  bool Write(std::string_view line, std::string&) override {
    lines_.emplace_back(line);
    return true;
  }

 private:
  std::vector<std::string>& lines_;
};

/// The sysop's shell: counts its runs, and fails when told to.
class FakeShell : public Shell {
 public:
  int runs = 0;                 ///< the shell's runs so far
  bool fails = false;           ///< Run fails with "shell could not be started"
  std::function<void()> onRun;  ///< run in the shell's place, when set
  bool Run(std::string& error) override;
};

/// Hands out a FakeSerialPort, or fails with a set reason. The fake outlives
/// the handle the kit closes and drops, so a test reads what was sent after
/// the call has ended.
class FakeConnections : public Connections {
 public:
  FakeSerialPort* port = nullptr;  ///< the port handed out by the last Open
  /// The port the next Open hands out (and the last one handed out), so a
  /// test can queue the caller's bytes before the door starts.
  FakeSerialPort& Next();
  ConnectionRequest lastRequest;  ///< what the last Open was asked
  std::string failure;            ///< non-empty: Open fails with it
  std::unique_ptr<SerialPort> Open(const ConnectionRequest& request, std::string& error) override;
  /// What Probe says of each descriptor; one not listed is closed.
  std::map<int, HandleKind> handles;
  HandleKind Probe(int fd) override;

 private:
  std::shared_ptr<FakeSerialPort> next_;
};

/// Every device faked, and the Platform over them.
struct FakePlatform {
  /// The fakes, each for the test to steer and read.
  ///@{
  PcScreen video;
  FakeKeyboard keyboard;
  FakeClock clock;
  RecordingSpeaker speaker;
  FakeTimeSlice timeSlice;
  FakeShell shell;
  FakeConnections connections;
  ///@}
  /// The Platform a Session is built over: Session s{fake.pc}.
  Platform pc{video, keyboard, clock, speaker, timeSlice, shell, connections};
};

}  // namespace doorkit
