// The built door waiting: it sleeps until something is due, says its
// start-up screen in one write, and a caller who holds the line with XOFF or
// stops reading cannot keep it past its rules.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <thread>

#include "stress/door_process.h"

namespace ws41::stress {
namespace {

using namespace std::chrono_literals;

constexpr const char* kQuestion = "Do you wish to change the AutoMessage? Y/N";

struct Node {
  explicit Node(int minutes = 45) : bbs(tmp.path()) {
    WriteFile(bbs.dir / "DOOR.SYS", Bbs::DoorSys("John Doe", minutes));
  }
  ShmDir tmp;
  Bbs bbs;
};

// Two doors at the question, one with its caller on a pty and no console,
// one with its caller on a socket and a sysop's terminal: in 20 seconds
// (no minute tick falls in them) neither is woken more than three times.
TEST(Waiting, ADoorAtTheQuestionSleepsThroughTwentySeconds) {
  Node node;
  DoorProcess onPty(node.bbs.dir, {"WS41.CFG", "-N1"}, Caller::Pty);
  DoorProcess withConsole(node.bbs.dir, {"WS41.CFG", "-N1"}, Caller::Socket, true);
  for (DoorProcess* door : {&onPty, &withConsole})
    ASSERT_TRUE(door->WaitFor(kQuestion)) << door->Errors();
  std::this_thread::sleep_for(200ms);
  const long long before[] = {ContextSwitches(onPty.Pid()), ContextSwitches(withConsole.Pid())};
  // The console is drained meanwhile, as a sysop's terminal reads.
  for (auto end = std::chrono::steady_clock::now() + 20s; std::chrono::steady_clock::now() < end;)
    withConsole.Pump(500);
  EXPECT_LE(ContextSwitches(onPty.Pid()) - before[0], 3);
  EXPECT_LE(ContextSwitches(withConsole.Pid()) - before[1], 3);
  EXPECT_FALSE(onPty.Exited(0));
  EXPECT_FALSE(withConsole.Exited(0));
}

// Everything up to the question (the clears, the title, the question and the
// input bar) reaches the caller in one write: a telnet caller gets it in one
// packet. /proc counts every write the door made, to any file.
TEST(Waiting, TheStartUpScreenLeavesInOneWrite) {
  SKIP_WHEN_SANITIZED();
  Node node;
  // NOLOG: the call log's start line is a write of its own.
  DoorProcess door(node.bbs.dir, {"WS41.CFG", "-N1", "NOLOG"}, Caller::Pty);
  ASSERT_TRUE(door.WaitFor(kQuestion)) << door.Errors();
  door.Pump(100);
  EXPECT_EQ(WriteCalls(door.Pid()), 1);
}

// A caller with a minute left holds the door's output with XOFF at the
// question and answers Y: the instructions cannot leave. The door still
// counts the minute down and ends at the limit, the drop file written back
// with no time left, without waiting for the line. Prints the time from the
// limit to the door's end.
class HeldLine : public ::testing::TestWithParam<Caller> {};

TEST_P(HeldLine, AMinuteLeftUnderXoffEndsTheCallAtTheLimit) {
  Node node(1);
  const double forkedAt = LocalSecondsOfDay();
  const auto forked = std::chrono::steady_clock::now();
  DoorProcess door(node.bbs.dir, {"WS41.CFG", "-N1"}, GetParam());
  ASSERT_TRUE(door.WaitFor(kQuestion)) << door.Errors();
  // The door stamped its minute at start-up, a moment before the question.
  const double askedAt = forkedAt + Seconds(forked);
  const double minuteMark = std::nearbyint((forkedAt + askedAt) / 2);
  door.Send("\x13y");
  ASSERT_FALSE(door.Exited(1)) << "held, not ended";
  EXPECT_EQ(door.Received().find("You have up to 60"), std::string::npos) << "held by XOFF";

  ASSERT_EQ(door.ExitCode(70), 0) << door.Errors();
  // The tick that uses the minute up comes once the clock reads 60.5 s past it.
  const double limitAfterFork = minuteMark + 60.5 - forkedAt;
  const double endAfterFork = std::chrono::duration<double>(door.Ended() - forked).count();
  std::printf("from the time limit to the door's end: %.0f ms\n",
              (endAfterFork - limitAfterFork) * 1000);
  EXPECT_GT(endAfterFork, limitAfterFork - 1.0);
  EXPECT_LT(endAfterFork, limitAfterFork + 2.0);
  const auto lines = CrLfLines(ReadFile(node.bbs.dir / "DOOR.SYS"));
  ASSERT_EQ(lines.size(), CrLfLines(Bbs::DoorSys()).size());
  EXPECT_EQ(lines[18], "0") << "written back with the time used up";
  EXPECT_EQ(door.Received().find("You have up to 60"), std::string::npos) << "given up, never sent";
  EXPECT_EQ(door.Errors(), "ws41: the call ended: time limit\n");
  const std::vector<std::string> log = CallLog(node.bbs.dir);
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back(), "node 1 John Doe: end: time limit");
}

std::string CallerName(const ::testing::TestParamInfo<Caller>& info) {
  return info.param == Caller::Pty ? "Pty" : "Socket";
}

INSTANTIATE_TEST_SUITE_P(KernelAndDoorFlowControl, HeldLine,
                         ::testing::Values(Caller::Pty, Caller::Socket), CallerName);

// A door whose one text is far more than the line holds, to a caller who
// holds XOFF: the door waits in its output, and there it still obeys the
// sysop's F7 and F9 and a terminate signal, and ends the normal way at once;
// a caller who lets the line go gets every byte in order.
enum class LetGo { SysopF7, SysopF9, Terminate, Xon };

class FullLine : public ::testing::TestWithParam<LetGo> {};

std::string Flood() {
  std::string flood;
  for (int n = 1; flood.size() < 256 * 1024; ++n) flood += "line " + std::to_string(n) + "\r\n";
  return flood;
}

TEST_P(FullLine, TheDoorWaitingOnItKeepsTheRules) {
  Node node;
  DoorProcess::Options o;
  o.args = {"WS41.CFG", "-N1"};
  o.console = true;
  o.program = FLOOD_DOOR;
  DoorProcess door(node.bbs.dir, o);
  ASSERT_TRUE(door.WaitFor("Press a key")) << door.Errors();
  door.Send("\x13k");
  // The sysop's screen shows the whole text once the door waits for the line.
  const std::string flood = Flood();
  const std::string lastLine = flood.substr(flood.rfind("line ", flood.size() - 3));
  const std::string shown = lastLine.substr(0, lastLine.size() - 2);
  for (auto end = std::chrono::steady_clock::now() + 5s;
       door.ConsoleText().find(shown) == std::string::npos &&
       std::chrono::steady_clock::now() < end;)
    door.Pump(20);
  ASSERT_NE(door.ConsoleText().find(shown), std::string::npos);
  door.Pump(100);
  ASSERT_FALSE(door.Exited(0));
  EXPECT_LT(door.Received().size(), 1000u) << "nothing of it left";
  const auto letGo = std::chrono::steady_clock::now();
  switch (GetParam()) {
    case LetGo::SysopF7: door.SendConsole("\x1b[18~"); break;
    case LetGo::SysopF9: door.SendConsole("\x1b[20~"); break;
    case LetGo::Terminate: door.Signal(SIGTERM); break;
    case LetGo::Xon: {
      door.Send("\x11");
      ASSERT_TRUE(door.WaitFor("All sent", 10));
      EXPECT_NE(door.Received().find(flood), std::string::npos) << "every line, in order";
      door.Send("\r");
      break;
    }
  }
  ASSERT_EQ(door.ExitCode(5), 0) << door.Errors();
  if (GetParam() != LetGo::Xon) {
    EXPECT_LT(std::chrono::duration<double>(door.Ended() - letGo).count(), 1.0);
    EXPECT_EQ(door.Received().find("All sent"), std::string::npos);
  }
  EXPECT_TRUE(door.ConsoleModeRestored());
  EXPECT_EQ(CrLfLines(ReadFile(node.bbs.dir / "DOOR.SYS")).size(),
            CrLfLines(Bbs::DoorSys()).size());
  const char* said[] = {"sysop's F7 at the door's terminal",
                        "sysop's F9 (hang up) at the door's terminal", "signal SIGTERM"};
  const std::string how = GetParam() == LetGo::Xon ? "normal" : said[static_cast<int>(GetParam())];
  if (GetParam() == LetGo::Xon) EXPECT_EQ(door.Errors(), "");
  else EXPECT_EQ(door.Errors(), "flood_door: the call ended: " + how + "\n");
  const std::vector<std::string> log = CallLog(node.bbs.dir, "flood_door");
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back(), "node 1 John Doe: end: " + how);
}

std::string LetGoName(const ::testing::TestParamInfo<LetGo>& info) {
  static const char* name[] = {"SysopF7", "SysopF9", "Terminate", "Xon"};
  return name[static_cast<int>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(EveryWay, FullLine,
                         ::testing::Values(LetGo::SysopF7, LetGo::SysopF9, LetGo::Terminate,
                                           LetGo::Xon),
                         LetGoName);

}  // namespace
}  // namespace ws41::stress
