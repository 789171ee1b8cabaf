// The built door in local mode, in an 80x25 terminal under tmux, as a sysop
// runs it.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/call.h"
#include "support/tmux.h"

namespace {

using doorkit::testing::Quote;
using doorkit::testing::TempDir;
using doorkit::testing::Tmux;

const std::string kDoor = WS41_BINARY_DIR "/door/ws41";

struct LocalBbs {
  LocalBbs() {
    dir.Write("WS41.CFG", "Night Owl BBS\r\nJane Sysop\r\nC:\\BBS\\\r\n 1 \r\n");
    dir.Write("ws41.dat",
              "Jane Sysop\r\n 0 \r\n 0 \r\n 1 \r\nAUTO\r\nANS\r\nASC\r\n@CLS@\r\n@PAUSE@\r\n");
    dir.Write("LastMsg.WS4", "Old Timer\r\nold one\r\n\r\n\r\n\r\n\r\n\r\n\r\n");
  }
  // The door between two readings of the terminal's mode; its exit code is
  // written last, so that everything is there once the code is.
  std::string Command(const std::string& args) const {
    return "stty -g > mode.before; " + Quote(kDoor) + " " + args +
           " 2> door.err; code=$?; stty -g > mode.after; echo $code > door.status; sleep 30";
  }
  std::string Status() const {
    for (int i = 0; i < 500 && dir.Read("door.status").empty(); ++i) usleep(10000);
    return dir.Read("door.status");
  }
  TempDir dir;
};

TEST(LocalDoor, TakesSevenLinesAndWritesTheScreens) {
  LocalBbs bbs;
  Tmux tmux(bbs.dir.path(), bbs.Command("WS41.CFG LOCAL"));
  ASSERT_TRUE(tmux.WaitFor("Do you wish to change the AutoMessage? Y/N")) << tmux.Screen();
  std::string screen = tmux.Screen();
  EXPECT_EQ(screen.find("Wallscrawl v4.10"), 0u) << screen;
  EXPECT_NE(screen.find("TL:[999]"), std::string::npos);
  EXPECT_NE(screen.find("BR:[LOCAL]"), std::string::npos);
  EXPECT_NE(screen.find("[F7-Exit]   [F8-Dos]   [F9-Hangup]   [F10-Chat]"), std::string::npos);
  tmux.Keys("y", true);
  const char* lines[] = {"Hello, world", "", "line three", "", "", "", "the end"};
  for (int n = 1; n <= 7; ++n) {
    ASSERT_TRUE(tmux.WaitFor("Line #" + std::to_string(n) + " ->")) << tmux.Screen();
    if (*lines[n - 1]) tmux.Keys(Quote(lines[n - 1]), true);
    tmux.Keys("Enter");
  }
  EXPECT_EQ(bbs.Status(), "0\n");
  EXPECT_EQ(bbs.dir.Read("AUTO.ANS"),
            "@CLS@\r\n\x1b[0;1;34mWallscrawl v4.10\r\n\r\n\x1b[0;1mJane Sysop just joyfully "
            "announced:\r\n\r\n"
            "Hello, world\r\n\r\nline three\r\n\r\n\r\n\r\nthe end\r\n\r\n@PAUSE@\r\n\r\n"
            "Awhile back, Old Timer had to say this:\r\n\r\nold one\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n"
            "@PAUSE@\r\n@CLS@\r\n");
  EXPECT_EQ(bbs.dir.Read("AUTO.ASC").substr(0, 27), "@CLS@\r\nWallscrawl v4.10\r\n\r\n");
  EXPECT_EQ(bbs.dir.Read("mode.before"), bbs.dir.Read("mode.after"));
}

TEST(LocalDoor, F7EndsTheDoorAndPutsTheTerminalBack) {
  LocalBbs bbs;
  Tmux tmux(bbs.dir.path(), bbs.Command("ws41.cfg local"));
  ASSERT_TRUE(tmux.WaitFor("Do you wish to change")) << tmux.Screen();
  tmux.Keys("F7");
  EXPECT_EQ(bbs.Status(), "0\n");
  EXPECT_FALSE(std::filesystem::exists(bbs.dir.path() / "AUTO.ANS"));
  EXPECT_EQ(bbs.dir.Read("mode.before"), bbs.dir.Read("mode.after"));
}

TEST(LocalDoor, ALockedOutSysopSeesOnlyTheLockOutLine) {
  LocalBbs bbs;
  bbs.dir.Write("twitlist.ws4", "JANE SYSOP\r\n");
  Tmux tmux(bbs.dir.path(), bbs.Command("WS41.CFG LOCAL"));
  EXPECT_EQ(bbs.Status(), "0\n");
  // The last screen moved up a row for the prompt below it.
  std::string screen = tmux.ScreenWithHistory(1);
  EXPECT_NE(screen.find("You have been locked out of this door!"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("Wallscrawl"), std::string::npos) << screen;
}

TEST(LocalDoor, StartUpFailuresEndWithCodeOne) {
  LocalBbs bbs;
  Tmux tmux(bbs.dir.path(), bbs.Command("LOCAL"));
  EXPECT_EQ(bbs.Status(), "1\n");
  EXPECT_EQ(bbs.dir.Read("door.err"), "No config file specified...\n");
  EXPECT_EQ(bbs.dir.Read("mode.before"), bbs.dir.Read("mode.after"));
}

}  // namespace
