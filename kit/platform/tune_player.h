#pragma once
// ANSI music and PlayMusic on the PC speaker, where the sysop's terminal is
// the Linux text console: a tune's notes one after the other, each sounded
// by the kernel for its length (KDMKTONE), the next one started by a timer,
// so that nothing waits while a tune plays. On any other terminal there is
// no speaker to reach, and tunes are silent.
#include <deque>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "kit/codecs/music.h"
#include "kit/platform/linux_devices.h"

namespace doorkit {

class TunePlayer : public WaitSource {
 public:
  // Notes held at most: the rest of a longer stream of tunes is dropped.
  static constexpr std::size_t kNotesHeld = 4096;

  // sound(hz, ms) starts a tone that stops by itself after ms; hz 0 stops
  // any tone now.
  using Sound = std::function<void(int hz, int ms)>;
  explicit TunePlayer(Sound sound);
  ~TunePlayer() override;
  TunePlayer(const TunePlayer&) = delete;
  TunePlayer& operator=(const TunePlayer&) = delete;

  // A player on the speaker of the Linux console fd is; null on any other
  // terminal.
  static std::unique_ptr<TunePlayer> ForConsole(int fd);

  // Queues the tune's notes after those still to play.
  void Play(std::string_view music);
  bool Playing() const { return playing_; }

  // The timer is waited on only while a tune plays.
  void AddDescriptors(std::vector<int>& descriptors) override;
  void Serve(const std::vector<int>& ready) override;

 private:
  void Next();

  Sound sound_;
  int timer_ = -1;
  bool playing_ = false;
  double dueMs_ = 0;  // monotonic time the note now sounding ends
  std::deque<Note> notes_;
};

}  // namespace doorkit
