#include "kit/startup/startup.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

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
  EXPECT_FALSE(call.fake.video.CursorVisible());
  EXPECT_EQ(call.s.emulator.WinBottom, 23);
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
      {"configuration file missing",
       {dir / "NONE.CFG", "LOCAL"},
       dir / "NONE.CFG" + " not found..."},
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

  // A trace's path is taken whole: its -N, -P, -H and .CFG set nothing.
  Call traced;
  DoorStartup(traced.s, {dir / "my-fossil-home/WS41.CFG", "LOCAL", "TRACE=/tmp/n-n5-p2-h3/a.CFG"});
  EXPECT_EQ(traced.s.info.NodeNumber, 1);
  EXPECT_EQ(traced.s.info.ComPort, 0);
  EXPECT_EQ(traced.s.link.descriptor, -1);
  EXPECT_EQ(TracePath({"WS41.CFG", "trace=/tmp/n-n5-p2-h3/a.CFG"}), "/tmp/n-n5-p2-h3/a.CFG");
}

// A BBS directory for a remote run: the config file names dir and type.
struct RemoteBbs {
  RemoteBbs(int type, const std::string& dropName, const std::string& drop) {
    dir.Write("WS41.CFG",
              "BBS\r\nSysop\r\n" + dir.path().string() + "/\r\n " + std::to_string(type) + " \r\n");
    dir.Write(dropName, drop);
  }
  std::string Config() const { return dir / "WS41.CFG"; }
  TempDir dir;
};

const char kDorinfo[] =
    "BBS\r\nSYSOP\r\nLAST\r\nCOM0\r\n38400 BAUD,N,8,1\r\n "
    "0\r\nJOHN\r\nDOE\r\nTOWN\r\n2\r\n30\r\n45\r\n";

std::string Door32(const std::string& commType, const std::string& handle) {
  return commType + "\r\n" + handle +
         "\r\n38400\r\nNight Owl BBS\r\n1\r\nJohn Doe\r\nJohnny\r\n30\r\n45\r\n1\r\n1\r\n";
}

