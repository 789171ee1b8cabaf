// The built door started the ways today's BBS packages start it: DOOR32.SYS
// naming the caller's socket, a port the BBS opened for the door to connect
// to, the drop-file directory on the command line, and the DORINFO names of
// nodes 10 and up. Each call is played to its end and the drop file is
// written back; each refusal is one line and exit code 1.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "kit/codecs/telnet.h"
#include "support/call.h"
#include "support/caller.h"
#include "support/door_codes.h"

namespace {

using doorkit::testing::Caller;
using doorkit::testing::Codes;
using doorkit::testing::Line;
using doorkit::testing::TempDir;
namespace fs = std::filesystem;

const std::string kTelnetOffers = doorkit::TelnetCodec().Offers();

std::string Fixture(const std::string& name) {
  std::ifstream in(fs::path(WS41_SOURCE_DIR) / "tests/e2e/fixtures" / name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// DOOR32.SYS as packages write it; emulation 3 (RIP) reads as ANSI.
std::string Door32(const std::string& commType, const std::string& handle) {
  return commType + "\r\n" + handle +
         "\r\n115200\r\nNight Owl BBS 1.10\r\n23\r\nJohn Doe\r\nJohnny\r\n30\r\n45\r\n"
         "3\r\n2\r\n";
}

// The door's directory; the config file's line 3 is given, the drop files
// are put where a test wants them.
struct BbsDir {
  BbsDir(const std::string& dropDir, int type) {
    dir.Write("WS41.CFG", "Springfield Nights\r\nJoe Sysop\r\n" + dropDir + "\r\n " +
                              std::to_string(type) + " \r\n");
    dir.Write("ws41.dat",
              "Joe Sysop\r\n 0 \r\n 0 \r\n 1 \r\nAUTO\r\nANS\r\nASC\r\n@CLS@\r\n@PAUSE@\r\n");
  }
  std::string Path() const { return dir.path().string(); }
  void Put(const std::string& name, const std::string& bytes) const {
    fs::create_directories((dir.path() / name).parent_path());
    dir.Write(name, bytes);
  }
  ino_t Inode(const std::string& name) const {
    struct stat st {};
    stat((dir.path() / name).c_str(), &st);
    return st.st_ino;
  }
  TempDir dir;
};

// A port on the loopback address that the test listens on, as a BBS does
// for a door that connects back.
class Listener {
 public:
  Listener() {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof a;
    bind(fd_, reinterpret_cast<sockaddr*>(&a), size);
    listen(fd_, 1);
    getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &size);
    port_ = ntohs(a.sin_port);
  }
  ~Listener() { Close(); }
  int Port() const { return port_; }
  void Close() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }
  // The door's connection, or -1 when none came within the time.
  int Accept(int ms = 10000) {
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, ms) != 1) return -1;
    return accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
  }

 private:
  int fd_ = -1;
  int port_ = 0;
};

// The caller answers Y and types seven lines; the door saves and ends.
void PlayTheCaller(Caller& caller) {
  ASSERT_TRUE(caller.WaitFor("Do you wish to change the AutoMessage? Y/N"))
      << testing::PrintToString(caller.Received());
  caller.Send("y");
  for (int n = 1; n <= 7; ++n) {
    ASSERT_TRUE(caller.WaitFor("Line #" + std::to_string(n) + " ->")) << n;
    caller.Send("line " + std::to_string(n) + "\r");
  }
}

void ExpectSavedBy(const BbsDir& bbs, const std::string& name) {
  const std::string screen = bbs.dir.Read("AUTO.ASC");
  EXPECT_NE(screen.find(name + " just joyfully announced:\r\n\r\nline 1\r\nline 2\r\n"),
            std::string::npos)
      << testing::PrintToString(screen);
}

