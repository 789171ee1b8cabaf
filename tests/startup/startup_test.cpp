#include "kit/startup/startup.h"

#include <gtest/gtest.h>

#include "support/call.h"

namespace doorkit {
namespace {

using testing::Call;
using testing::EndOf;
using testing::TempDir;

const char kConfig[] = "Night Owl BBS\r\nJane Sysop\r\nC:\\BBS\\\r\n 1 \r\n";

TEST(DoorStartup, LocalRunFillsTheDoorRecord) {
  TempDir dir;
  dir.Write("WS41.CFG", kConfig);
  Call call;
  DoorStartup(call.s, {dir / "ws41.cfg", "local", "-N3", "-P2"});
  const DoorInfo& d = call.s.info;
  EXPECT_EQ(d.BbsName, "Night Owl BBS");
  EXPECT_EQ(d.SysopName, "Jane Sysop");
  EXPECT_EQ(d.DropFileDir, "C:\\BBS\\");
  EXPECT_EQ(d.UserName, "Jane Sysop");
  EXPECT_EQ(d.ComPort, 0);
  EXPECT_EQ(d.DropFileType, 0);
  EXPECT_EQ(d.TimeLeft, 999);
  EXPECT_EQ(d.SecurityLevel, 100);
  EXPECT_EQ(d.GraphicsMode, Graphics::Ansi);
  EXPECT_EQ(d.BaudText, "LOCAL");
  EXPECT_EQ(d.CallerCity, "N/A");
  EXPECT_EQ(d.NodeNumber, 3);
  EXPECT_EQ(d.IdleSince, 12 * 3600);
  EXPECT_EQ(d.MinuteMark, 12 * 3600);
  EXPECT_FALSE(HasConnection(call.s));
  EXPECT_FALSE(call.fake.screen.CursorVisible());
  EXPECT_EQ(call.s.screen.WinBottom, 23);
  // The clear drew the status line.
  EXPECT_EQ(call.Row(24).substr(0, 10), "Jane Sysop");
}

TEST(DoorStartup, FatalFailuresEndWithCodeOneAndTheirMessage) {
  TempDir dir;
  struct Case {
    const char* name;
    std::vector<std::string> words;
    std::string message;
  } cases[] = {
      {"no configuration word", {"LOCAL"}, "No config file specified..."},
      {"configuration file missing", {dir / "NONE.CFG", "LOCAL"}, dir / "NONE.CFG" + " not found..."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Call call;
    ProgramEnded end = EndOf([&] { DoorStartup(call.s, c.words); });
    EXPECT_EQ(end.code, 1);
    EXPECT_EQ(end.message, c.message);
    EXPECT_EQ(call.Row(1).substr(0, c.message.size()), c.message);
  }
}

TEST(DoorStartup, ReadsShortConfigurationFilesAsEmptyLines) {
  TempDir dir;
  dir.Write("A.CFG", "Only a name\n");
  dir.Write("B.CFG", "bbs\r\nsysop\r\ndir\\\r\n 3 , extra\r\nignored\r\n");
  Call a;
  DoorStartup(a.s, {dir / "A.CFG", "LOCAL"});
  EXPECT_EQ(a.s.info.BbsName, "Only a name");
  EXPECT_EQ(a.s.info.SysopName, "");
  Call b;
  DoorStartup(b.s, {dir / "b.cfg", "LOCAL"});
  EXPECT_EQ(b.s.info.DropFileDir, "dir\\");
  EXPECT_EQ(b.s.link.irq, 0);
}

TEST(DoorStartup, TheLastConfigurationWordWins) {
  TempDir dir;
  dir.Write("ONE.CFG", "one\r\n");
  dir.Write("TWO.CFG", "two\r\n");
  Call call;
  DoorStartup(call.s, {dir / "ONE.CFG", dir / "two.cfg", "LOCAL"});
  EXPECT_EQ(call.s.info.BbsName, "two");
}

TEST(DoorStartup, OptionsAreReadFromTheWordsThirdCharacter) {
  TempDir dir;
  std::filesystem::create_directories(dir.path() / "my-fossil-home");
  dir.Write("my-fossil-home/WS41.CFG", kConfig);
  Call call;
  DoorStartup(call.s, {dir / "my-fossil-home/WS41.CFG", "-i5", "LOCAL"});
  EXPECT_TRUE(call.s.link.fossil);  // "-F" stands in the path
  EXPECT_EQ(call.s.link.irq, 5);
  EXPECT_EQ(call.s.link.descriptor, -1);  // "-h" in a path names no descriptor
}

// UTF8 is a whole word, in either case, and says something only of a caller.
TEST(DoorStartup, TheWordUtf8SaysTheCallersTerminalSpeaksUtf8) {
  TempDir dir;
  dir.Write("WS41.CFG", "Night Owl BBS\r\nJane Sysop\r\n" + dir.path().string() + "/\r\n 2 \r\n");
  dir.Write("DOOR.SYS", "COM1:\r\n");
  struct Case {
    std::vector<std::string> words;
    bool utf8;
  } cases[] = {
      {{"UTF8"}, true}, {{"utf8", "-N1"}, true}, {{"UTF8X"}, false}, {{"-UTF8"}, false},
      {{}, false},      {{"UTF8", "LOCAL"}, false},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.words));
    Call call;
    c.words.insert(c.words.begin(), dir / "WS41.CFG");
    DoorStartup(call.s, c.words);
    EXPECT_EQ(call.s.CallerUtf8, c.utf8);
  }
}

TEST(SplitWords, RunsOfBlanksSeparateLikeOne) {
  EXPECT_EQ(SplitWords("  a   b  "), (TextList{"a", "b"}));
  EXPECT_EQ(SplitWords(""), (TextList{""}));
  EXPECT_EQ(SplitWords("WS41.CFG -N2"), (TextList{"WS41.CFG", "-N2"}));
}

}  // namespace
}  // namespace doorkit
