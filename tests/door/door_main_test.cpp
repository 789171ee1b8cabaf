// The door's whole run, in-process over fake devices and a real BBS
// directory: every end goes through the program-end exception, and the
// caller's bytes are exact from the first to the last.
#include "door/door_main.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <stdexcept>

#include "support/call.h"
#include "support/door_codes.h"

namespace ws41 {
namespace {

using doorkit::FakeSerialPort;
using doorkit::ProgramEnded;
using doorkit::testing::Call;
using doorkit::testing::EndOf;
using doorkit::testing::TempDir;

const char kOptions[] =
    "Jane Sysop\r\n 0 \r\n 0 \r\n 1 \r\nAUTO\r\nANS\r\nASC\r\n@CLS@\r\n@PAUSE@\r\n";

// DOOR.SYS as a BBS writes it for a caller on COM1 in the given mode.
std::string DoorSys(bool graphics) {
  std::string lines[] = {"COM1:",       "2400",     "8",    "1",      "2400",
                         "Y",           "Y",        "Y",    "Y",      "Joe Caller",
                         "Springfield", "555",      "555",  "secret", "40",
                         "3",           "01/01/99", "1800", "30",     graphics ? "GR" : "NG"};
  std::string text;
  for (const auto& l : lines) text += l + "\r\n";
  return text;
}

// DORINFO1.DEF for a caller on COM1 in the given mode (2 is AVATAR).
std::string DorInfo(int mode) {
  std::string lines[] = {"Night Owl BBS",
                         "JANE",
                         "SYSOP",
                         "COM1",
                         "2400 BAUD,N,8,1",
                         " 0",
                         "JOE",
                         "CALLER",
                         "Springfield",
                         std::to_string(mode),
                         "40",
                         "30"};
  std::string text;
  for (const auto& l : lines) text += l + "\r\n";
  return text;
}

// A BBS directory to run the door in; the test's working directory while it lives.
class BbsDir {
 public:
  explicit BbsDir(const std::string& dropFile = "", int dropType = 2) {
    dir.Write("WS41.CFG", "Night Owl BBS\r\nJane Sysop\r\n" + dir.path().string() + "/\r\n " +
                              std::to_string(dropType) + " \r\n");
    dir.Write("ws41.dat", kOptions);
    dir.Write("LastMsg.WS4", "Old Timer\r\nold 1\r\n\r\n\r\n\r\n\r\n\r\n\r\n");
    if (!dropFile.empty()) dir.Write(dropType == 1 ? "DORINFO1.DEF" : "DOOR.SYS", dropFile);
    char cwd[4096];
    if (!getcwd(cwd, sizeof cwd)) throw std::runtime_error("no working directory");
    previous = cwd;
    if (chdir(dir.path().c_str()) != 0) throw std::runtime_error("cannot enter the BBS directory");
  }
  ~BbsDir() { (void)!chdir(previous.c_str()); }
  TempDir dir;
  std::string previous;
};

// Queues keys for the caller (or, with local, the sysop) and runs the door.
struct DoorCall : Call {
  DoorCall() {
    fake.timeSlice.onRelease = [this] {
      if (fake.timeSlice.releases > 100000) throw std::runtime_error("the door never ended");
    };
  }
  ProgramEnded Run(std::vector<std::string> words) {
    return EndOf([&] { DoorMain(s, words); });
  }
  void Type(const std::string& keys) {
    for (char c : keys) fake.keyboard.Press(std::string(1, c));
  }
};

const char kSevenLines[] =
    "y"
    "one, two\r"
    "\r"
    "three\r"
    "\r"
    "\r"
    "\r"
    "seven\r";

TEST(DoorMain, ALocalRunWritesTheScreensAndStoresTheMessage) {
  BbsDir bbs;
  DoorCall call;
  call.Type(kSevenLines);
  ProgramEnded end = call.Run({"WS41.CFG", "LOCAL"});
  EXPECT_EQ(end.code, 0);
  EXPECT_EQ(call.Row(1).substr(0, 16), "Wallscrawl v4.10");
  EXPECT_EQ(call.Row(7).substr(0, 42), "Do you wish to change the AutoMessage? Y/N");
  EXPECT_EQ(call.Row(11).substr(0, 20), "Line #1 ->one, two  ");
  EXPECT_EQ(call.Row(19).substr(0, 24), "Saving... Please wait...");
  EXPECT_NE(call.Row(24).find("TL:[999]"), std::string::npos);
  EXPECT_EQ(bbs.dir.Read("AUTO.ASC"),
            "@CLS@\r\nWallscrawl v4.10\r\n\r\nJane Sysop just joyfully announced:\r\n\r\n"
            "one, two\r\n\r\nthree\r\n\r\n\r\n\r\nseven\r\n\r\n@PAUSE@\r\n\r\n"
            "Awhile back, Old Timer had to say this:\r\n\r\nold 1\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n"
            "@PAUSE@\r\n@CLS@\r\n");
  EXPECT_NE(bbs.dir.Read("LastMsg.WS4").find("Jane Sysop"), std::string::npos);
}

TEST(DoorMain, AnyAnswerButYEndsTheDoorAndWritesNothing) {
  for (const char* answer : {"n", "\r"}) {
    BbsDir bbs;
    DoorCall call;
    call.Type(answer);
    EXPECT_EQ(call.Run({"ws41.cfg", "local"}).code, 0);
    EXPECT_EQ(bbs.dir.Read("AUTO.ASC"), "");
    EXPECT_EQ(call.Row(9).substr(0, 8), "        ");
  }
}

TEST(DoorMain, ALockedOutSysopSeesOnlyTheLockOutLine) {
  BbsDir bbs;
  bbs.dir.Write("twitlist.ws4", "SOMEONE ELSE\r\nJANE SYSOP\r\n");
  DoorCall call;
  EXPECT_EQ(call.Run({"WS41.CFG", "LOCAL"}).code, 0);
  EXPECT_EQ(call.Row(1).substr(0, 38), "You have been locked out of this door!");
  EXPECT_EQ(call.Row(7).substr(0, 10), "          ");
}

TEST(DoorMain, AMissingOptionsFileEndsTheDoorWithItsReason) {
  BbsDir bbs;
  std::filesystem::remove(bbs.dir.path() / "ws41.dat");
  DoorCall call;
  ProgramEnded end = call.Run({"WS41.CFG", "LOCAL"});
  EXPECT_EQ(end.code, doorkit::kExitFileFailure);
  ASSERT_EQ(call.s.exitNotes.size(), 1u);
  EXPECT_NE(call.s.exitNotes[0].find("ws41.dat"), std::string::npos);
  EXPECT_NE(call.Row(23).find("ws41.dat"), std::string::npos);
}

using doorkit::testing::Codes;

TEST(DoorMain, TheCallersBytesFromTheClearToTheColourReset) {
  for (int mode : {1, 2, 0}) {
    SCOPED_TRACE(mode);
    // DOOR.SYS knows only GR and NG; an AVATAR caller comes through DORINFO.
    BbsDir bbs(mode == 2 ? DorInfo(2) : DoorSys(mode != 0), mode == 2 ? 1 : 2);
    DoorCall call;
    FakeSerialPort& port = call.fake.connections.Next();
    port.ReceiveOnceSent("Y/N", std::string(kSevenLines).substr(0, 1) + "hi\r\r\r\r\r\r\r");
    EXPECT_EQ(call.Run({"WS41.CFG"}).code, 0);
    Codes c{mode};
    std::string want = c.Opening() + "y" + c.Color(15, 0) + c.At(9, 1, 7) +
                       "You have up to 60 chars/line and 7 lines";
    for (int n = 1; n <= 7; ++n) want += c.Label(n) + (n == 1 ? "hi" : "") + c.Color(0, 0);
    want += c.Color(9, 0) + c.At(19, 1, 17) + "Saving... Please wait..." + c.Color(7, 0);
    EXPECT_EQ(port.Sent(), want);
    EXPECT_TRUE(port.Closed());
  }
}

// What a caller's typing stores: before waits on the connection when the
// door starts, typed comes once the question has been sent.
std::string StoredLines(const std::string& before, const std::string& typed) {
  BbsDir bbs(DoorSys(true));
  DoorCall call;
  FakeSerialPort& port = call.fake.connections.Next();
  port.Receive(before);
  port.ReceiveOnceSent("Y/N", typed);
  EXPECT_EQ(call.Run({"WS41.CFG"}).code, 0);
  const std::string store = bbs.dir.Read("LastMsg.WS4");
  return store.substr(0, store.find("Old Timer"));
}

constexpr char kStored[] = "Joe Caller\r\n1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n";

// Each Enter a terminal sends, typed after the Y out of habit and after
// each line: the seven lines are the seven typed.
TEST(CallerAnswers, YAndEnterOutOfHabitIsOneAnswer) {
  for (const std::string enter : {"\r", "\r\n", "\r\0", "\n"}) {
    const std::string key = enter == "\r\0" ? std::string("\r\0", 2) : enter;
    SCOPED_TRACE(::testing::PrintToString(key));
    std::string typed = "Y" + key;
    for (char n = '1'; n <= '7'; ++n) typed += n + key;
    EXPECT_EQ(StoredLines("", typed), kStored);
  }
}

TEST(CallerAnswers, AnEnterBeforeTheQuestionIsDroppedAndAPastedAnswerKept) {
  // Passed on from the BBS's menu.
  EXPECT_EQ(StoredLines("\r\n", "y1\r2\r3\r4\r5\r6\r7\r"), kStored);
  EXPECT_EQ(StoredLines("\r", "\ny1\r2\r3\r4\r5\r6\r7\r"), kStored) << "an Enter cut in two";
}

TEST(CallerAnswers, AnEmptyFirstLineAfterTheAnswerTakesASecondEnter) {
  EXPECT_EQ(StoredLines("", "y\r\r2\r3\r4\r5\r6\r7\r"),
            "Joe Caller\r\n\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n");
}

}  // namespace
}  // namespace ws41