// DOOR32.SYS names the caller's handle; STDIO, -H and CONNECT say better.
TEST(DoorStartup, Door32HandleRules) {
  using K = HandleKind;
  struct Case {
    const char* name;
    const char* commType;
    const char* handle;
    std::map<int, HandleKind> handles;
    std::vector<std::string> words;
    bool connection;
    int descriptor;
    bool telnet, stdio;
    bool offers = true;
  };
  const Case cases[] = {
      // The BBS negotiated a comm type 2 socket: no offers of the door's own.
      {"telnet socket", "2", "5", {{5, K::Socket}}, {}, true, 5, true, false, false},
      {"telnet socket with TELNET",
       "2",
       "5",
       {{5, K::Socket}},
       {"TELNET"},
       true,
       5,
       true,
       false,
       true},
      {"telnet type on a terminal speaks no telnet",
       "2",
       "5",
       {{5, K::Terminal}},
       {},
       true,
       5,
       false,
       false},
      {"serial terminal", "1", "4", {{4, K::Terminal}}, {}, true, 4, false, false},
      {"local with a live socket", "0", "7", {{7, K::Socket}}, {}, true, 7, false, false},
      {"local with a live socket and TELNET",
       "0",
       "7",
       {{7, K::Socket}},
       {"TELNET"},
       true,
       7,
       true,
       false},
      {"telnet -1 with STDIO", "2", "-1", {}, {"STDIO"}, true, -1, false, true},
      {"-H wins over a live handle",
       "2",
       "5",
       {{5, K::Socket}, {3, K::Socket}},
       {"-H3"},
       true,
       3,
       false,
       false},
      {"local without a handle has no caller's line", "0", "-1", {}, {}, false, -1, false, false},
      {"local with a dead handle", "0", "9", {}, {}, false, -1, false, false},
      {"-P names the serial line of a dead handle", "1", "9", {}, {"-P1"}, true, -1, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RemoteBbs bbs(8, "DOOR32.SYS", Door32(c.commType, c.handle));
    Call call;
    call.fake.connections.handles = c.handles;
    std::vector<std::string> words{bbs.Config()};
    words.insert(words.end(), c.words.begin(), c.words.end());
    DoorStartup(call.s, words);
    EXPECT_EQ(HasConnection(call.s), c.connection);
    EXPECT_EQ(call.s.info.UserName, "John Doe");
    if (!c.connection) continue;
    const ConnectionRequest& r = call.fake.connections.lastRequest;
    EXPECT_EQ(r.descriptor, c.descriptor);
    EXPECT_EQ(r.telnet, c.telnet);
    if (c.telnet) {
      EXPECT_EQ(r.telnetOffers, c.offers);
    }
    EXPECT_EQ(r.stdio, c.stdio);
  }
}

TEST(DoorStartup, ADoor32HandleThatCarriesNoCallerEndsTheStartUp) {
  struct Case {
    const char* name;
    const char* commType;
    const char* handle;
    HandleKind kind;
    const char* shown;
  };
  const Case cases[] = {
      {"telnet handle not open", "2", "9", HandleKind::Closed, "9"},
      {"telnet on standard input without STDIO", "2", "-1", HandleKind::Closed, "-1"},
      {"a pipe", "2", "5", HandleKind::Other, "5"},
      {"serial handle not open", "1", "COM1", HandleKind::Closed, "COM1"},
      {"no handle line", "2", "", HandleKind::Closed, "(none)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RemoteBbs bbs(8, "door32.sys", Door32(c.commType, c.handle));
    Call call;
    call.fake.connections.handles[5] = c.kind;
    call.fake.connections.handles[9] = c.kind;
    ProgramEnded end = EndOf([&] { DoorStartup(call.s, {bbs.Config()}); });
    EXPECT_EQ(end.code, 1);
    EXPECT_EQ(end.message,
              std::string("DOOR32.SYS handle ") + c.shown +
                  " is not an open socket or terminal: give STDIO, -H<n> or CONNECT=<port>");
    EXPECT_FALSE(HasConnection(call.s));
  }
}

TEST(DoorStartup, ConnectNamesThePortTheBbsOpened) {
  struct Case {
    const char* word;
    const char* host;
    int port;
  };
  const Case cases[] = {
      {"CONNECT=2323", "127.0.0.1", 2323},
      {"connect=bbs.example:23", "bbs.example", 23},
      {"CONNECT=[::1]:65535", "[::1]", 65535},
      {"CONNECT=bbs-n5:2323", "bbs-n5", 2323},  // no -N5 in a host name
      {"CONNECT=:2323", "127.0.0.1", 2323},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.word);
    RemoteBbs bbs(1, "DORINFO1.DEF", kDorinfo);
    Call call;
    // -N1 first: a "-n" in the temporary directory's name would set node 0.
    DoorStartup(call.s, {bbs.Config(), "-N1", c.word, "TELNET"});
    ASSERT_TRUE(HasConnection(call.s));
    const ConnectionRequest& r = call.fake.connections.lastRequest;
    EXPECT_EQ(r.connectHost, c.host);
    EXPECT_EQ(r.connectPort, c.port);
    EXPECT_TRUE(r.telnet);
    EXPECT_EQ(call.s.info.NodeNumber, 1);
  }
  for (const char* word : {"CONNECT=", "CONNECT=telnet", "CONNECT=0", "CONNECT=65536",
                           "CONNECT=::1:23", "CONNECT=host:", "CONNECT=23a"}) {
    SCOPED_TRACE(word);
    RemoteBbs bbs(2, "DOOR.SYS", "COM0:\r\n");
    Call call;
    ProgramEnded end = EndOf([&] { DoorStartup(call.s, {bbs.Config(), word}); });
    EXPECT_EQ(end.code, 1);
    EXPECT_EQ(end.message,
              std::string(word) +
                  ": no port to connect to; give CONNECT=<port> or CONNECT=<host>:<port>");
  }
}

// -D names the drop-file directory or the drop file in place of the config
// file's line 3, so that one config serves every node.
TEST(DoorStartup, TheDropPathWordTakesThePlaceOfLineThree) {
  TempDir dir;
  dir.Write("WS41.CFG", "BBS\r\nSysop\r\n/nowhere/\r\n 2 \r\n");
  std::filesystem::create_directories(dir.path() / "node-n5");
  dir.Write("node-n5/DOOR.SYS", "COM0:\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\nJohn Doe\r\n");
  dir.Write("node-n5/other.sys", "COM0:\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\nJane Roe\r\n");
  const std::string node = dir / "node-n5";
  struct Case {
    const char* name;
    std::string word;
    const char* user;  // empty: the start-up fails with message
    std::string message;
  };
  const Case cases[] = {
      {"directory ending in /", "-D" + node + "/", "John Doe", ""},
      {"directory ending in \\", "-d" + node + "\\", "John Doe", ""},
      {"existing directory", "-D" + node, "John Doe", ""},
      {"the drop file itself", "-D" + node + "/other.sys", "Jane Roe", ""},
      {"the drop file in another case", "-D" + node + "/OTHER.SYS", "Jane Roe", ""},
      {"a directory that does not exist", "-D" + dir / "none/", "",
       dir / "none/DOOR.SYS not found..."},
      {"a path that does not exist", "-D" + dir / "none", "", dir / "none not found..."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Call call;
    if (!*c.user) {
      ProgramEnded end = EndOf([&] { DoorStartup(call.s, {dir / "WS41.CFG", c.word, "STDIO"}); });
      EXPECT_EQ(end.code, 1);
      EXPECT_EQ(end.message, c.message);
      continue;
    }
    DoorStartup(call.s, {dir / "WS41.CFG", c.word, "STDIO"});
    EXPECT_EQ(call.s.info.UserName, c.user);
    EXPECT_EQ(call.s.info.NodeNumber, 0);  // DOOR.SYS's line 4, not -N5 from the path
  }
}

TEST(DoorStartup, DorinfoTwoIsAnsiWhenTheWordSaysSo) {
  for (bool said : {false, true}) {
    SCOPED_TRACE(said);
    RemoteBbs bbs(1, "DORINFO1.DEF", kDorinfo);
    Call call;
    std::vector<std::string> words{bbs.Config(), "-N1", "STDIO"};
    if (said) words.push_back("dorinfo2=ansi");
    DoorStartup(call.s, words);
    EXPECT_EQ(call.s.info.GraphicsMode, said ? Graphics::Ansi : Graphics::Avatar);
  }
}

// UTF8 and CP437 are whole words, in either case, and say something only of
// a caller; either settles the character set, so it is not tested.
TEST(DoorStartup, TheWordsUtf8AndCp437SettleTheCallersCharacterSet) {
  TempDir dir;
  dir.Write("WS41.CFG", "Night Owl BBS\r\nJane Sysop\r\n" + dir.path().string() + "/\r\n 2 \r\n");
  dir.Write("DOOR.SYS", "COM1:\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\nJohn Doe\r\n");
  struct Case {
    std::vector<std::string> words;
    bool utf8, forced;
  } cases[] = {
      {{"UTF8"}, true, true},    {{"utf8", "-N1"}, true, true},
      {{"UTF8X"}, false, false}, {{"-UTF8"}, false, false},
      {{}, false, false},        {{"UTF8", "LOCAL"}, false, false},
      {{"cp437"}, false, true},  {{"CP437X"}, false, false},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.words));
    Call call;
    c.words.insert(c.words.begin(), dir / "WS41.CFG");
    DoorStartup(call.s, c.words);
    EXPECT_EQ(call.s.callerUtf8, c.utf8);
    EXPECT_EQ(call.s.charset.forced, c.forced);
  }
}

