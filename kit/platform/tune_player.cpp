#include "kit/platform/tune_player.h"

#include <linux/kd.h>
#include <sys/ioctl.h>
#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace doorkit {

namespace {

// The PC's timer chip counts at this rate; a tone is a divisor of it.
constexpr double kTimerHz = 1193180.0;

double NowMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) * 1000.0 + static_cast<double>(ts.tv_nsec) / 1e6;
}

timespec At(double ms) {
  timespec ts{};
  ts.tv_sec = static_cast<time_t>(ms / 1000.0);
  ts.tv_nsec = static_cast<long>((ms - static_cast<double>(ts.tv_sec) * 1000.0) * 1e6);
  return ts;
}

// KDMKTONE, not KIOCSOUND, sounds each note: the kernel ends the tone when
// its time is up, so a door that is killed mid-note leaves no speaker
// sounding. KIOCSOUND 0 stops a tone early.
void ConsoleSound(int fd, int hz, int ms) {
  if (hz <= 0) {
    ioctl(fd, KIOCSOUND, 0);
    return;
  }
  const long count = std::lround(kTimerHz / hz);
  if (count < 1 || count > 0xFFFF) return;  // outside what the timer chip can sound
  const long length = std::clamp(ms, 1, 0xFFFF);
  ioctl(fd, KDMKTONE, static_cast<unsigned long>(length << 16 | count));
}

}  // namespace

TunePlayer::TunePlayer(Sound sound)
    : sound_(std::move(sound)),
      timer_(timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK)) {}

TunePlayer::~TunePlayer() {
  if (playing_) sound_(0, 0);
  if (timer_ >= 0) close(timer_);
}

std::unique_ptr<TunePlayer> TunePlayer::ForConsole(int fd) {
  int type = 0;
  if (ioctl(fd, KDGKBTYPE, &type) != 0) return nullptr;
  return std::make_unique<TunePlayer>([fd](int hz, int ms) { ConsoleSound(fd, hz, ms); });
}

void TunePlayer::Play(std::string_view music) {
  for (const Note& note : ParseMusic(music)) {
    if (notes_.size() >= kNotesHeld) break;
    notes_.push_back(note);
  }
  if (!playing_) {
    dueMs_ = NowMs();
    Next();
  }
}

// Each note ends at the sum of the lengths before it, so a long tune keeps
// its time however late the timer wakes.
void TunePlayer::Next() {
  while (!notes_.empty()) {
    const Note note = notes_.front();
    notes_.pop_front();
    dueMs_ += note.durationMs;
    const double left = dueMs_ - NowMs();
    if (left < 1) continue;  // too short to sound, or already late
    if (note.frequencyHz > 0)
      sound_(static_cast<int>(std::lround(note.frequencyHz)), static_cast<int>(left));
    itimerspec when{};
    when.it_value = At(dueMs_);
    playing_ = timer_ >= 0 && timerfd_settime(timer_, TFD_TIMER_ABSTIME, &when, nullptr) == 0;
    if (playing_) return;
  }
  playing_ = false;
}

void TunePlayer::AddDescriptors(std::vector<int>& descriptors) {
  if (playing_) descriptors.push_back(timer_);
}

void TunePlayer::Serve(const std::vector<int>& ready) {
  if (!playing_ || std::find(ready.begin(), ready.end(), timer_) == ready.end()) return;
  std::uint64_t expirations = 0;
  if (read(timer_, &expirations, sizeof expirations) != sizeof expirations) return;
  Next();
}

}  // namespace doorkit
