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

class FakeClock : public Clock {
 public:
  FakeClock(int hours = 12, int minutes = 0, int seconds = 0, int hundredths = 0) {
    Set(hours, minutes, seconds, hundredths);
  }
  void Set(int hours, int minutes, int seconds, int hundredths = 0) {
    hundredthsOfDay_ = ((hours * 60 + minutes) * 60 + seconds) * 100 + hundredths;
  }
  // Moves on by a number of seconds (fractions to the hundredth); wraps at midnight.
  void Advance(double seconds);
  TimeOfDay Now() override;

 private:
  long hundredthsOfDay_ = 0;
};

class FakeKeyboard : public Keyboard {
 public:
  void Press(std::string key) { keys_.push_back(std::move(key)); }
  void PressExtended(int scanCode) { keys_.push_back(std::string{'\0', static_cast<char>(scanCode)}); }
  std::string ReadKey() override;
  bool KeyWaiting() override { return !keys_.empty(); }
  bool Empty() const { return keys_.empty(); }

 private:
  std::deque<std::string> keys_;
};

class FakeSerialPort : public SerialPort {
 public:
  void Receive(std::string_view bytes) { input_.append(bytes); }
  // What reached the caller: everything sent, but what a held line keeps.
  const std::string& Sent() const { return sent_; }
  void ClearSent() { sent_.clear(); }
  // The text of each SendString call, in order.
  const std::vector<std::string>& Writes() const { return writes_; }
  // A line that takes nothing (the caller's XOFF): what is sent waits in
  // PendingOutput until the line is let go, when it arrives whole.
  void HoldLine(bool held);
  void DropCarrier() { carrier_ = false; }
  bool Closed() const { return closed_; }
  bool Dtr() const { return dtr_; }
  bool Watching() const { return watch_; }

  void Close() override { closed_ = true; }
  void FlushInput() override { input_.clear(); }
  bool BytesWaiting() override { return !input_.empty(); }
  std::uint8_t ReadByte() override;
  void SendString(std::string_view bytes) override;
  bool CarrierLost() override { return !carrier_; }
  void CarrierWatch(bool on) override { watch_ = on; }
  void SetDtr(bool raised) override { dtr_ = raised; }
  std::size_t PendingOutput() const override { return held_.size(); }

 private:
  std::string input_;
  std::string sent_;
  std::string held_;
  bool lineHeld_ = false;
  std::vector<std::string> writes_;
  bool carrier_ = true;
  bool closed_ = false;
  bool dtr_ = true;
  bool watch_ = false;
};

class RecordingSpeaker : public Speaker {
 public:
  void Tone(int frequencyHz, int durationMs) override;
  void PlayTune(std::string_view music) override;
  const std::string& Log() const { return log_; }

 private:
  std::string log_;
};

// Runs a hook at each release, so a test can move the clock or feed keys
// while a loop polls; keeps what the last release was asked.
class FakeTimeSlice : public TimeSlice {
 public:
  std::function<void()> onRelease;
  int releases = 0;
  int lastDueMs = kUntilDue;
  WakeOn lastWake = kWakeOnInput;
  void Release(int dueMs = kUntilDue, WakeOn wake = kWakeOnInput) override {
    ++releases;
    lastDueMs = dueMs;
    lastWake = wake;
    if (onRelease) onRelease();
  }
};

class FakeShell : public Shell {
 public:
  int runs = 0;
  bool fails = false;
  std::function<void()> onRun;
  bool Run(std::string& error) override;
};

// Hands out a FakeSerialPort, or fails with a set reason. The fake outlives
// the handle the kit closes and drops, so a test reads what was sent after
// the call has ended.
class FakeConnections : public Connections {
 public:
  FakeSerialPort* port = nullptr;  // the port handed out by the last Open
  // The port the next Open hands out (and the last one handed out), so a
  // test can queue the caller's bytes before the door starts.
  FakeSerialPort& Next();
  ConnectionRequest lastRequest;
  std::string failure;             // non-empty: Open fails with it
  std::unique_ptr<SerialPort> Open(const ConnectionRequest& request,
                                   std::string& error) override;
  // What Probe says of each descriptor; one not listed is closed.
  std::map<int, HandleKind> handles;
  HandleKind Probe(int fd) override;

 private:
  std::shared_ptr<FakeSerialPort> next_;
};

// Every device faked, and the Platform over them.
struct FakePlatform {
  PcScreen video;
  FakeKeyboard keyboard;
  FakeClock clock;
  RecordingSpeaker speaker;
  FakeTimeSlice timeSlice;
  FakeShell shell;
  FakeConnections connections;
  Platform pc{video, keyboard, clock, speaker, timeSlice, shell, connections};
};

}  // namespace doorkit
