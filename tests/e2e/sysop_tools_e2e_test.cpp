// The sysop's chat and shell in the built door: the door runs in an 80x25
// tmux pane as the sysop sees it, the caller is the master side of a pty
// that the door opens as its COM1 line.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "support/call.h"
#include "support/caller_screen.h"
#include "support/eventually.h"
#include "support/pty_caller.h"
#include "support/tmux.h"

namespace {

using doorkit::testing::CallerScreen;
using doorkit::testing::Eventually;
using doorkit::testing::PtyCaller;
using doorkit::testing::Quote;
using doorkit::testing::RunCapture;
using doorkit::testing::TempDir;
using doorkit::testing::Tmux;

const std::string kDoor = WS41_BINARY_DIR "/door/ws41";

std::string DoorSys() {
  const char* lines[] = {"COM1:", "2400", "8",          "1",           "2400", "Y",   "Y",
                         "Y",     "Y",    "Joe Caller", "Springfield", "555",  "555", "secret",
                         "40",    "3",    "01/01/99",   "1800",        "30",   "GR"};
  std::string text;
  for (const char* line : lines) text += std::string(line) + "\r\n";
  return text;
}

// A BBS directory with a caller in ANSI mode on COM1 and a shell for F8
// that leaves a marker.
struct RemoteBbs {
  RemoteBbs() {
    dir.Write("WS41.CFG", "Night Owl BBS\r\nJane Sysop\r\n" + dir.path().string() + "/\r\n 2 \r\n");
    dir.Write("ws41.dat",
              "Jane Sysop\r\n 0 \r\n 0 \r\n 1 \r\nAUTO\r\nANS\r\nASC\r\n@CLS@\r\n@PAUSE@\r\n");
    dir.Write("LastMsg.WS4", "Old Timer\r\nold one\r\n\r\n\r\n\r\n\r\n\r\n\r\n");
    dir.Write("DOOR.SYS", DoorSys());
    dir.Write("shell.sh", "#!/bin/sh\necho ran > " + Quote(dir / "marker") + "\n");
    std::filesystem::permissions(dir / "shell.sh", std::filesystem::perms::owner_all);
  }
  std::string Command(const std::string& shell = "") const {
    return "stty -g > mode.before; WS41_COM1=" + Quote(caller.slave) +
           " COMSPEC=" + Quote(shell.empty() ? dir / "shell.sh" : shell) + " " + Quote(kDoor) +
           " WS41.CFG 2> door.err; code=$?; stty -g > mode.after; echo $code > door.status; sleep "
           "30";
  }
  std::string Status() const {
    Eventually([&] { return !dir.Read("door.status").empty(); });
    return dir.Read("door.status");
  }
  TempDir dir;
  PtyCaller caller;
};

// The caller's screen once the door has stopped sending for a moment.
std::vector<doorkit::Cell> SettledScreen(PtyCaller& caller) {
  std::string last = caller.Received();
  Eventually([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const std::string now = caller.Received();
    const bool quiet = now == last;
    last = now;
    return quiet;
  });
  return CallerScreen(last).cells;
}

std::string TerminalMode(Tmux& tmux) {
  std::string tty = tmux.Tmux_("display-message -p -t 0 '#{pane_tty}'");
  while (!tty.empty() && tty.back() == '\n') tty.pop_back();
  return RunCapture("stty -g -F " + Quote(tty) + " 2>&1");
}

TEST(SysopTools, ChatAndShellGiveTheCallerItsScreenBack) {
  RemoteBbs bbs;
  Tmux tmux(bbs.dir.path(), bbs.Command());
  ASSERT_TRUE(tmux.WaitFor("Do you wish to change the AutoMessage? Y/N")) << tmux.Screen();
  ASSERT_TRUE(Eventually([&] {
    return CallerScreen(bbs.caller.Received()).Row(7).starts_with("Do you wish to change");
  })) << bbs.caller.Received();
  const auto before = SettledScreen(bbs.caller);
  const std::string rawMode = TerminalMode(tmux);
  ASSERT_NE(rawMode, bbs.dir.Read("mode.before")) << "the door has the terminal in raw mode";

  // F10: both sides type into their own panes.
  tmux.Keys("F10");
  ASSERT_TRUE(tmux.WaitFor("^G-Beep ^C-Clear Window")) << tmux.Screen();
  ASSERT_TRUE(Eventually([&] {
    return CallerScreen(bbs.caller.Received()).Row(23).find("Jane Sysop") != std::string::npos;
  }));
  bbs.caller.Type("hello sysop");
  ASSERT_TRUE(tmux.WaitFor("hello sysop")) << tmux.Screen();
  tmux.Keys("'hi caller'", true);
  ASSERT_TRUE(Eventually([&] {
    return CallerScreen(bbs.caller.Received()).Row(13).starts_with("hi caller");
  })) << tmux.Screen();
  EXPECT_TRUE(CallerScreen(bbs.caller.Received()).Row(2).starts_with("hello sysop"));
  bbs.caller.Type("\x1b");  // the caller's ESC does not end the chat
  tmux.Keys("Escape");
  ASSERT_TRUE(tmux.WaitFor("Do you wish to change the AutoMessage? Y/N")) << tmux.Screen();
  EXPECT_TRUE(Eventually([&] { return CallerScreen(bbs.caller.Received()).cells == before; }))
      << "the caller's screen after the chat";

  // F8: the sysop's shell runs, and the door has its terminal back after it.
  tmux.Keys("F8");
  ASSERT_TRUE(Eventually([&] { return std::filesystem::exists(bbs.dir / "marker"); }))
      << tmux.Screen();
  ASSERT_TRUE(tmux.WaitFor("Do you wish to change the AutoMessage? Y/N")) << tmux.Screen();
  EXPECT_NE(bbs.caller.Received().find("Sysop dropped to dos.. Please wait.."), std::string::npos);
  EXPECT_TRUE(Eventually([&] { return CallerScreen(bbs.caller.Received()).cells == before; }))
      << "the caller's screen after the shell";
  EXPECT_TRUE(Eventually([&] { return TerminalMode(tmux) == rawMode; }))
      << "raw again after the shell";

  // The door goes on: the caller answers and it ends as ever.
  bbs.caller.Type("n");
  EXPECT_EQ(bbs.Status(), "0\n") << bbs.dir.Read("door.err");
  EXPECT_EQ(bbs.dir.Read("mode.before"), bbs.dir.Read("mode.after"));
}

// A shell that cannot start: the sysop reads why on the status line, the
// caller gets the screen back, and the reason is on standard error at the end.
TEST(SysopTools, AShellThatCannotStartLeavesTheDoorRunning) {
  RemoteBbs bbs;
  const std::string missing = bbs.dir / "no-such-shell";
  Tmux tmux(bbs.dir.path(), bbs.Command(missing));
  ASSERT_TRUE(tmux.WaitFor("Do you wish to change the AutoMessage? Y/N")) << tmux.Screen();
  const auto before = SettledScreen(bbs.caller);
  tmux.Keys("F8");
  ASSERT_TRUE(tmux.WaitFor("cannot start the shell")) << tmux.Screen();
  EXPECT_TRUE(Eventually([&] { return CallerScreen(bbs.caller.Received()).cells == before; }));
  EXPECT_EQ(bbs.caller.Received().find("cannot start"), std::string::npos);
  bbs.caller.Type("n");
  EXPECT_EQ(bbs.Status(), "0\n");
  EXPECT_NE(bbs.dir.Read("door.err").find("cannot start the shell " + missing), std::string::npos)
      << bbs.dir.Read("door.err");
  EXPECT_EQ(bbs.dir.Read("mode.before"), bbs.dir.Read("mode.after"));
}

}  // namespace
