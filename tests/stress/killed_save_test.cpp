// The door killed outright at random moments of a save, over and over in one
// directory on a tmpfs, each kill followed by a call that answers N: what the
// BBS shows then is always one rotation (the store's message on both screens,
// over the message before it), and the next save follows on from it. Every
// other kill meets a door whose renames are slowed, so that kills land in the
// middle of putting the files in place too.
#include <gtest/gtest.h>

#include <random>

#include "door/screens.h"
#include "stress/saves.h"

namespace ws41::stress {
namespace {

constexpr int kKills = 100;
constexpr const char* kSlowRename = "WS41_SLOW_RENAME_MS=3";

Message Typed(int run) {
  Message m{"John Doe", {}};
  for (int i = 0; i < 7; ++i)
    m.lines[i] = "run " + std::to_string(run) + " line " + std::to_string(i + 1);
  return m;
}

// The drop file as the BBS wrote it, or as the door writes it back: the same
// lines but for the minutes left.
bool WholeDropFile(const std::string& text) {
  if (text == Bbs::DoorSys()) return true;
  auto was = CrLfLines(Bbs::DoorSys()), now = CrLfLines(text);
  if (now.size() != was.size() || text.substr(text.size() - 2) != "\r\n") return false;
  for (std::size_t i = 0; i < was.size(); ++i)
    if (i != 18 && now[i] != was[i]) return false;
  return now[18] == "45" || now[18] == "44";
}

// What a replace killed before its rename left: NAME.<process>.XXXXXX.tmp,
// in the door's directory or in its lock.
std::size_t Leftovers(const std::filesystem::path& dir) {
  std::size_t n = 0;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir))
    n += e.path().filename().string().ends_with(".tmp");
  return n;
}

DoorProcess::Options Door(bool slow) {
  DoorProcess::Options o = DoorProcess::WithArgs({"WS41.CFG", "-N1"}, Caller::Socket, false, {});
  if (slow) {
    o.program = PRELOADABLE_DOOR;  // the installed door is static: nothing preloads into it
    o.env = {kSlowRename, "LD_PRELOAD=" WS41_JOURNAL_SHIM};
  }
  return o;
}

// The rotation the BBS shows: the store's message on both screens, over the
// one before it; nothing when the files do not make one.
std::optional<Save> Rotation(const std::filesystem::path& dir) {
  auto store = ParseStoreText(ReadFile(dir / "LastMsg.WS4"));
  auto ans = ParseScreen(true, ReadFile(dir / "AUTO.ANS"));
  auto asc = ParseScreen(false, ReadFile(dir / "AUTO.ASC"));
  if (!store || !ans || !asc || ans->now != *store || asc->now != *store ||
      ans->earlier != asc->earlier)
    return std::nullopt;
  return ans;
}

TEST(KilledSave, EveryKillIsFollowedByOneRotation) {
  ShmDir tmp;
  Bbs bbs(tmp.path());
  WriteFile(bbs.dir / "DOOR.SYS", Bbs::DoorSys());
  const Message first{"Old Timer", {"old one", "", "", "", "", "", ""}};
  WriteFile(bbs.dir / "LastMsg.WS4", StoreText(first));
  WriteFile(bbs.dir / "AUTO.ANS", ScreenText(true, first, first));
  WriteFile(bbs.dir / "AUTO.ASC", ScreenText(false, first, first));

  // How long a save takes here, from "Saving..." on the caller's screen to
  // the end, with the renames as they are and slowed.
  double saveSeconds[2] = {0, 0};
  for (bool slow : {false, true}) {
    for (int run = 0; run < 3; ++run) {
      DoorProcess door(bbs.dir, Door(slow));
      door.Answer(Keys(Typed(-1)));
      ASSERT_TRUE(door.WaitFor("Saving... Please wait...")) << door.Errors();
      auto from = std::chrono::steady_clock::now();
      ASSERT_EQ(door.ExitCode(), 0) << door.Errors();
      saveSeconds[slow] = std::max(saveSeconds[slow], Seconds(from));
    }
  }
  auto shown = Rotation(bbs.dir);
  ASSERT_TRUE(shown);

  std::mt19937 random(20261224);
  int killedMidway = 0, finishedByTheNextCall = 0, saved = 0;
  for (int run = 1; run <= kKills; ++run) {
    const bool slow = run % 2 == 0;
    const Message now = Typed(run);
    {
      DoorProcess door(bbs.dir, Door(slow));
      door.Answer(Keys(now));
      ASSERT_TRUE(door.WaitFor("Saving... Please wait...")) << door.Errors();
      std::uniform_int_distribution<int> micros(0, static_cast<int>(saveSeconds[slow] * 1e6));
      // A spin, not a sleep: a save on a tmpfs takes less than a sleep's slack.
      const auto until =
          std::chrono::steady_clock::now() + std::chrono::microseconds(micros(random));
      while (std::chrono::steady_clock::now() < until) {
      }
      door.Signal(SIGKILL);
      const int code = door.ExitCode();
      ASSERT_TRUE(code == 0 || code == 128 + SIGKILL) << code;
      killedMidway += code != 0;
    }
    finishedByTheNextCall += std::filesystem::exists(bbs.dir / kSaveLockName / kSaveRecordName);
    {
      DoorProcess door(bbs.dir, {"WS41.CFG", "-N1"});
      ASSERT_TRUE(door.WaitFor("Y/N")) << door.Errors();
      door.Send("n");
      ASSERT_EQ(door.ExitCode(), 0) << "run " << run << ": " << door.Errors();
    }
    auto after = Rotation(bbs.dir);
    ASSERT_TRUE(after) << "run " << run << " (" << (slow ? "slow" : "plain")
                       << " renames): not one rotation\n"
                       << ReadFile(bbs.dir / "LastMsg.WS4") << ReadFile(bbs.dir / "AUTO.ASC");
    // Either the killed save never began to take effect, or it is whole.
    const bool unchanged = after->now == shown->now && after->earlier == shown->earlier;
    const bool whole = after->now == now && after->earlier == shown->now;
    ASSERT_TRUE(unchanged || whole) << "run " << run;
    saved += whole;
    EXPECT_TRUE(WholeDropFile(ReadFile(bbs.dir / "DOOR.SYS"))) << "run " << run;
    EXPECT_FALSE(std::filesystem::exists(bbs.dir / kSaveLockName / kSaveRecordName))
        << "run " << run;
    shown = after;
  }
  {
    DoorProcess door(bbs.dir, {"WS41.CFG", "-N1"});
    door.Answer(Keys(Typed(0)));
    ASSERT_EQ(door.ExitCode(), 0) << door.Errors();
  }
  auto last = Rotation(bbs.dir);
  ASSERT_TRUE(last);
  EXPECT_EQ(last->now, Typed(0));
  EXPECT_EQ(last->earlier, shown->now) << "the next save follows on from what the BBS showed";
  EXPECT_EQ(Leftovers(bbs.dir), 0u) << "the next save removes what killed saves left";
  std::cout << "a save takes " << saveSeconds[0] * 1e6 << " us (" << saveSeconds[1] * 1e6
            << " us with slowed renames); killed before the end: " << killedMidway << " of "
            << kKills << "; finished by the next call: " << finishedByTheNextCall
            << "; saved whole: " << saved << "\n";
}

}  // namespace
}  // namespace ws41::stress
