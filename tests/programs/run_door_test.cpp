// tools/run-door as a new sysop runs it: without a terminal it builds and
// shows the welcome screen; in a terminal (tmux) it runs the door and, after
// a save only, shows the whole bulletin screen a page at a time.
#include <gtest/gtest.h>

#include "programs/run.h"
#include "support/tmux.h"

namespace ws41::programs {
namespace {

using doorkit::testing::Quote;
using doorkit::testing::Tmux;

const std::string kRunDoor = WS41_SOURCE_DIR "/tools/run-door";

// The build directory is this one, already built: run-door only checks it.
std::vector<std::string> Places(const Scratch& scratch) {
  return {"WS41_BUILD_DIR=" WS41_BINARY_DIR,
          "WS41_EXAMPLE_BBS=" + (scratch.root() / "bbs").string()};
}

TEST(RunDoor, WithoutATerminalItSaysWhatItBuildsAndShowsTheWelcomeScreen) {
  Scratch scratch;
  const Ran run = scratch.Run(kRunDoor, {}, "", Places(scratch));
  EXPECT_EQ(run.code, 0) << run.err;
  EXPECT_NE(run.err.find("Building ws41 and ws41-render in " WS41_BINARY_DIR " ..."),
            std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("The door's local mode needs a terminal"), std::string::npos);
  const Ran welcome =
      scratch.Run(WS41_BINARY_DIR "/tools/ws41-render", {WS41_SOURCE_DIR "/examples/welcome.ans"});
  ASSERT_EQ(welcome.code, 0);
  EXPECT_EQ(run.out, welcome.out) << "standard output carries the screen alone";
  EXPECT_FALSE(std::filesystem::exists(scratch.root() / "bbs"));
}

std::string Command(const Scratch& scratch) {
  std::string command = "env";
  for (const auto& place : Places(scratch)) command += " " + Quote(place);
  return command + " " + Quote(kRunDoor);
}

TEST(RunDoor, AfterASaveEveryPageOfTheBulletinIsShown) {
  Scratch scratch;
  Tmux tmux(scratch.work().string(), Command(scratch));
  ASSERT_TRUE(tmux.WaitFor("Do you wish to change the AutoMessage? Y/N", 60)) << tmux.Screen();
  tmux.Keys("y", true);
  for (int n = 1; n <= 7; ++n) {
    ASSERT_TRUE(tmux.WaitFor("Line #" + std::to_string(n) + " ->")) << tmux.Screen();
    tmux.Keys(Quote("typed line " + std::to_string(n)), true);
    tmux.Keys("Enter");
  }
  ASSERT_TRUE(tmux.WaitFor("-- page 1 of 2: Enter for the next --")) << tmux.Screen();
  std::string screen = tmux.Screen();
  EXPECT_NE(screen.find("The bulletin screen the BBS will show"), std::string::npos) << screen;
  EXPECT_NE(screen.find("Sam Sysop just joyfully announced:"), std::string::npos) << screen;
  for (int n = 1; n <= 7; ++n)
    EXPECT_NE(screen.find("typed line " + std::to_string(n)), std::string::npos) << n;
  EXPECT_EQ(screen.find("@PAUSE@"), std::string::npos)
      << "the pause code ends a page; it is not shown";
  EXPECT_EQ(screen.find("@CLS@"), std::string::npos);
  tmux.Keys("Enter");
  ASSERT_TRUE(tmux.WaitFor("Awhile back, Sam Sysop had to say this:")) << tmux.Screen();
  EXPECT_NE(tmux.Screen().find("Welcome to the Example BBS!"), std::string::npos) << tmux.Screen();
  EXPECT_EQ(tmux.ExitStatus(), 0) << tmux.Screen();
}

TEST(RunDoor, NothingIsShownWhenNothingWasSaved) {
  Scratch scratch;
  // An earlier save's screen is there, and stays as it was.
  std::filesystem::copy(WS41_SOURCE_DIR "/examples/bbs", scratch.root() / "bbs",
                        std::filesystem::copy_options::recursive);
  std::ofstream(scratch.root() / "bbs" / "AUTOMSG.ANS", std::ios::binary)
      << "@CLS@\r\nan earlier save\r\n";
  Tmux tmux(scratch.work().string(), Command(scratch));
  ASSERT_TRUE(tmux.WaitFor("Do you wish to change the AutoMessage? Y/N", 60)) << tmux.Screen();
  tmux.Keys("n", true);
  EXPECT_EQ(tmux.ExitStatus(), 0) << tmux.Screen();
  EXPECT_EQ(tmux.Screen().find("bulletin screen"), std::string::npos) << tmux.Screen();
  EXPECT_EQ(tmux.Screen().find("an earlier save"), std::string::npos) << tmux.Screen();
}

}  // namespace
}  // namespace ws41::programs
