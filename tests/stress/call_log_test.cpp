// The call log from real door processes: syslog through a listener of the
// test's own, and a log that cannot be written, which must cost the call
// nothing but one note at its end.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include "stress/door_process.h"

namespace ws41::stress {
namespace {

constexpr const char* kQuestion = "Do you wish to change the AutoMessage? Y/N";

struct Node {
  Node() : bbs(tmp.path() / "door") { WriteFile(bbs.dir / "DOOR.SYS", Bbs::DoorSys()); }
  ShmDir tmp;
  Bbs bbs;
};

// A datagram socket where syslog's would be.
class SyslogListener {
 public:
  explicit SyslogListener(const std::filesystem::path& path) : path_(path) {
    fd_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    bound_ = bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  }
  ~SyslogListener() { close(fd_); }
  bool Bound() const { return bound_; }
  // Every message that came, waiting up to ms for the first.
  std::vector<std::string> Messages(int ms) {
    std::vector<std::string> got;
    pollfd p{fd_, POLLIN, 0};
    while (poll(&p, 1, got.empty() ? ms : 0) > 0) {
      char buffer[2048];
      const ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      got.emplace_back(buffer, static_cast<std::size_t>(n));
    }
    return got;
  }

 private:
  std::filesystem::path path_;
  int fd_ = -1;
  bool bound_ = false;
};

TEST(CallLog, SyslogGetsTheLinesAndNoFileIsWritten) {
  Node node;
  SyslogListener syslog(node.tmp.path() / "log.sock");
  ASSERT_TRUE(syslog.Bound());
  DoorProcess door(node.bbs.dir, {"WS41.CFG", "-N1", "syslog"}, Caller::Socket, false,
                   {"WS41_SYSLOG_SOCKET=" + (node.tmp.path() / "log.sock").string()});
  ASSERT_TRUE(door.WaitFor(kQuestion)) << door.Errors();
  door.Send("n");
  ASSERT_EQ(door.ExitCode(5), 0) << door.Errors();
  EXPECT_EQ(door.Errors(), "");
  const std::vector<std::string> messages = syslog.Messages(2000);
  ASSERT_EQ(messages.size(), 4u) << testing::PrintToString(messages);
  // "<14>Mmm dd HH:MM:SS ws41[pid]: " (user, info), then the line.
  const std::string tag = " ws41[" + std::to_string(door.Pid()) + "]: node 1 John Doe: ";
  const char* events[] = {"start: ", "no save: the caller left the message as it was",
                          "drop file written back: 45 minutes left", "end: normal"};
  for (std::size_t i = 0; i < messages.size(); ++i) {
    SCOPED_TRACE(messages[i]);
    EXPECT_TRUE(messages[i].starts_with("<14>"));
    const std::size_t at = messages[i].find(tag);
    ASSERT_EQ(at, 19u);
    EXPECT_TRUE(messages[i].substr(at + tag.size()).starts_with(events[i]));
  }
  EXPECT_NE(messages[0].find("start: " + (node.bbs.dir / "DOOR.SYS").string() +
                             ", ANSI, CP437, 45 minutes"),
            std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(node.bbs.dir / "ws41.log"));
}

// A log in the way (a directory by its name, a syslog socket that is not
// there) or none at all: the call goes on and ends as ever; a log that
// could not be written is named once, at the end.
TEST(CallLog, ALogThatCannotBeWrittenCostsTheCallNothing) {
  struct Case {
    const char* name;
    std::vector<std::string> words;
    bool logInTheWay;
    const char* error;
  } const cases[] = {
      {"ws41.log is a directory",
       {},
       true,
       "ws41: the call log could not be written: ws41.log: Is a directory\n"},
      {"no syslog socket",
       {"SYSLOG"},
       false,
       "ws41: the call log could not be written: /nonexistent/log.sock: No such file or "
       "directory\n"},
      {"NOLOG", {"NOLOG"}, false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Node node;
    if (c.logInTheWay) std::filesystem::create_directory(node.bbs.dir / "ws41.log");
    std::vector<std::string> args{"WS41.CFG", "-N1"};
    args.insert(args.end(), c.words.begin(), c.words.end());
    DoorProcess door(node.bbs.dir, args, Caller::Socket, false,
                     {"WS41_SYSLOG_SOCKET=/nonexistent/log.sock"});
    ASSERT_TRUE(door.WaitFor(kQuestion)) << door.Errors();
    door.Send("n");
    ASSERT_EQ(door.ExitCode(5), 0) << door.Errors();
    EXPECT_EQ(door.Errors(), c.error);
    EXPECT_NE(ReadFile(node.bbs.dir / "DOOR.SYS"), "");
    EXPECT_EQ(std::filesystem::exists(node.bbs.dir / "ws41.log"), c.logInTheWay);
  }
}

// The trace of a short call over telnet: both directions' bytes (telnet
// commands by name), the waits, the drop file both ways, the end.
TEST(CallTrace, HoldsTheBytesBothWaysAndTheDropFile) {
  struct Case {
    const char* name;
    bool byWord;
  } const cases[] = {{"TRACE=", true}, {"WS41_TRACE", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Node node;
    const std::string path = (node.tmp.path() / "call.trace").string();
    std::vector<std::string> args{"WS41.CFG", "-N1", "TELNET"};
    std::vector<std::string> env;
    if (c.byWord) args.push_back("trace=" + path);
    else env.push_back("WS41_TRACE=" + path);
    DoorProcess door(node.bbs.dir, args, Caller::Socket, false, env);
    ASSERT_TRUE(door.WaitFor(kQuestion)) << door.Errors();
    door.Pump(200);              // the door sleeps in its wait by now
    door.Send("\xff\xfd\x01n");  // DO ECHO, then the answer
    ASSERT_EQ(door.ExitCode(5), 0) << door.Errors();
    EXPECT_EQ(door.Errors(), "");
    const std::string trace = ReadFile(path);
    for (const std::string& held :
         {std::string(" out 15: <IAC WILL 1><IAC WILL 3><IAC WILL 42><IAC DO 24><IAC DO 31>\n"),
          std::string(" in 4: <IAC DO 1>n\n"),
          std::string("Do you wish to change the AutoMessage? Y/N"), std::string(" wait up to "),
          std::string(", ended by the caller's line\n"),
          " drop file read: " + (node.bbs.dir / "DOOR.SYS").string() + " ",
          std::string("John Doe\\r\\n"),
          " drop file written back: " + (node.bbs.dir / "DOOR.SYS").string() + " ",
          std::string(" end: normal\n")})
      EXPECT_NE(trace.find(held), std::string::npos) << held << "\n" << trace;
  }
}

TEST(CallTrace, OneThatCannotBeWrittenCostsTheCallNothing) {
  Node node;
  DoorProcess door(node.bbs.dir, {"WS41.CFG", "-N1", "TRACE=/nonexistent/call.trace"});
  ASSERT_TRUE(door.WaitFor(kQuestion)) << door.Errors();
  door.Send("n");
  ASSERT_EQ(door.ExitCode(5), 0) << door.Errors();
  EXPECT_EQ(
      door.Errors(),
      "ws41: the trace could not be written: /nonexistent/call.trace: No such file or directory\n");
}

// A BBS that forgot STDIO: a DOOR.SYS of COM0 and no terminal. The door
// must not wait for a keyboard that is not there, nor end without a word.
TEST(CallLog, ALocalCallWithNoTerminalEndsTheStartUpAndSaysWhy) {
  Node node;
  std::string drop = Bbs::DoorSys();
  drop.replace(0, 5, "COM0:");
  WriteFile(node.bbs.dir / "DOOR.SYS", drop);
  DoorProcess door(node.bbs.dir, {"WS41.CFG", "-N1"}, Caller::None);
  ASSERT_EQ(door.ExitCode(5), 1) << door.Errors();
  const std::string why =
      (node.bbs.dir / "DOOR.SYS").string() +
      " names a local call (COM0), but standard input is no terminal to run it on: for a "
      "remote caller give STDIO, -H<n> or CONNECT=<port>";
  EXPECT_EQ(door.Errors(), why + "\n");
  EXPECT_EQ(CallLog(node.bbs.dir).back(), "node 1 John Doe: end: start-up failed: " + why);
  EXPECT_EQ(ReadFile(node.bbs.dir / "DOOR.SYS"), drop) << "not written back";
}

}  // namespace
}  // namespace ws41::stress
