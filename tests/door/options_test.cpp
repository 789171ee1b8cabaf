#include "door/options.h"

#include "door/options_text.h"
#include "temp_dir.h"

namespace ws41 {
namespace {

using testing::TempDirTest;
namespace fs = std::filesystem;

// As the set-up program writes it for screen type 1.
constexpr char kSetupFile[] =
    "Joe Sysop\r\n 1 \r\n 0 \r\n 1 \r\nC:\\BBS\\AUTOMSG\r\nANS\r\nASC\r\n@CLS@, now\r\n  @PAUSE@ "
    "\r\n";

using OptionsTest = TempDirTest;

TEST_F(OptionsTest, ReadsTheNineValuesAsTheSetUpProgramWritesThem) {
  Write("ws41.dat", kSetupFile);
  std::string problem;
  auto o = ReadOptions(Dir(), problem);
  ASSERT_TRUE(o) << problem;
  EXPECT_EQ(o->OptionsSysop, "Joe Sysop");
  EXPECT_EQ(o->AllowAliases, 1);
  EXPECT_EQ(o->MakeRipScreens, 0);
  EXPECT_EQ(o->ScreenType, 1);
  EXPECT_EQ(o->ScreenPath, "C:\\BBS\\AUTOMSG");
  EXPECT_EQ(o->AnsiExtension, "ANS");
  EXPECT_EQ(o->AsciiExtension, "ASC");
  EXPECT_EQ(o->ClsCode, "@CLS@, now");  // whole lines: commas and blanks kept
  EXPECT_EQ(o->PauseCode, "  @PAUSE@ ");
}

TEST_F(OptionsTest, AFileEditedOnLinuxReadsTheSameAndTheNameIsFoundInAnyCase) {
  std::string lf = kSetupFile;
  for (std::size_t at; (at = lf.find("\r\n")) != std::string::npos;) lf.erase(at, 1);
  Write("WS41.DAT", lf + "a tenth line is ignored\n");
  std::string problem;
  auto o = ReadOptions(Dir(), problem);
  ASSERT_TRUE(o) << problem;
  EXPECT_EQ(o->ScreenPath, "C:\\BBS\\AUTOMSG");
  EXPECT_EQ(o->PauseCode, "  @PAUSE@ ");
  EXPECT_EQ(Names(), std::set<std::string>{"WS41.DAT"});
}

TEST(ParseOptions, NumberLinesFollowTheDoorsNumberRule) {
  struct Case {
    const char* line4;
    std::int16_t screenType;
  } cases[] = {{" 2 ", 2}, {"-1 ", -1}, {"3.5", 4}, {"2.5", 2}, {" 32767 ", 32767}, {"4 x", 4}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line4);
    std::string reason;
    auto o = ParseOptions(
        std::string("s\r\n0\r\n0\r\n") + c.line4 + "\r\np\r\na\r\nb\r\nc\r\nd\r\n", reason);
    ASSERT_TRUE(o) << reason;
    EXPECT_EQ(o->ScreenType, c.screenType);
  }
}

TEST_F(OptionsTest, AFileTheDoorCannotUseGivesAProblemNamingFileAndReason) {
  struct Case {
    const char* name;
    const char* content;  // nullptr: no file
    const char* reason;
  } cases[] = {
      {"missing", nullptr, "cannot be read: No such file or directory"},
      {"empty", "", "has 0 lines, 9 are needed"},
      {"eight lines", "s\r\n1\r\n0\r\n1\r\np\r\na\r\nb\r\nc\r\n", "has 8 lines, 9 are needed"},
      {"word in line 2", "s\r\non\r\n0\r\n1\r\np\r\na\r\nb\r\nc\r\nd\r\n",
       "line 2 (allow aliases)"},
      {"empty line 3", "s\r\n1\r\n\r\n1\r\np\r\na\r\nb\r\nc\r\nd\r\n", "line 3 (RIPscrip screens)"},
      {"beyond 16 bits", "s\r\n1\r\n0\r\n 32768 \r\np\r\na\r\nb\r\nc\r\nd\r\n",
       "line 4 (screen type)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(dir / "ws41.dat");
    if (c.content) Write("ws41.dat", c.content);
    std::string problem;
    EXPECT_FALSE(ReadOptions(Dir(), problem));
    EXPECT_EQ(problem.find(Dir() + "/ws41.dat: "), 0u) << problem;
    EXPECT_NE(problem.find(c.reason), std::string::npos) << problem;
    EXPECT_EQ(problem.find('\n'), std::string::npos);
  }
}

TEST(ToCapitals, ChangesOnlyTheLettersAToZ) {
  EXPECT_EQ(ToCapitals("joe q. sysop-{z}\x84\xe9@`"), "JOE Q. SYSOP-{Z}\x84\xe9@`");
}

TEST(ListHolds, MatchesWholeLinesInCapitals) {
  struct Case {
    const char* name;
    std::string list;
    const char* key;
    bool held;
  } cases[] = {
      {"any letter case in the list", "someone\r\njoE sMith\r\n", "JOE SMITH", true},
      {"line ended by a bare LF", "JOE SMITH\nX\n", "JOE SMITH", true},
      {"last line without an end", "X\r\nJOE SMITH", "JOE SMITH", true},
      {"two blanks in the name", "JOE SMITH\r\n", "JOE  SMITH", false},
      {"blank after the name in the key", "JOE SMITH\r\n", "JOE SMITH ", false},
      {"blank after the name in the list", "JOE SMITH \r\n", "JOE SMITH", false},
      {"blank before the name in the list", " JOE SMITH\r\n", "JOE SMITH", false},
      {"part of a name", "JOE SMITHSON\r\n", "JOE SMITH", false},
      {"empty line and empty name", "JOE\r\n\r\nANN\r\n", "", true},
      {"empty line and a name", "\r\n", "JOE", false},
      {"empty list and empty name", "", "", false},
      {"bytes above 127 as they stand", "J\x94RG\r\n", "J\x94RG", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ListHolds(c.list, c.key), c.held);
  }
}

using LockOutTest = TempDirTest;

TEST_F(LockOutTest, TheFirstRunCreatesAnEmptyListAndLetsTheCallerIn) {
  std::string problem;
  EXPECT_EQ(CheckLockOut(Dir(), "JOE", problem), std::optional<bool>(false)) << problem;
  EXPECT_EQ(Names(), std::set<std::string>{"twitlist.ws4"});
  EXPECT_EQ(Read("twitlist.ws4"), "");
}

TEST_F(LockOutTest, AListInAnyLetterCaseIsReadAndLeftAsItWas) {
  Write("TwitList.WS4", "joe\r\n");
  std::string problem;
  EXPECT_EQ(CheckLockOut(Dir(), "JOE", problem), std::optional<bool>(true)) << problem;
  EXPECT_EQ(CheckLockOut(Dir(), "ANN", problem), std::optional<bool>(false)) << problem;
  EXPECT_EQ(Names(), std::set<std::string>{"TwitList.WS4"});
  EXPECT_EQ(Read("TwitList.WS4"), "joe\r\n");
}

TEST_F(LockOutTest, AListThatCanBeNeitherCreatedNorReadIsAProblem) {
  fs::create_directory(dir / "twitlist.ws4");
  struct Case {
    const char* name;
    std::string doorDir;
    const char* reason;
  } cases[] = {
      {"door directory missing", Dir() + "/gone", "No such file or directory"},
      {"a directory in the list's place", Dir(), "cannot be read: a directory, not a file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string problem;
    EXPECT_FALSE(CheckLockOut(c.doorDir, "JOE", problem));
    EXPECT_EQ(problem.find(c.doorDir + "/twitlist.ws4: "), 0u) << problem;
    EXPECT_NE(problem.find(c.reason), std::string::npos) << problem;
  }
}

}  // namespace
}  // namespace ws41
