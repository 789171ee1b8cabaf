// What ws41cfg writes is what the door understands: the set-up program
// makes the two files, then the door runs on them in a terminal.
#include <gtest/gtest.h>

#include "support/call.h"
#include "support/tmux.h"

namespace {

using doorkit::testing::Quote;
using doorkit::testing::RunCapture;
using doorkit::testing::TempDir;
using doorkit::testing::Tmux;

const std::string kSetup = WS41_BINARY_DIR "/setup/ws41cfg";
const std::string kDoor = WS41_BINARY_DIR "/door/ws41";

TEST(SetupRoundTrip, TheDoorRunsOnWhatWs41cfgWrote) {
  TempDir dir;
  // Screen type 2.5 is written with its fraction; the door reads it as 2,
  // halves going to the even neighbour: a Wildcat screen.
  const std::string answers = "\"Night Owl, BBS\"\nJane Sysop\nC:\\BBS\\\n1\n0\n0\n2.5\nAUTOMSG\n";
  RunCapture("cd " + Quote(dir.path()) + " && printf '%s' " + Quote(answers) + " | " +
             Quote(kSetup) + " > setup.out 2>&1");
  ASSERT_EQ(dir.Read("ws41.dat"),
            "Jane Sysop\r\n 0 \r\n 0 \r\n 2.5 \r\nAUTOMSG\r\nBBS\r\nBBS\r\n@CLS@\r\n@PAUSE@\r\n")
      << dir.Read("setup.out");

  Tmux tmux(dir.path(), Quote(kDoor) + " WS41.CFG LOCAL; echo $? > door.status; sleep 30");
  ASSERT_TRUE(tmux.WaitFor("Do you wish to change the AutoMessage? Y/N")) << tmux.Screen();
  tmux.Keys("Y", true);
  for (int n = 1; n <= 7; ++n) {
    ASSERT_TRUE(tmux.WaitFor("Line #" + std::to_string(n) + " ->")) << tmux.Screen();
    tmux.Keys(Quote("line " + std::to_string(n)), true);
    tmux.Keys("Enter");
  }
  for (int i = 0; i < 500 && dir.Read("door.status").empty(); ++i) usleep(10000);
  EXPECT_EQ(dir.Read("door.status"), "0\n");
  const std::string screen = dir.Read("AUTOMSG.BBS");
  const std::string head = "@CLS@\r\n@09@Wallscrawl v4.10\r\n\r\n@0F@";
  EXPECT_EQ(screen.substr(0, head.size()), head);
  EXPECT_NE(screen.find("Jane Sysop just joyfully announced:\r\n\r\nline 1\r\n"), std::string::npos)
      << screen;
}

}  // namespace
