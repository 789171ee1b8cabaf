#include "door/screens.h"

#include <map>
#include <vector>

#include "door/message_store.h"
#include "temp_dir.h"

namespace ws41 {
namespace {

namespace fs = std::filesystem;
using Files = std::map<std::string, std::string>;

std::string Screen(const std::vector<std::string>& lines) {
  std::string s;
  for (const auto& l : lines) s += l + "\r\n";
  return s;
}

const TypedLines kTyped{"Hello, world", "", "  two blanks first", "", "", "", "seven"};
constexpr char kStore[] = "Ann Old\r\nold 1\r\nold 2\r\n\r\n\r\n\r\n\r\nold 7\r\n";

DoorOptions Options(std::int16_t type, std::string ansi = "ANS", std::string ascii = "ASC") {
  DoorOptions o;
  o.ScreenType = type;
  o.ScreenPath = "AUTOMSG";
  o.AnsiExtension = std::move(ansi);
  o.AsciiExtension = std::move(ascii);
  o.ClsCode = "%CLS%";
  o.PauseCode = "";
  return o;
}

class ScreensTest : public testing::TempDirTest {
 protected:
  // The screen files in dir, by name: everything but the store and the lock.
  Files ScreenFiles() const {
    Files files;
    for (const auto& name : Names())
      if (name != "LastMsg.WS4" && name != kSaveLockName) files[name] = Read(name);
    return files;
  }
  bool Save(const TypedLines& lines, std::string_view name, const DoorOptions& o) {
    problem.clear();
    return WriteScreens(Dir(), lines, name, o, problem);
  }
  std::string problem;
};

// The middle of every screen for kTyped by "Joe Caller" over kStore, lines 5-25.
const std::vector<std::string> kMiddle{"", "Hello, world", "", "  two blanks first", "", "",
                                       "", "seven",        ""};
const std::vector<std::string> kEarlier{
    "", "Awhile back, Ann Old had to say this:", "", "old 1", "old 2", "", "", "", "", "old 7", ""};

std::string Kind(const char* cls, const char* title, const char* announce, const char* pause) {
  std::vector<std::string> lines{cls, title, "",
                                 std::string(announce) + "Joe Caller just joyfully announced:"};
  lines.insert(lines.end(), kMiddle.begin(), kMiddle.end());
  lines.push_back(pause);
  lines.insert(lines.end(), kEarlier.begin(), kEarlier.end());
  lines.push_back(pause);
  lines.push_back(cls);
  return Screen(lines);
}

TEST_F(ScreensTest, EachScreenTypeWritesItsFilesByteForByte) {
  const Files ansiAndPlain{
      {"AUTOMSG.ANS", Kind("%CLS%", "\x1b[0;1;34mWallscrawl v4.10", "\x1b[0;1m", "")},
      {"AUTOMSG.ASC", Kind("%CLS%", "Wallscrawl v4.10", "", "")}};
  struct Case {
    std::int16_t type;
    Files files;
  } cases[] = {
      {2, {{"AUTOMSG.BBS", Kind("@CLS@", "@09@Wallscrawl v4.10", "@0F@", "@PAUSE@")}}},
      {3, {{"AUTOMSG.BBS", Kind("@CLS@", "@X09Wallscrawl v4.10", "@X0F", "@PAUSE@")}}},
      {1, ansiAndPlain},
      {0, ansiAndPlain},
      {4, ansiAndPlain},
      {-7, ansiAndPlain},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    for (const auto& name : Names()) fs::remove_all(dir / name);
    Write("LastMsg.WS4", kStore);
    ASSERT_TRUE(Save(kTyped, "Joe Caller", Options(c.type))) << problem;
    EXPECT_EQ(ScreenFiles(), c.files);
  }
  // One screen spelled out whole, so that Kind() itself is checked.
  EXPECT_EQ(cases[0].files.at("AUTOMSG.BBS"),
            "@CLS@\r\n@09@Wallscrawl v4.10\r\n\r\n@0F@Joe Caller just joyfully announced:\r\n"
            "\r\nHello, world\r\n\r\n  two blanks first\r\n\r\n\r\n\r\nseven\r\n\r\n@PAUSE@\r\n"
            "\r\nAwhile back, Ann Old had to say this:\r\n\r\nold 1\r\nold 2\r\n\r\n\r\n\r\n\r\n"
            "old 7\r\n\r\n@PAUSE@\r\n@CLS@\r\n");
}

TEST_F(ScreensTest, AFirstSaveWithSevenEmptyLinesStillWritesTheScreens) {
  ASSERT_TRUE(Save(TypedLines{}, "Ann", Options(1))) << problem;
  std::vector<std::string> lines{"%CLS%", "Wallscrawl v4.10", "", "Ann just joyfully announced:"};
  lines.resize(13);
  lines.insert(lines.end(), {"", "", "Awhile back,  had to say this:"});
  lines.resize(25);
  lines.insert(lines.end(), {"", "%CLS%"});
  EXPECT_EQ(Read("AUTOMSG.ASC"), Screen(lines));
}

TEST_F(ScreensTest, EqualExtensionsLeaveOneFileHoldingThePlainTextScreen) {
  for (const auto& [ansi, ascii] : {std::pair{"TXT", "TXT"}, std::pair{"ANS", "ans"}}) {
    SCOPED_TRACE(std::string(ansi) + " and " + ascii);
    for (const auto& name : Names()) fs::remove_all(dir / name);
    Write("LastMsg.WS4", kStore);
    ASSERT_TRUE(Save(kTyped, "Joe Caller", Options(1, ansi, ascii))) << problem;
    EXPECT_EQ(ScreenFiles(),
              (Files{{std::string("AUTOMSG.") + ansi, Kind("%CLS%", "Wallscrawl v4.10", "", "")}}));
  }
}

TEST_F(ScreensTest, TheNewMessageBecomesTheEarlierOneOfTheNextSave) {
  const TypedLines tricky{"a, b", "\"quoted\"", " lead", "trail ", "", "say \"hi\"", "x"};
  ASSERT_TRUE(Save(tricky, "Smith, Joe", Options(2))) << problem;
  StoredMessage stored = ParseStore(Read("LastMsg.WS4"));
  EXPECT_EQ(stored.Author, "Smith, Joe");
  EXPECT_EQ(stored.Lines,
            (TypedLines{"a, b", "'quoted'", " lead", "trail ", "", "say \"hi\"", "x"}));

  ASSERT_TRUE(Save(kTyped, "Ann", Options(2))) << problem;
  std::string screen = Read("AUTOMSG.BBS");
  EXPECT_NE(screen.find("\r\nAwhile back, Smith, Joe had to say this:\r\n\r\na, b\r\n'quoted'\r\n"
                        " lead\r\ntrail \r\n\r\nsay \"hi\"\r\nx\r\n\r\n@PAUSE@\r\n"),
            std::string::npos);
  EXPECT_EQ(ParseStore(Read("LastMsg.WS4")).Author, "Ann");
}

TEST_F(ScreensTest, CallerTextIsWrittenInertInEveryScreenKind) {
  const TypedLines dirty{"@HANGUP@Hello, world",
                         "\x1b\x0c\x1a",
                         "  two blanks first",
                         "@X4F",
                         "\x07",
                         "@EXEC:game@",
                         "sev\x7f"
                         "en@@PAUSE@X@"};
  const std::string dirtyStore =
      "\x01"
      "Ann@0F@ Old\r\nold 1@CLS@\r\nold 2\r\n@HANGUP@\r\n\r\n\r\n\r\nold\x1b 7\r\n";
  for (std::int16_t type : {1, 2, 3, 4}) {
    SCOPED_TRACE(type);
    for (const auto& name : Names()) fs::remove_all(dir / name);
    Write("LastMsg.WS4", kStore);
    ASSERT_TRUE(Save(kTyped, "Joe Caller", Options(type))) << problem;
    const Files clean = ScreenFiles();

    for (const auto& name : Names()) fs::remove_all(dir / name);
    Write("LastMsg.WS4", dirtyStore);
    ASSERT_TRUE(Save(dirty, "Joe @USER@Caller\x1b", Options(type))) << problem;
    EXPECT_EQ(ScreenFiles(), clean);
    StoredMessage stored = ParseStore(Read("LastMsg.WS4"));
    EXPECT_EQ(stored.Author, "Joe Caller");
    EXPECT_EQ(stored.Lines, kTyped);
  }
}

TEST_F(ScreensTest, AScreenThatCannotBeWrittenLeavesEverythingAsItWas) {
  struct Case {
    const char* name;
    DoorOptions options;
    const char* failing;
  } cases[] = {
      {"directory missing",
       [] {
         auto o = Options(2);
         o.ScreenPath = "gone\\AUTOMSG";
         return o;
       }(),
       "/gone/AUTOMSG.BBS"},
      {"second screen", Options(1, "ANS", "x/y"), "/AUTOMSG.x/y"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Write("LastMsg.WS4", kStore);
    EXPECT_FALSE(Save(kTyped, "Joe Caller", c.options));
    EXPECT_EQ(problem.find(Dir() + c.failing + ": cannot be written: No such file or directory"),
              0u)
        << problem;
    EXPECT_EQ(Read("LastMsg.WS4"), kStore);  // the rotation waits for a whole save
  }
}

TEST_F(ScreensTest, AStoreThatIsThereButUnreadableStopsTheSave) {
  fs::create_directory(dir / "LastMsg.WS4");
  EXPECT_FALSE(Save(kTyped, "Joe Caller", Options(2)));
  EXPECT_EQ(problem, Dir() + "/LastMsg.WS4: cannot be read: a directory, not a file");
  EXPECT_EQ(ScreenFiles(), Files{});
}

TEST_F(ScreensTest, DosNamesAreFoundInAnyLetterCase) {
  fs::create_directory(dir / "Screens");
  Write("Screens/AutoMsg.bbs", "old screen");
  Write("lastmsg.ws4", kStore);
  DoorOptions o = Options(2);
  o.ScreenPath = "SCREENS\\AUTOMSG";
  ASSERT_TRUE(Save(kTyped, "Joe Caller", o)) << problem;
  EXPECT_EQ(Read("Screens/AutoMsg.bbs"), Kind("@CLS@", "@09@Wallscrawl v4.10", "@0F@", "@PAUSE@"));
  EXPECT_EQ(Names(), (std::set<std::string>{"Screens", "lastmsg.ws4", kSaveLockName}));
  EXPECT_EQ(ParseStore(Read("lastmsg.ws4")).Author, "Joe Caller");

  // An absolute DOS path stands as it is; a new file gets the name as written.
  std::string absolute = Dir() + "\\SCREENS\\New";
  for (char& ch : absolute)
    if (ch == '/') ch = '\\';
  o.ScreenPath = absolute;
  ASSERT_TRUE(Save(kTyped, "Joe Caller", o)) << problem;
  EXPECT_TRUE(fs::exists(dir / "Screens" / "New.BBS"));
}

}  // namespace
}  // namespace ws41
