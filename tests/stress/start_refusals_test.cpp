// What a door process refuses at start-up, each with one line: a node number
// no drop file or status line can hold, a drop file with no caller in it, a
// descriptor that carries no caller; and which DORINFO file a node may take
// for its own.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <random>

#include "stress/door_process.h"

namespace ws41::stress {
namespace {

namespace fs = std::filesystem;

const std::string kDorinfo1 =
    "Night Owl BBS\r\nJane\r\nSysop\r\nCOM1\r\n38400 BAUD,N,8,1\r\n0\r\nJohn\r\nDoe\r\n"
    "Springfield\r\n1\r\n30\r\n45\r\n";
const std::string kRange = ": the node number must be 1 to 9999";
const std::string kNoCaller = " names no caller: it holds neither a caller's name nor minutes";

std::string RandomBytes(std::size_t n) {
  std::mt19937 random(20);  // one fixed file
  std::string bytes(n, '\0');
  for (char& b : bytes) b = static_cast<char>(random() & 0xFF);
  return bytes;
}

TEST(StartRefusals, EachEndsTheStartUpWithOneLineAndLeavesTheDropFileAlone) {
  struct Case {
    const char* name;
    int type;  // the drop-file type of the kit configuration file
    const char* file;
    std::string content;
    std::vector<std::string> words;
    int code;
    std::string error;  // after the directory, where it names a file
  };
  const std::string doorSys = Bbs::DoorSys();
  // clang-format off
  const Case cases[] = {
      {"node 0", 2, "DOOR.SYS", doorSys, {"-N0"}, 2, "-N0" + kRange},
      {"a negative node", 2, "DOOR.SYS", doorSys, {"-N-1"}, 2, "-N-1" + kRange},
      {"a node past 16 bits", 2, "DOOR.SYS", doorSys, {"-N99999999999"}, 2,
       "-N99999999999" + kRange},
      {"a node of five digits", 2, "DOOR.SYS", doorSys, {"-N10000"}, 2, "-N10000" + kRange},
      {"node 2 and only node 1's DORINFO in the shared directory", 1, "DORINFO1.DEF", kDorinfo1,
       {"-N2"}, 1, "/DORINFO2.DEF not found..."},
      {"an empty DOOR32.SYS", 8, "DOOR32.SYS", "", {"-N1"}, 1, "/DOOR32.SYS" + kNoCaller},
      {"4 kB of random bytes as DOOR32.SYS", 8, "DOOR32.SYS", RandomBytes(4096), {"-N1"}, 1,
       "/DOOR32.SYS" + kNoCaller},
      {"an empty DOOR.SYS", 2, "DOOR.SYS", "", {"-N1"}, 1, "/DOOR.SYS" + kNoCaller},
      {"a descriptor number past any", 2, "DOOR.SYS", doorSys, {"-N1", "-H99999"}, 1,
       "-H99999: no such descriptor is open"},
      {"a descriptor that is not open", 2, "DOOR.SYS", doorSys, {"-N1", "-H77"}, 1,
       "descriptor 77: Bad file descriptor"},
      {"a descriptor of a plain file", 2, "DOOR.SYS", doorSys, {"-N1", "-H5"}, 1,
       "descriptor 5 is not a socket, pipe or terminal"},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ShmDir tmp;
    Bbs bbs(tmp.path() / "door");
    WriteFile(bbs.dir / "WS41.CFG", "Night Owl BBS\r\nJane Sysop\r\n" + bbs.dir.string() +
                                        "/\r\n " + std::to_string(c.type) + " \r\n");
    WriteFile(bbs.dir / c.file, c.content);
    // The drop file's COM1, where a door that fell back to the serial port
    // would write the call's screen.
    const fs::path com1 = tmp.path() / "com1";
    WriteFile(com1, "");
    DoorProcess::Options o;
    o.caller = Caller::Pty;  // STDIO: a -H word of the case is the only one
    o.args = {"WS41.CFG"};
    o.args.insert(o.args.end(), c.words.begin(), c.words.end());
    o.env = {"WS41_COM1=" + com1.string()};
    const fs::path plain = tmp.path() / "plain";
    WriteFile(plain, "");
    o.beforeExec = [&] { dup2(open(plain.c_str(), O_RDWR), 5); };
    DoorProcess door(bbs.dir, o);
    ASSERT_EQ(door.ExitCode(5), c.code) << door.Errors();
    const std::string error = c.error.starts_with("/") ? bbs.dir.string() + c.error : c.error;
    EXPECT_EQ(door.Errors(), error + "\n");
    EXPECT_EQ(ReadFile(bbs.dir / c.file), c.content);
    EXPECT_EQ(ReadFile(com1), "");
    EXPECT_FALSE(fs::exists(bbs.dir / "AUTO.ANS"));
  }
}

// A node's own directory, named by -D, may hold DORINFO1.DEF for whatever
// node the BBS runs: that file is the node's, and the write-back goes to it.
TEST(StartRefusals, TheOnlyDorinfoOfANodesOwnDirectoryIsTaken) {
  ShmDir tmp;
  Bbs bbs(tmp.path() / "door");
  const fs::path own = tmp.path() / "node2";
  fs::create_directories(own);
  WriteFile(bbs.dir / "WS41.CFG", "Night Owl BBS\r\nJane Sysop\r\n/nowhere/\r\n 1 \r\n");
  WriteFile(own / "DORINFO1.DEF", kDorinfo1);
  DoorProcess door(bbs.dir, {"WS41.CFG", "-N2", "-D" + own.string() + "/"});
  ASSERT_TRUE(door.WaitFor("Do you wish to change the AutoMessage? Y/N")) << door.Errors();
  door.Send("n");
  ASSERT_EQ(door.ExitCode(5), 0) << door.Errors();
  const auto lines = CrLfLines(ReadFile(own / "DORINFO1.DEF"));
  ASSERT_GE(lines.size(), 12u);
  EXPECT_TRUE(lines[11] == "45" || lines[11] == "44") << lines[11];
}

}  // namespace
}  // namespace ws41::stress
