// A caller who types what a sysop's key would send, or floods the line: the
// door must take it all as typed text, keep running, do nothing only the
// sysop may, and write nothing into the screens but inert text.
#include <gtest/gtest.h>

#include <fstream>
#include <random>

#include "stress/saves.h"

namespace ws41::stress {
namespace {

struct Attack {
  const char* name;
  std::string bytes;
  bool telnet = false;
};

std::string RandomBytes(std::size_t n, unsigned seed) {
  std::mt19937 random(seed);
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += static_cast<char>(random() & 0xff);
  return out;
}

std::string Repeat(const std::string& part, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += part;
  return out;
}

std::string Bytes(std::initializer_list<int> list) {
  std::string out;
  for (int b : list) out += static_cast<char>(b);
  return out;
}

const std::string kSysopKeys =  // F7-F10, Ctrl+PgUp/PgDn, Ctrl+Right/Left
    "\x1b[18~\x1b[19~\x1b[20~\x1b[21~\x1b[5;5~\x1b[6;5~\x1b[1;5C\x1b[1;5D\x1bOP\x1b[[A";

std::vector<Attack> Attacks() {
  return {
      // Each ends with XON: a caller who stops the door's output must let it go on.
      {"RandomBytes", RandomBytes(8192, 1) + "\x11"},
      {"RandomBytesOverTelnet", RandomBytes(8192, 2) + "\x11", true},
      {"XtermSysopKeys", Repeat(kSysopKeys, 20)},
      {"NulAndScanCodes",  // the PC's scan codes of F7-F10 and the Ctrl keys
       Repeat(Bytes({0, 0x41, 0, 0x42, 0, 0x43, 0, 0x44, 0, 0x84, 0, 0x76, 0, 0x74, 0, 0x73, 0, 0}),
              20)},
      {"TelnetCommands",
       Repeat(Bytes({255, 253, 1,   255, 251, 3,   255, 250, 24,  0,   'x', 't', 255, 240,
                     255, 244, 255, 243, 255, 246, 255, 255, 255, 241, 255, 248, 255, 0}),
              20),
       true},
      {"XonXoffStorm", Repeat("\x13\x11", 20000)},
      {"HundredKilobyteLine", std::string(100 * 1024, 'A') + "\r"},
      {"AtCodesAndPipes", "@HANGUP@ @X0F @CLS@ |01 @PAUSE@ `1 \x1b[2J \x16\x01\x0f"},
  };
}

// Whether text is one a BBS shows as it stands: no control byte, no "@" code.
bool Inert(const std::string& text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const unsigned char b = static_cast<unsigned char>(text[i]);
    if (b < 32 || b == 127) return false;
    if (text[i] != '@') continue;
    if (i + 3 < text.size() && (text[i + 1] == 'X' || text[i + 1] == 'x') &&
        isxdigit(text[i + 2]) && isxdigit(text[i + 3]))
      return false;
    const auto close = text.find('@', i + 1);
    if (close != std::string::npos && close > i + 1 &&
        text.substr(i + 1, close - i - 1).find(' ') == std::string::npos)
      return false;
  }
  return true;
}

class HostileCaller : public ::testing::TestWithParam<Attack> {};

TEST_P(HostileCaller, IsOnlyEverTypedText) {
  ShmDir tmp;
  Bbs bbs(tmp.path());
  WriteFile(bbs.dir / "DOOR.SYS", Bbs::DoorSys());
  // The sysop's shell, if anything started it, leaves a mark.
  WriteFile(bbs.dir / "shell.sh", "#!/bin/sh\ntouch " + (bbs.dir / "shell.ran").string() + "\n");
  std::filesystem::permissions(bbs.dir / "shell.sh", std::filesystem::perms::owner_all);
  DoorProcess::Options o;
  o.console = true;
  o.args = {"WS41.CFG", "-N1"};
  if (GetParam().telnet) o.args.push_back("TELNET");
  o.env = {"SHELL=" + (bbs.dir / "shell.sh").string(),
           "COMSPEC=" + (bbs.dir / "shell.sh").string()};
  DoorProcess door(bbs.dir, o);

  ASSERT_TRUE(door.WaitFor("Do you wish to change the AutoMessage? Y/N")) << door.Errors();
  door.Send("y");
  ASSERT_TRUE(door.WaitFor("Line #1 ->"));
  door.Send(GetParam().bytes);
  // Still taking lines: the attack went into the fields. Each Enter waits
  // for the next label, as the door may still be reading a flood.
  for (int n = 0; n < 8 && !door.Exited(0); ++n) {
    const std::size_t seen = door.Received().size();
    door.Send("\r");
    const auto start = std::chrono::steady_clock::now();
    while (Seconds(start) < 1 && !door.Exited(0) &&
           door.Received().find("Line #", seen) == std::string::npos &&
           door.Received().find("Saving", seen) == std::string::npos)
      door.Pump(10);
  }
  ASSERT_EQ(door.ExitCode(10), 0) << door.Errors() << "\nlast sent to the caller: "
                                  << ::testing::PrintToString(door.Received().substr(
                                         door.Received().size() -
                                         std::min<std::size_t>(300, door.Received().size())));
  EXPECT_EQ(door.Errors(), "");
  EXPECT_FALSE(std::filesystem::exists(bbs.dir / "shell.ran"));

  // Neither more time nor a higher level, and the save went through.
  auto lines = CrLfLines(ReadFile(bbs.dir / "DOOR.SYS"));
  ASSERT_EQ(lines.size(), CrLfLines(Bbs::DoorSys()).size());
  EXPECT_EQ(lines[14], "30");
  EXPECT_TRUE(lines[18] == "45" || lines[18] == "44") << lines[18];
  const std::string asc = ReadFile(bbs.dir / "AUTO.ASC");
  auto screen = CrLfLines(asc);
  ASSERT_EQ(screen.size(), 27u) << asc;
  EXPECT_EQ(screen[3], "John Doe just joyfully announced:");
  for (int i = 5; i < 12; ++i)
    EXPECT_TRUE(Inert(screen[i])) << "line " << i + 1 << ": " << screen[i];
  auto store = CrLfLines(ReadFile(bbs.dir / "LastMsg.WS4"));
  ASSERT_EQ(store.size(), 8u);
  EXPECT_EQ(store[0], "John Doe");
  for (int i = 5; i < 12; ++i) EXPECT_LE(screen[i].size(), 60u);
}

// The door's peak resident memory in kB, from /proc.
long PeakKilobytes(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  return -1;
}

// A node's door at its first line's field.
struct AtLineOne {
  ShmDir tmp;
  Bbs bbs{tmp.path()};
  std::unique_ptr<DoorProcess> door;
  bool Started() {
    WriteFile(bbs.dir / "DOOR.SYS", Bbs::DoorSys());
    door = std::make_unique<DoorProcess>(bbs.dir, std::vector<std::string>{"WS41.CFG", "-N1"});
    if (!door->WaitFor("Do you wish to change the AutoMessage? Y/N")) return false;
    door->Send("y");
    return door->WaitFor("Line #1 ->");
  }
};

TEST(HostileCallerFlood, AnEndlessLineKeepsTheDoorSmall) {
  SKIP_WHEN_SANITIZED();
  AtLineOne node;
  ASSERT_TRUE(node.Started()) << node.door->Errors();
  DoorProcess& door = *node.door;
  const long before = PeakKilobytes(door.Pid());
  const std::string chunk(64 * 1024, 'A');
  // Three seconds of a line that never ends, sent faster than keys are taken.
  const auto start = std::chrono::steady_clock::now();
  while (Seconds(start) < 3) door.Send(chunk);
  const long after = PeakKilobytes(door.Pid());
  EXPECT_LT(after - before, 4 * 1024)
      << "peak " << before << " kB before, " << after << " kB after";
  door.CloseCaller();
  EXPECT_EQ(door.ExitCode(), 0);
}

// A paste longer than the port holds for the door: what does not fit is
// dropped, but the Enter behind it still ends the line.
TEST(HostileCallerFlood, TheEnterAfterAnOverlongPasteEndsTheLine) {
  AtLineOne node;
  ASSERT_TRUE(node.Started()) << node.door->Errors();
  DoorProcess& door = *node.door;
  door.Send(std::string(200 * 1024, 'A') + "\r");
  EXPECT_TRUE(door.WaitFor("Line #2 ->", 10)) << "the line ends at the paste's own Enter";
  door.CloseCaller();
  EXPECT_EQ(door.ExitCode(), 0);
}

INSTANTIATE_TEST_SUITE_P(Attacks, HostileCaller, ::testing::ValuesIn(Attacks()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ws41::stress