// A local caller's DOOR.SYS: COM0, the name on line 10, 45 minutes on line 19.
const std::string kDoorSys =
    "COM0:\r\n0\r\n8\r\n1\r\n0\r\nY\r\nY\r\nY\r\nY\r\nJohn Doe\r\nTown\r\n\r\n\r\n\r\n30\r\n1\r\n"
    "01/01/27\r\n2700\r\n45\r\nGR\r\n";

// One config serves every entry of a BBS: a -D that names the drop file gives
// its type by its name, DROP= gives it for a directory; line 4 says 2.
TEST(DoorStartup, TheDropFileTypeFromTheCommandLine) {
  struct Case {
    const char* name;
    std::vector<std::string> words;  // after the config; "@" is the BBS's directory
    int type;
  };
  const Case cases[] = {
      {"-D names DOOR32.SYS", {"-D@/door32.sys"}, 8},
      {"-D names a DORINFO file", {"-D@/DORINFO1.DEF"}, 1},
      {"-D names the directory, DROP= the file", {"-D@/", "DROP=DOOR32.SYS"}, 8},
      {"DROP= a type number", {"-D@/", "drop=1"}, 1},
      {"line 4 without either", {"-D@/"}, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RemoteBbs bbs(2, "DOOR.SYS", kDoorSys);
    bbs.dir.Write("door32.sys", Door32("0", "-1"));
    bbs.dir.Write("DORINFO1.DEF", kDorinfo);
    std::vector<std::string> words{bbs.Config(), "-N1"};
    for (std::string word : c.words) {
      if (auto at = word.find('@'); at != std::string::npos)
        word.replace(at, 1, bbs.dir.path().string());
      words.push_back(word);
    }
    Call call;
    try {
      DoorStartup(call.s, words);
    } catch (const ProgramEnded& end) {
      ADD_FAILURE() << end.message;
    }
    EXPECT_EQ(call.s.info.DropFileType, c.type);
  }
  for (const char* word : {"DROP=9", "DROP=CALLER.SYS", "DROP="}) {
    SCOPED_TRACE(word);
    RemoteBbs bbs(2, "DOOR.SYS", kDoorSys);
    Call call;
    ProgramEnded end = EndOf([&] { DoorStartup(call.s, {bbs.Config(), word}); });
    EXPECT_EQ(end.code, 1);
    EXPECT_EQ(end.message,
              std::string(word) +
                  ": give the drop file's name (DOOR32.SYS, DOOR.SYS, DORINFO1.DEF, CHAIN.TXT ...) "
                  "or its type, 1 to 8");
  }
}

// A call with no caller's line runs on the sysop's terminal; with none to run
// on (a BBS that forgot STDIO, standard input on /dev/null) it must not wait
// for a keyboard that is not there.
TEST(DoorStartup, ALocalCallWithoutATerminalEndsTheStartUp) {
  const std::string hint =
      ", but standard input is no terminal to run it on: for a remote caller give "
      "STDIO, -H<n> or CONNECT=<port>";
  RemoteBbs bbs(1, "DORINFO1.DEF", kDorinfo);  // COM0
  struct Case {
    const char* name;
    std::vector<std::string> words;
    std::string message;  // empty: the call runs
  } const cases[] = {
      {"COM0",
       {bbs.Config(), "-N1"},
       bbs.dir / "DORINFO1.DEF" + " names a local call (COM0)" + hint},
      {"LOCAL", {bbs.Config(), "LOCAL"}, "LOCAL is a run for the sysop" + hint},
      {"COM0 with STDIO", {bbs.Config(), "-N1", "STDIO"}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Call call;
    call.fake.keyboard.terminal = false;
    if (c.message.empty()) {
      DoorStartup(call.s, c.words);
      EXPECT_TRUE(HasConnection(call.s));
      continue;
    }
    ProgramEnded end = EndOf([&] { DoorStartup(call.s, c.words); });
    EXPECT_EQ(end.code, 1);
    EXPECT_EQ(end.message, c.message);
  }
}

TEST(SplitWords, RunsOfBlanksSeparateLikeOne) {
  EXPECT_EQ(SplitWords("  a   b  "), (TextList{"a", "b"}));
  EXPECT_EQ(SplitWords(""), (TextList{""}));
  EXPECT_EQ(SplitWords("WS41.CFG -N2"), (TextList{"WS41.CFG", "-N2"}));
}

}  // namespace
}  // namespace doorkit
