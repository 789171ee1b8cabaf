#include "kit/platform/tune_player.h"

#include <poll.h>

#include <gtest/gtest.h>

#include <chrono>
#include <utility>
#include <vector>

namespace doorkit {
namespace {

using Tone = std::pair<int, int>;  // hz, ms

// Serves the player's timer until the tune is over (two seconds at most).
void PlayOut(TunePlayer& player) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (player.Playing() && std::chrono::steady_clock::now() < end) {
    std::vector<int> fds;
    player.AddDescriptors(fds);
    ASSERT_EQ(fds.size(), 1u);
    pollfd p{fds[0], POLLIN, 0};
    if (poll(&p, 1, 500) > 0) player.Serve(fds);
  }
}

// Notes one after the other, each for its length and no longer; rests sound
// nothing; a tune that comes while one plays follows it.
TEST(TunePlayerTest, NotesSoundInTurnEachForItsLength) {
  std::vector<Tone> tones;
  TunePlayer player([&](int hz, int ms) { tones.emplace_back(hz, ms); });
  std::vector<int> fds;
  player.AddDescriptors(fds);
  EXPECT_TRUE(fds.empty()) << "no timer to wait on while nothing plays";

  // T255 L32: 29.4 ms a note, played legato.
  player.Play("MLT255L32O3CP32D");
  ASSERT_EQ(tones.size(), 1u) << "the first note sounds at once";
  player.Play("MLT255L32O3E");
  PlayOut(player);
  ASSERT_EQ(tones.size(), 3u);
  EXPECT_EQ(tones[0].first, 262);
  EXPECT_EQ(tones[1].first, 294);
  EXPECT_EQ(tones[2].first, 330);
  for (const Tone& t : tones) {
    EXPECT_GE(t.second, 1);
    EXPECT_LE(t.second, 30);
  }
  EXPECT_FALSE(player.Playing());
}

TEST(TunePlayerTest, AToneSoundingWhenThePlayerGoesIsStopped) {
  std::vector<Tone> tones;
  {
    TunePlayer player([&](int hz, int ms) { tones.emplace_back(hz, ms); });
    player.Play("MLT120L1O3A");  // two seconds
  }
  ASSERT_EQ(tones.size(), 2u);
  EXPECT_EQ(tones[0].first, 440);
  EXPECT_EQ(tones[1], Tone(0, 0));
}

TEST(TunePlayerTest, ATerminalThatIsNoLinuxConsoleHasNoSpeaker) {
  EXPECT_EQ(TunePlayer::ForConsole(-1), nullptr);
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  EXPECT_EQ(TunePlayer::ForConsole(fds[1]), nullptr);
  close(fds[0]);
  close(fds[1]);
}

}  // namespace
}  // namespace doorkit