// A package that passes the caller's telnet socket as a handle and says so
// only in DOOR32.SYS: no STDIO or -H word. The package negotiated the line
// already, so the door offers nothing unless TELNET asks it to, yet takes
// telnet commands out of the caller's bytes either way.
TEST(BbsPackageCall, Door32HandleIsTheCallersTelnetSocket) {
  for (const bool offers : {false, true}) {
    SCOPED_TRACE(offers ? "TELNET" : "no TELNET");
    BbsDir bbs("./", 8);
    bbs.Put("door32.sys", Door32("2", std::to_string(doorkit::testing::kDoorSocketFd)));
    const ino_t before = bbs.Inode("door32.sys");
    std::vector<std::string> args{"WS41.CFG"};
    if (offers) args.push_back("TELNET");
    Caller caller(bbs.Path(), Line::Socket, args);
    caller.Send("\xff\xf1");  // a telnet NOP, which is no key
    ASSERT_NO_FATAL_FAILURE(PlayTheCaller(caller));
    ASSERT_EQ(caller.Exit(), 0) << bbs.dir.Read("door.err");
    const std::string opening = (offers ? kTelnetOffers : "") + Codes{1}.Opening();
    EXPECT_EQ(caller.Received().substr(0, opening.size()), opening);
    ExpectSavedBy(bbs, "John Doe");
    EXPECT_EQ(bbs.dir.Read("door32.sys"), Door32("2", "3"));
    EXPECT_NE(bbs.Inode("door32.sys"), before);
    EXPECT_EQ(bbs.dir.Read("door.err"), "");
  }
}

