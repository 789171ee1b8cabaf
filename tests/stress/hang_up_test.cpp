// A caller who goes away at any wait of the door: by the line closing, by a
// hang-up signal or by a stop signal. The door must end at once and cleanly,
// with the drop file written back and the sysop's terminal as it was.
#include <gtest/gtest.h>

#include "stress/door_process.h"

namespace ws41::stress {
namespace {

enum class Gone { LineClosed, Hangup, Terminate };

struct HangUpCase {
  // 0: the question; 1-7: that line; 8: a chat the sysop began at the
  // question; 9: the kit's light-bar menu, in a door made for it
  int wait;
  Gone how;
};

std::string HowName(const ::testing::TestParamInfo<Gone>& info) {
  static const char* how[] = {"LineClosed", "Sighup", "Sigterm"};
  return how[static_cast<int>(info.param)];
}

std::string Name(const ::testing::TestParamInfo<HangUpCase>& info) {
  static const char* how[] = {"LineClosed", "Sighup", "Sigterm"};
  std::string at = info.param.wait == 0   ? "Question"
                   : info.param.wait == 8 ? "Chat"
                   : info.param.wait == 9 ? "Menu"
                                          : "Line" + std::to_string(info.param.wait);
  return at + "_" + how[static_cast<int>(info.param.how)];
}

class HangUp : public ::testing::TestWithParam<HangUpCase> {};

TEST_P(HangUp, EndsAtOnceWithTheDropFileWrittenBackAndTheTerminalPutBack) {
  ShmDir tmp;
  Bbs bbs(tmp.path());
  WriteFile(bbs.dir / "DOOR.SYS", Bbs::DoorSys());
  WriteFile(bbs.dir / "LastMsg.WS4", "Old Timer\r\nold one\r\n\r\n\r\n\r\n\r\n\r\n\r\n");
  const int wait = GetParam().wait;
  DoorProcess::Options o;
  o.console = true;
  o.args = {"WS41.CFG", "-N1"};
  if (wait == 9) o.program = MENU_DOOR;
  DoorProcess door(bbs.dir, o);
  ASSERT_TRUE(door.WaitFor(wait == 9 ? "Pick one" : "Do you wish to change the AutoMessage? Y/N"))
      << door.Errors();
  if (wait == 8) {
    const std::size_t asked = door.Received().size();
    door.SendConsole("\x1b[21~");  // F10
    ASSERT_TRUE(door.WaitFor("Jane Sysop", 5, asked)) << "the chat's head on the caller's screen";
  } else if (wait >= 1 && wait <= 7) {
    door.Send("y");
    for (int n = 1; n < wait; ++n) {
      ASSERT_TRUE(door.WaitFor("Line #" + std::to_string(n) + " ->"));
      door.Send("typed " + std::to_string(n) + "\r");
    }
    ASSERT_TRUE(door.WaitFor("Line #" + std::to_string(wait) + " ->"));
  }
  ASSERT_FALSE(door.ConsoleModeRestored()) << "the door runs its terminal raw";
  const auto gone = std::chrono::steady_clock::now();
  switch (GetParam().how) {
    case Gone::LineClosed: door.CloseCaller(); break;
    case Gone::Hangup: door.Signal(SIGHUP); break;
    case Gone::Terminate: door.Signal(SIGTERM); break;
  }
  ASSERT_EQ(door.ExitCode(5), 0) << door.Errors();
  EXPECT_LT(std::chrono::duration<double>(door.Ended() - gone).count(), 1.0);

  // Nothing half-typed is saved; the drop file comes back with the time left.
  EXPECT_FALSE(std::filesystem::exists(bbs.dir / "AUTO.ANS"));
  EXPECT_EQ(ReadFile(bbs.dir / "LastMsg.WS4"), "Old Timer\r\nold one\r\n\r\n\r\n\r\n\r\n\r\n\r\n");
  auto before = CrLfLines(Bbs::DoorSys());
  auto after = CrLfLines(ReadFile(bbs.dir / "DOOR.SYS"));
  ASSERT_EQ(after.size(), before.size());
  for (std::size_t i = 0; i < before.size(); ++i) {
    if (i == 18) EXPECT_TRUE(after[i] == "45" || after[i] == "44") << after[i];
    else EXPECT_EQ(after[i], before[i]) << "line " << i + 1;
  }
  EXPECT_TRUE(door.ConsoleModeRestored());
  // The one line on standard error says how the call ended.
  const std::map<Gone, std::string> said{{Gone::LineClosed, "caller hung up"},
                                         {Gone::Hangup, "caller hung up (SIGHUP)"},
                                         {Gone::Terminate, "signal SIGTERM"}};
  const std::string program = wait == 9 ? "menu_door" : "ws41";
  EXPECT_EQ(door.Errors(), program + ": the call ended: " + said.at(GetParam().how) + "\n");
  // The call log has the start, the write-back with the time left, the end.
  const std::vector<std::string> log = CallLog(bbs.dir, program);
  ASSERT_GE(log.size(), 3u);
  EXPECT_TRUE(log.front().starts_with("node 1 John Doe: start: ")) << log.front();
  EXPECT_TRUE(log[log.size() - 2].starts_with("node 1 John Doe: drop file written back: 4"))
      << log[log.size() - 2];
  EXPECT_EQ(log.back(), "node 1 John Doe: end: " + said.at(GetParam().how));
}

std::vector<HangUpCase> AllWaits() {
  std::vector<HangUpCase> cases;
  for (int wait = 0; wait <= 9; ++wait)
    for (Gone how : {Gone::LineClosed, Gone::Hangup, Gone::Terminate}) cases.push_back({wait, how});
  return cases;
}

// A caller who stops the door's output with XOFF and then goes: the door,
// held in its send, still ends at once.
class HangUpWhileHeld : public ::testing::TestWithParam<Gone> {};

TEST_P(HangUpWhileHeld, EndsAtOnce) {
  ShmDir tmp;
  Bbs bbs(tmp.path());
  WriteFile(bbs.dir / "DOOR.SYS", Bbs::DoorSys());
  DoorProcess door(bbs.dir, {"WS41.CFG", "-N1"}, Caller::Socket, true);
  ASSERT_TRUE(door.WaitFor("Do you wish to change the AutoMessage? Y/N")) << door.Errors();
  door.Send("\x13y");  // XOFF, then Y: the instructions wait to be sent
  door.Pump(100);
  EXPECT_EQ(door.Received().find("You have up to 60"), std::string::npos) << "held by XOFF";
  ASSERT_FALSE(door.Exited(0));
  const auto gone = std::chrono::steady_clock::now();
  switch (GetParam()) {
    case Gone::LineClosed: door.CloseCaller(); break;
    case Gone::Hangup: door.Signal(SIGHUP); break;
    case Gone::Terminate: door.Signal(SIGTERM); break;
  }
  ASSERT_EQ(door.ExitCode(5), 0) << door.Errors();
  EXPECT_LT(std::chrono::duration<double>(door.Ended() - gone).count(), 1.0);
  EXPECT_TRUE(door.ConsoleModeRestored());
  EXPECT_EQ(CrLfLines(ReadFile(bbs.dir / "DOOR.SYS")).size(), CrLfLines(Bbs::DoorSys()).size());
}

INSTANTIATE_TEST_SUITE_P(EveryWay, HangUpWhileHeld,
                         ::testing::Values(Gone::LineClosed, Gone::Hangup, Gone::Terminate),
                         HowName);

// The menu door itself works: a hot key chooses, and the door ends as ever.
TEST(MenuDoor, TakesAHotKeyAndEnds) {
  ShmDir tmp;
  Bbs bbs(tmp.path());
  WriteFile(bbs.dir / "DOOR.SYS", Bbs::DoorSys());
  DoorProcess::Options o;
  o.args = {"WS41.CFG", "-N1"};
  o.program = MENU_DOOR;
  DoorProcess door(bbs.dir, o);
  ASSERT_TRUE(door.WaitFor("Pick one")) << door.Errors();
  door.Send("s");
  EXPECT_TRUE(door.WaitFor("chose 2"));
  EXPECT_EQ(door.ExitCode(), 0) << door.Errors();
}

INSTANTIATE_TEST_SUITE_P(EveryWait, HangUp, ::testing::ValuesIn(AllWaits()), Name);

}  // namespace
}  // namespace ws41::stress
