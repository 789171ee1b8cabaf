/*
 * Plays a test's side of each device: input is queued and read back in order, output is kept as
 * text, and time moves only by Advance or Set. FakeConnections shares one port between the test
 * and the SharedPort handle that Open returns, and the handle forwards its calls. What was sent
 * thus stays readable once the handle is gone, and a later Open gives the same port with its state
 * kept.
 */
#include "kit/testing/fakes.h"

#include <cmath>

namespace doorkit {

namespace {
constexpr long kHundredthsPerDay = 86400L * 100;

// The kit's handle on a fake that the test keeps.
class SharedPort : public SerialPort {
 public:
  explicit SharedPort(std::shared_ptr<FakeSerialPort> fake) : fake_(std::move(fake)) {}
  void Close() override { fake_->Close(); }
  void FlushInput() override { fake_->FlushInput(); }
  bool BytesWaiting() override { return fake_->BytesWaiting(); }
  std::uint8_t ReadByte() override { return fake_->ReadByte(); }
  void SendString(std::string_view bytes) override { fake_->SendString(bytes); }
  bool CarrierLost() override { return fake_->CarrierLost(); }
  void CarrierWatch(bool on) override { fake_->CarrierWatch(on); }
  void SetDtr(bool raised) override { fake_->SetDtr(raised); }
  void Flush() override { fake_->Flush(); }
  std::size_t PendingOutput() const override { return fake_->PendingOutput(); }
  CallerTerminal Terminal() const override { return fake_->Terminal(); }

 private:
  std::shared_ptr<FakeSerialPort> fake_;
};
}  // namespace

void FakeClock::Advance(double seconds) {
  hundredthsOfDay_ += std::lround(seconds * 100);
  hundredthsOfDay_ %= kHundredthsPerDay;
  // The remainder keeps the sign of a negative total, so a step back past midnight is lifted by
  // one day: 0:00 less 1 second is -100, then 8639900, which is 23:59:59.
  if (hundredthsOfDay_ < 0) hundredthsOfDay_ += kHundredthsPerDay;
}

TimeOfDay FakeClock::Now() {
  long h = hundredthsOfDay_;
  TimeOfDay t;
  t.hundredths = static_cast<std::int16_t>(h % 100);
  h /= 100;
  t.seconds = static_cast<std::int16_t>(h % 60);
  h /= 60;
  t.minutes = static_cast<std::int16_t>(h % 60);
  t.hours = static_cast<std::int16_t>(h / 60);
  return t;
}

std::string FakeKeyboard::ReadKey() {
  if (keys_.empty()) return {};
  std::string key = std::move(keys_.front());
  keys_.pop_front();
  return key;
}

std::uint8_t FakeSerialPort::ReadByte() {
  if (input_.empty()) return 0;
  auto b = static_cast<std::uint8_t>(input_.front());
  input_.erase(0, 1);
  return b;
}

void FakeSerialPort::SendString(std::string_view bytes) {
  // With the carrier watched and lost the bytes vanish, unrecorded even in Writes; unwatched, they
  // are still recorded.
  if (watch_ && !carrier_) return;
  (lineHeld_ ? held_ : sent_).append(bytes);
  writes_.emplace_back(bytes);
}

void FakeSerialPort::Flush() {
  // Searches everything sent since the last ClearSent, so the text may span several sends; held
  // bytes do not count.
  if (typedThen_.empty() || sent_.find(awaited_) == std::string::npos) return;
  input_ += typedThen_;
  // Emptied so that the keys come once.
  typedThen_.clear();
}

void FakeSerialPort::HoldLine(bool held) {
  lineHeld_ = held;
  if (held) return;
  sent_ += held_;
  held_.clear();
}

void RecordingSpeaker::Tone(int frequencyHz, int durationMs) {
  log_ += "tone " + std::to_string(frequencyHz) + " " + std::to_string(durationMs) + "\n";
}

void RecordingSpeaker::PlayTune(std::string_view music) {
  log_ += "tune ";
  log_.append(music);
  log_ += "\n";
}

bool FakeShell::Run(std::string& error) {
  ++runs;
  // The hook runs even when the shell is to fail, and may itself set fails, which is read
  // afterwards.
  if (onRun) onRun();
  if (fails) error = "shell could not be started";
  return !fails;
}

std::unique_ptr<SerialPort> FakeConnections::Open(const ConnectionRequest& request,
                                                  std::string& error) {
  lastRequest = request;
  if (!failure.empty()) {
    error = failure;
    port = nullptr;
    return nullptr;
  }
  Next();
  port = next_.get();
  return std::make_unique<SharedPort>(next_);
}

HandleKind FakeConnections::Probe(int fd) {
  // A lookup by find leaves the test's map without new entries.
  auto it = handles.find(fd);
  return it == handles.end() ? HandleKind::Closed : it->second;
}

FakeSerialPort& FakeConnections::Next() {
  if (!next_) next_ = std::make_shared<FakeSerialPort>();
  return *next_;
}

}  // namespace doorkit
