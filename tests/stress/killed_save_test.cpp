// The door killed outright at random moments of a save, over and over in one
// directory on a tmpfs: every file the BBS reads must be a whole file, the one
// from before the save or the one the save meant to write.
#include <gtest/gtest.h>

#include <random>

#include "stress/saves.h"

namespace ws41::stress {
namespace {

Message Typed(int run) {
  Message m{"John Doe", {}};
  for (int i = 0; i < 7; ++i) m.lines[i] = "run " + std::to_string(run) + " line " + std::to_string(i + 1);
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

// What a replace killed before its rename left: NAME.<process>.XXXXXX.tmp.
std::size_t Leftovers(const std::filesystem::path& dir) {
  std::size_t n = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir)) n += e.path().filename().string().ends_with(".tmp");
  return n;
}

TEST(KilledSave, EveryFileIsWholeOldOrWholeNew) {
  ShmDir tmp;
  Bbs bbs(tmp.path());
  WriteFile(bbs.dir / "DOOR.SYS", Bbs::DoorSys());
  Message stored{"Old Timer", {"old one", "", "", "", "", "", ""}};
  WriteFile(bbs.dir / "LastMsg.WS4", StoreText(stored));

  // How long a save takes here, from "Saving..." on the caller's screen to the end.
  double saveSeconds = 0;
  for (int run = 0; run < 3; ++run) {
    DoorProcess door(bbs.dir, {"WS41.CFG", "-N1"});
    door.Answer(Keys(Typed(-1)));
    ASSERT_TRUE(door.WaitFor("Saving... Please wait...")) << door.Errors();
    auto from = std::chrono::steady_clock::now();
    ASSERT_EQ(door.ExitCode(), 0) << door.Errors();
    saveSeconds = std::max(saveSeconds, Seconds(from));
  }
  WriteFile(bbs.dir / "LastMsg.WS4", StoreText(stored));
  WriteFile(bbs.dir / "AUTO.ANS", ScreenText(true, stored, stored));
  WriteFile(bbs.dir / "AUTO.ASC", ScreenText(false, stored, stored));

  std::mt19937 random(20261224);
  std::uniform_int_distribution<int> micros(0, static_cast<int>(saveSeconds * 1e6));
  int killedMidway = 0, screensOnly = 0;
  std::size_t killedLeft = 0;
  for (int run = 1; run <= 200; ++run) {
    const std::string oldStore = ReadFile(bbs.dir / "LastMsg.WS4");
    const std::string oldAns = ReadFile(bbs.dir / "AUTO.ANS");
    const std::string oldAsc = ReadFile(bbs.dir / "AUTO.ASC");
    auto earlier = ParseStoreText(oldStore);
    ASSERT_TRUE(earlier) << "run " << run << ": store " << oldStore;
    const Message now = Typed(run);
    {
      DoorProcess door(bbs.dir, {"WS41.CFG", "-N1"});
      door.Answer(Keys(now));
      ASSERT_TRUE(door.WaitFor("Saving... Please wait...")) << door.Errors();
      // A spin, not a sleep: a save on a tmpfs takes less than a sleep's slack.
      const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(micros(random));
      while (std::chrono::steady_clock::now() < until) {
      }
      door.Signal(SIGKILL);
      const int code = door.ExitCode();
      ASSERT_TRUE(code == 0 || code == 128 + SIGKILL) << code;
      if (code != 0) ++killedMidway;
    }
    const std::string store = ReadFile(bbs.dir / "LastMsg.WS4");
    const std::string ans = ReadFile(bbs.dir / "AUTO.ANS");
    const std::string asc = ReadFile(bbs.dir / "AUTO.ASC");
    EXPECT_TRUE(store == oldStore || store == StoreText(now)) << "run " << run << ": " << store;
    EXPECT_TRUE(ans == oldAns || ans == ScreenText(true, now, *earlier)) << "run " << run << ": " << ans;
    EXPECT_TRUE(asc == oldAsc || asc == ScreenText(false, now, *earlier)) << "run " << run << ": " << asc;
    EXPECT_TRUE(WholeDropFile(ReadFile(bbs.dir / "DOOR.SYS"))) << "run " << run;
    if (store == oldStore && ans != oldAns) ++screensOnly;
    killedLeft += Leftovers(bbs.dir);
    if (::testing::Test::HasFailure()) break;
  }
  {
    DoorProcess door(bbs.dir, {"WS41.CFG", "-N1"});
    door.Answer(Keys(Typed(0)));
    ASSERT_EQ(door.ExitCode(), 0) << door.Errors();
  }
  EXPECT_EQ(Leftovers(bbs.dir), 0u) << "the next save removes what killed saves left";
  std::cout << "temporary files left by killed saves: " << killedLeft << " (each removed by the next save)\n";
  std::cout << "a save takes " << saveSeconds * 1e6 << " us; killed before the end: " << killedMidway << " of 200; screens new, store old: "
            << screensOnly << "\n";
}

}  // namespace
}  // namespace ws41::stress