// The BBS listens on a loopback port, the door connects to it, and the BBS
// end carries the caller. A drop file's own handle gives way to CONNECT.
// The first case is a package's socket mode: door32.sys in the node's own
// directory, telnet with handle -1, the bytes on the socket plain.
TEST(BbsPackageCall, ConnectReachesThePortTheBbsOpened) {
  struct Case {
    const char* name;
    const char* dropFile;
    int type;
    std::string drop;
    std::string address;  // before the port
    bool telnet;
    int mode;
  };
  const Case cases[] = {
      {"door32.sys telnet with handle -1", "node3/door32.sys", 8, Door32("2", "-1"), "", false, 1},
      {"DOOR.SYS, host and port, telnet", "node3/DOOR.SYS", 2, Fixture("door.sys"),
       "127.0.0.1:", true, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    BbsDir bbs("./", c.type);
    bbs.Put(c.dropFile, c.drop);
    const ino_t before = bbs.Inode(c.dropFile);
    Listener bbsPort;
    std::vector<std::string> args{"WS41.CFG", "-D" + bbs.Path() + "/node3/",
                                  "CONNECT=" + c.address + std::to_string(bbsPort.Port())};
    if (c.telnet) args.push_back("TELNET");
    Caller caller(bbs.Path(), Line::Socket, args);
    const int line = bbsPort.Accept();
    ASSERT_GE(line, 0) << bbs.dir.Read("door.err");
    caller.CallOn(line);
    if (c.telnet) caller.Send("\xff\xfd\x01\xff\xfd\x03");
    ASSERT_NO_FATAL_FAILURE(PlayTheCaller(caller));
    ASSERT_EQ(caller.Exit(), 0) << bbs.dir.Read("door.err");
    const std::string opening = (c.telnet ? kTelnetOffers : "") + Codes{c.mode}.Opening();
    EXPECT_EQ(caller.Received().substr(0, opening.size()), opening);
    ExpectSavedBy(bbs, "John Doe");
    EXPECT_EQ(bbs.dir.Read(c.dropFile), c.drop);
    EXPECT_NE(bbs.Inode(c.dropFile), before);
  }
}

// One config for every node: -D names the node's drop directory while line
// 3 of the config points elsewhere; a -N inside the path is no option.
TEST(BbsPackageCall, TheDropDirectoryFromTheCommandLine) {
  BbsDir bbs("/srv/bbs/nowhere/", 2);
  bbs.Put("node-n7/DOOR.SYS", Fixture("door.sys"));
  bbs.Put("DOOR.SYS", "COM1:\r\n");  // what line 3 would have found, were it here
  const ino_t before = bbs.Inode("node-n7/DOOR.SYS");
  Caller caller(bbs.Path(), Line::Socket, {"WS41.CFG", "-D" + bbs.Path() + "/node-n7/", "-H3"});
  ASSERT_NO_FATAL_FAILURE(PlayTheCaller(caller));
  ASSERT_EQ(caller.Exit(), 0) << bbs.dir.Read("door.err");
  ExpectSavedBy(bbs, "John Doe");
  EXPECT_EQ(bbs.dir.Read("node-n7/DOOR.SYS"), Fixture("door.sys"));
  EXPECT_NE(bbs.Inode("node-n7/DOOR.SYS"), before);
  EXPECT_EQ(bbs.dir.Read("DOOR.SYS"), "COM1:\r\n");
}

// Nodes 10 and 11 as one package names their DORINFO files, the caller on
// standard input and output; node 10's BBS means ANSI by graphics 2 and says
// so with DORINFO2=ANSI, node 11's means AVATAR. Each node's file is written
// back, the other left alone, and the graphics line keeps its 2.
TEST(BbsPackageCall, DorinfoFilesOfNodesTenAndEleven) {
  struct Case {
    int node;
    const char* file;
    const char* other;
    bool twoIsAnsi;
    int mode;
  };
  const Case cases[] = {
      {10, "DORINFO0.DEF", "DORINFOa.DEF", true, 1},
      {11, "DORINFOa.DEF", "DORINFO0.DEF", false, 2},
  };
  BbsDir bbs("/srv/bbs/nowhere/", 1);
  bbs.Put("DORINFO0.DEF", Fixture("dorinfo1.def"));
  bbs.Put("DORINFOa.DEF", Fixture("dorinfo1.def"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const ino_t before = bbs.Inode(c.file), other = bbs.Inode(c.other);
    std::vector<std::string> args{"WS41.CFG", "-N" + std::to_string(c.node), "-D" + bbs.Path(),
                                  "STDIO"};
    if (c.twoIsAnsi) args.push_back("DORINFO2=ANSI");
    Caller caller(bbs.Path(), Line::StdioPty, args);
    ASSERT_NO_FATAL_FAILURE(PlayTheCaller(caller));
    ASSERT_EQ(caller.Exit(), 0) << bbs.dir.Read("door.err");
    const std::string opening = Codes{c.mode}.Opening();
    EXPECT_EQ(caller.Received().substr(0, opening.size()), opening);
    ExpectSavedBy(bbs, "JOHN DOE");
    EXPECT_EQ(bbs.dir.Read(c.file), Fixture("dorinfo1.def"));
    EXPECT_NE(bbs.Inode(c.file), before);
    EXPECT_EQ(bbs.Inode(c.other), other);
  }
}

TEST(BbsPackageCall, RefusalsAreOneLineAndExitCodeOne) {
  Listener closed;
  const std::string port = std::to_string(closed.Port());
  closed.Close();
  BbsDir bbs("./", 8);
  bbs.Put("DOOR32.SYS", Door32("2", "9"));
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string error;
  };
  const Case cases[] = {
      {"CONNECT to a closed port",
       {"WS41.CFG", "CONNECT=" + port},
       "127.0.0.1:" + port + ": Connection refused\n"},
      {"a DOOR32.SYS handle that is not open",
       {"WS41.CFG"},
       "DOOR32.SYS handle 9 is not an open socket or terminal: give STDIO, -H<n> or "
       "CONNECT=<port>\n"},
      {"a -D path that does not exist",
       {"WS41.CFG", "-D" + bbs.Path() + "/node9/", "-H3"},
       bbs.Path() + "/node9/DOOR32.SYS not found...\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Caller caller(bbs.Path(), Line::Socket, c.args);
    EXPECT_EQ(caller.Exit(5), 1);
    EXPECT_EQ(bbs.dir.Read("door.err"), c.error);
    EXPECT_EQ(caller.Received(), "");
    EXPECT_EQ(bbs.dir.Read("DOOR32.SYS"), Door32("2", "9"));
  }
}

}  // namespace
