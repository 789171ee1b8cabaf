// The sysop's console for a call, from another terminal: the built door on
// a pty as its standard input and output with a DOOR.SYS, as BBS packages
// start it, so that it has no terminal of its own; ws41-console in a tmux
// pane of its own; the test plays the caller on the pty's master side.
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "kit/codecs/console_protocol.h"
#include "kit/platform/console_socket.h"
#include "support/call.h"
#include "support/caller.h"
#include "support/caller_screen.h"
#include "support/eventually.h"
#include "support/tmux.h"

namespace {

namespace fs = std::filesystem;
using doorkit::testing::Caller;
using doorkit::testing::CallerScreen;
using doorkit::testing::Eventually;
using doorkit::testing::Line;
using doorkit::testing::Quote;
using doorkit::testing::RunCapture;
using doorkit::testing::TempDir;
using doorkit::testing::Tmux;

const std::string kConsole = WS41_BINARY_DIR "/tools/ws41-console";
const std::string kDoor = WS41_BINARY_DIR "/door/ws41";
const std::string kQuestion = "Do you wish to change the AutoMessage? Y/N";

std::string DoorSys(const std::string& port, int node, const std::string& name, int minutes) {
  const std::string lines[] = {port,
                               "38400",
                               "8",
                               std::to_string(node),
                               "38400",
                               "Y",
                               "Y",
                               "Y",
                               "Y",
                               name,
                               "Springfield, IL",
                               "555",
                               "555",
                               "PASSWORD",
                               "30",
                               "12",
                               "12/23/26",
                               "2700",
                               std::to_string(minutes),
                               "GR",
                               "23",
                               "Y",
                               "1,2,3",
                               "1",
                               "01/01/99"};
  std::string text;
  for (const auto& line : lines) text += line + "\r\n";
  return text;
}

// A BBS's door directory: one kit configuration file for each node, each
// with a drop-file directory of its own.
struct Bbs {
  Bbs() {
    dir.Write("ws41.dat",
              "Jane Sysop\r\n 0 \r\n 0 \r\n 1 \r\nAUTO\r\nANS\r\nASC\r\n@CLS@\r\n@PAUSE@\r\n");
    dir.Write("LastMsg.WS4", "Old Timer\r\nold one\r\n\r\n\r\n\r\n\r\n\r\n\r\n");
  }
  // The name of the configuration file for a node whose caller is name.
  std::string Node(int node, const std::string& name = "John Doe", int minutes = 45,
                   const std::string& port = "COM0:") {
    const std::string tag = "call" + std::to_string(++configs);
    fs::create_directories(dir.path() / tag);
    std::ofstream(dir.path() / tag / "DOOR.SYS", std::ios::binary)
        << DoorSys(port, node, name, minutes);
    dir.Write(tag + ".CFG",
              "Night Owl BBS\r\nJane Sysop\r\n" + (dir.path() / tag).string() + "/\r\n 2 \r\n");
    return tag + ".CFG";
  }
  std::string Drop(const std::string& config) const {
    return dir.Read(config.substr(0, config.size() - 4) + "/DOOR.SYS");
  }
  ino_t DropInode(const std::string& config) const {
    struct stat st {};
    stat((dir.path() / config.substr(0, config.size() - 4) / "DOOR.SYS").c_str(), &st);
    return st.st_ino;
  }
  // ws41-console with args as run from a shell, which then prints its exit code.
  std::string Console(const std::string& args) const {
    return Quote(kConsole) + " " + args + "; echo \"console exit $?\"; sleep 30";
  }
  // ws41-console without a terminal: what it prints, and its exit code.
  std::string RunConsole(const std::string& args) const {
    return RunCapture("cd " + Quote(dir.path().string()) + " && " + Quote(kConsole) + " " + args +
                      " 2>&1 < /dev/null; echo \"console exit $?\"");
  }
  TempDir dir;
  int configs = 0;
};

// Whether node's door has made its socket (at its first wait for a key).
bool Listening(const Bbs& bbs, int node) {
  return Eventually(
      [&] { return fs::exists(bbs.dir.path() / ("ws41-node" + std::to_string(node) + ".sock")); });
}

// The door for a caller on its standard input and output, at its question
// and listening for a console.
std::unique_ptr<Caller> StartDoor(Bbs& bbs, const std::string& config, int node = 1) {
  auto caller = std::make_unique<Caller>(bbs.dir.path().string(), Line::StdioPty,
                                         std::vector<std::string>{config, "STDIO"});
  EXPECT_TRUE(caller->WaitFor(kQuestion)) << bbs.dir.Read("door.err");
  EXPECT_TRUE(Listening(bbs, node));
  return caller;
}

// Reads what the door sends for a while.
void Gather(Caller& caller, double seconds = 0.05) {
  caller.WaitFor(std::string("\x01\x02\x03"), seconds);
}

// The caller's screen once the door has stopped sending for a moment.
CallerScreen Settled(Caller& caller) {
  std::size_t seen = SIZE_MAX;
  for (int i = 0; i < 50 && seen != caller.Received().size(); ++i) {
    seen = caller.Received().size();
    Gather(caller, 0.2);
  }
  return CallerScreen(caller.Received());
}

std::vector<std::string> Rows(const std::string& screen) {
  std::vector<std::string> rows;
  std::size_t at = 0;
  while (at < screen.size()) {
    const std::size_t end = screen.find('\n', at);
    rows.push_back(screen.substr(at, end == std::string::npos ? std::string::npos : end - at));
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return rows;
}

int RowOf(Tmux& tmux, const std::string& text) {
  const auto rows = Rows(tmux.Screen());
  for (std::size_t i = 0; i < rows.size(); ++i)
    if (rows[i].find(text) != std::string::npos) return static_cast<int>(i);
  return -1;
}

std::string Cursor(Tmux& tmux) {
  return tmux.Tmux_("display-message -p -t 0 '#{cursor_flag} #{cursor_x},#{cursor_y}'");
}

TEST(WatchingACall, TheConsoleShowsTheCallAndTheSysopsKeysSteerIt) {
  Bbs bbs;
  const std::string config = bbs.Node(1);
  const ino_t original = bbs.DropInode(config);
  auto caller = StartDoor(bbs, config);
  // The sysop's shell, from the console's environment: it notes the
  // terminal's mode it was given.
  bbs.dir.Write("shell.sh", "#!/bin/sh\nstty -a > " + Quote(bbs.dir / "shell-mode") + "\n");
  fs::permissions(bbs.dir.path() / "shell.sh", fs::perms::owner_all);
  Tmux console(bbs.dir.path(), "COMSPEC=" + Quote(bbs.dir / "shell.sh") + " " + bbs.Console("-N1"));
  ASSERT_TRUE(console.WaitFor(kQuestion)) << console.Screen();
  const auto rows = Rows(console.Screen());
  ASSERT_GE(rows.size(), 25u);
  EXPECT_EQ(rows[0], "Wallscrawl v4.10");
  EXPECT_EQ(rows[23].rfind(
                "John Doe                       TL:[45]    SL:[30]    NN:[1]    BR:[38400]", 0),
            0u);
  EXPECT_EQ(rows[24],
            "Springfield, IL              [F7-Exit] [F8-Dos] [F9-Hangup] [F10-Chat] ^]-Detach");
  const std::string colours = console.Tmux_("capture-pane -p -e -t 0");
  EXPECT_NE(colours.find("\x1b[94m\x1b[40mWallscrawl v4.10"), std::string::npos) << colours;

  // The caller's typing, live.
  caller->Send("y");
  ASSERT_TRUE(caller->WaitFor("Line #1 ->"));
  caller->Send("hello");
  ASSERT_TRUE(console.WaitFor("Line #1 ->hello")) << console.Screen();
  const CallerScreen before = Settled(*caller);

  // F10 from the console: the chat opens on the caller's side, and each
  // side's typing reaches the other.
  console.Keys("F10");
  ASSERT_TRUE(caller->WaitFor("^G-Beep ^C-Clear Window"));
  ASSERT_TRUE(console.WaitFor("Night Owl BBS")) << console.Screen();
  caller->Send("hi sysop");
  ASSERT_TRUE(console.WaitFor("hi sysop")) << console.Screen();
  console.Keys("'hi caller'", true);
  ASSERT_TRUE(caller->WaitFor("hi caller"));
  EXPECT_TRUE(Settled(*caller).Row(13).starts_with("hi caller"));
  EXPECT_EQ(console.Tmux_("display-message -p -t 0 '#{window_bell_flag}'"), "0\n");
  caller->Send("\x07");  // ^G: the bell rings on both sides
  EXPECT_TRUE(Eventually(
      [&] { return console.Tmux_("display-message -p -t 0 '#{window_bell_flag}'") == "1\n"; }));

  // ESC from the console: the caller's screen comes back, and the cursor
  // stands at the caller's field again, on both sides.
  console.Keys("Escape");
  ASSERT_TRUE(Eventually([&] { return Settled(*caller).cells == before.cells; }))
      << caller->Received();
  const CallerScreen after = Settled(*caller);
  EXPECT_EQ(after.CursorRow(), 11);
  EXPECT_EQ(after.CursorCol(), 16);
  ASSERT_TRUE(console.WaitFor("Line #1 ->hello"));
  EXPECT_TRUE(Eventually([&] { return Cursor(console) == "1 15,10\n"; })) << Cursor(console);
  caller->Send("!");
  ASSERT_TRUE(console.WaitFor("Line #1 ->hello!")) << console.Screen();

  // F8 from the console: the shell runs in the console's terminal, in its
  // normal mode, while the caller is told to wait; then both screens are back.
  const CallerScreen typed = Settled(*caller);
  console.Keys("F8");
  ASSERT_TRUE(Eventually([&] { return !bbs.dir.Read("shell-mode").empty(); })) << console.Screen();
  EXPECT_NE(bbs.dir.Read("shell-mode").find(" icanon "), std::string::npos)
      << bbs.dir.Read("shell-mode");
  ASSERT_TRUE(caller->WaitFor("Sysop dropped to dos.. Please wait.."));
  ASSERT_TRUE(Eventually([&] { return Settled(*caller).cells == typed.cells; }))
      << caller->Received();
  ASSERT_TRUE(console.WaitFor("Line #1 ->hello!")) << console.Screen();

  // The time and level keys, as at the door's own console.
  console.Keys("C-PageUp C-PageUp C-Right");
  ASSERT_TRUE(console.WaitFor("TL:[47]    SL:[31]")) << console.Screen();

  // F7 from the console ends the door, which writes the drop file back; the
  // console says so below the last screen, in the terminal's own colours.
  console.Keys("F7");
  EXPECT_EQ(caller->Exit(10), 0) << bbs.dir.Read("door.err");
  EXPECT_NE(bbs.DropInode(config), original);
  EXPECT_NE(bbs.Drop(config).find("\r\n47\r\nGR\r\n"), std::string::npos) << bbs.Drop(config);
  ASSERT_TRUE(console.WaitFor("console exit 0")) << console.Screen();
  const auto end = Rows(console.Screen());
  const int said = RowOf(console, "The door on node 1 has ended.");
  ASSERT_GE(said, 0) << console.Screen();
  EXPECT_EQ(end[static_cast<std::size_t>(said + 1)], "console exit 0");
  const auto endColours = Rows(console.Tmux_("capture-pane -p -e -t 0"));
  EXPECT_EQ(endColours[static_cast<std::size_t>(said + 1)], "console exit 0")
      << "no colour left on";
  EXPECT_EQ(bbs.dir.Read("door.err"), "ws41: the call ended: sysop's F7 from ws41-console\n");
  // The call log names the console and the key from it.
  const std::string log = bbs.dir.Read("ws41.log");
  EXPECT_NE(log.find("ws41-console attached\n"), std::string::npos) << log;
  EXPECT_TRUE(log.ends_with("end: sysop's F7 from ws41-console\n")) << log;
}

// The caller's line of a door with a terminal of its own: a pty whose slave
// the door opens as COM1, read by the test.
struct PtyLine {
  PtyLine() {
    master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    grantpt(master);
    unlockpt(master);
    slave = ptsname(master);
    hold = open(slave.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  }
  ~PtyLine() {
    close(hold);
    close(master);
  }
  void Drain() {
    char buffer[4096];
    while (read(master, buffer, sizeof buffer) > 0) {
    }
  }
  int master, hold;
  std::string slave;
};

// A console may attach to a door that has its own: both show the same
// screen in the same colours, and the keys of either steer the call.
TEST(WatchingACall, AConsoleOfADoorWithItsOwnDrawsAsThatOneDoes) {
  Bbs bbs;
  PtyLine line;
  const std::string config = bbs.Node(2, "Jane Roe", 30, "COM1:");
  Tmux door(bbs.dir.path(), "WS41_COM1=" + Quote(line.slave) + " " + Quote(kDoor) + " " + config +
                                " 2> door.err; echo \"door exit $?\"; sleep 30");
  ASSERT_TRUE(Eventually([&] {
    line.Drain();
    return door.Screen().find(kQuestion) != std::string::npos;
  })) << door.Screen();
  ASSERT_TRUE(Listening(bbs, 2));
  Tmux console(bbs.dir.path(), bbs.Console("-N2"));
  ASSERT_TRUE(console.WaitFor(kQuestion)) << console.Screen();

  auto same = [&] {
    line.Drain();
    const auto own = Rows(door.Tmux_("capture-pane -p -e -t 0"));
    const auto watched = Rows(console.Tmux_("capture-pane -p -e -t 0"));
    if (own.size() < 25 || watched.size() < 25) return false;
    for (int row = 0; row < 24; ++row)
      if (own[static_cast<std::size_t>(row)] != watched[static_cast<std::size_t>(row)])
        return false;
    return Rows(door.Screen())[24].substr(0, 28) == Rows(console.Screen())[24].substr(0, 28) &&
           Cursor(door) == Cursor(console);
  };
  EXPECT_TRUE(Eventually(same)) << door.Screen() << console.Screen();
  console.Keys("C-PageDown");
  ASSERT_TRUE(door.WaitFor("TL:[29]")) << door.Screen();
  door.Keys("C-PageDown");
  ASSERT_TRUE(console.WaitFor("TL:[28]")) << console.Screen();
  EXPECT_TRUE(Eventually(same)) << door.Screen() << console.Screen();

  door.Keys("F7");
  ASSERT_TRUE(door.WaitFor("door exit 0")) << door.Screen();
  EXPECT_TRUE(console.WaitFor("The door on node 2 has ended.")) << console.Screen();
}

TEST(WatchingACall, AConsoleThatGoesAwayLeavesTheCallAndAnotherMayAttach) {
  struct Case {
    const char* name;
    bool inChat;
    bool killed;  // else its terminal closes
  };
  const Case cases[] = {{"killed at the question", false, true},
                        {"terminal closed in a chat", true, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Bbs bbs;
    auto caller = StartDoor(bbs, bbs.Node(1));
    auto first = std::make_unique<Tmux>(bbs.dir.path(), "exec " + Quote(kConsole) + " -N1");
    ASSERT_TRUE(first->WaitFor(kQuestion)) << first->Screen();
    if (c.inChat) {
      first->Keys("F10");
      ASSERT_TRUE(caller->WaitFor("^G-Beep ^C-Clear Window"));
    }
    if (c.killed) kill(first->PanePid(), SIGKILL);
    first.reset();  // and its terminal with it

    // The call goes on as it was.
    const std::size_t shown = caller->Received().size();
    caller->Send(c.inChat ? "still here" : "y");
    ASSERT_TRUE(caller->WaitFor(c.inChat ? "still here" : "Line #1 ->", 10, shown));
    Tmux second(bbs.dir.path(), bbs.Console("-N1"));
    ASSERT_TRUE(second.WaitFor(c.inChat ? "still here" : "Line #1 ->")) << second.Screen();
    if (c.inChat) {
      second.Keys("Escape");
      ASSERT_TRUE(second.WaitFor(kQuestion)) << second.Screen();
    }
    second.Keys("F7");
    EXPECT_EQ(caller->Exit(10), 0);
    EXPECT_TRUE(second.WaitFor("console exit 0")) << second.Screen();
  }
}

// Runs ws41-console as another user, on a terminal of its own: its exit
// code and what it wrote to standard error.
std::pair<int, std::string> ConsoleAs(uid_t uid, const fs::path& dir, const std::string& args) {
  int errPipe[2];
  if (pipe2(errPipe, O_CLOEXEC) != 0) return {-1, "pipe"};
  int master = -1;
  const pid_t child = forkpty(&master, nullptr, nullptr, nullptr);
  if (child == 0) {
    dup2(errPipe[1], STDERR_FILENO);
    if (chdir(dir.c_str()) != 0 || setgroups(0, nullptr) != 0 || setgid(uid) != 0 ||
        setuid(uid) != 0)
      _exit(120);
    execl(kConsole.c_str(), kConsole.c_str(), args.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(errPipe[1]);
  std::string err;
  char buffer[512];
  ssize_t n;
  while ((n = read(errPipe[0], buffer, sizeof buffer)) > 0)
    err.append(buffer, static_cast<std::size_t>(n));
  close(errPipe[0]);
  int status = 0;
  waitpid(child, &status, 0);
  close(master);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, err};
}

TEST(WatchingACall, RefusalsSayWhyInOneLineWithCodeOne) {
  Bbs bbs;
  EXPECT_EQ(bbs.RunConsole(""), "No node is in use here.\nconsole exit 0\n");
  EXPECT_EQ(bbs.RunConsole("-N7"), "Node 7 is not in use.\nconsole exit 1\n");
  EXPECT_EQ(
      bbs.RunConsole("-X"),
      "ws41-console: wrong usage\nTry 'ws41-console --help' for the usage.\nconsole exit 2\n");

  auto caller = StartDoor(bbs, bbs.Node(1));
  Tmux first(bbs.dir.path(), bbs.Console("-N1"));
  ASSERT_TRUE(first.WaitFor(kQuestion)) << first.Screen();
  Tmux second(bbs.dir.path(), bbs.Console("-N1"));
  ASSERT_TRUE(second.WaitFor("console exit 1")) << second.Screen();
  EXPECT_EQ(Rows(second.Screen())[0], "Node 1 has a console attached already.");
  EXPECT_EQ(Rows(second.Screen())[1], "console exit 1");
  EXPECT_EQ(bbs.RunConsole("-N1"),
            "ws41-console: standard input and output must be a terminal to watch a call.\n"
            "console exit 1\n");

  // Only the door's own user and root: the socket is the user's alone, and
  // a console of another user is turned away even where the mode lets it in.
  if (geteuid() != 0) GTEST_SKIP() << "running consoles and sockets as other users needs root";
  const uid_t other = 1, third = 65534;
  fs::permissions(bbs.dir.path(), fs::perms::all);
  auto [code, err] = ConsoleAs(other, bbs.dir.path(), "-N1");
  EXPECT_EQ(code, 1);
  EXPECT_EQ(err, "ws41-node1.sock: Permission denied\n");
  fs::permissions(bbs.dir.path() / "ws41-node1.sock", fs::perms::all);
  std::tie(code, err) = ConsoleAs(other, bbs.dir.path(), "-N1");
  EXPECT_EQ(code, 1);
  EXPECT_EQ(err, "Only root may watch node 1.\n");

  // A socket of the node's name made by a third user is no door to trust.
  const pid_t impostor = fork();
  if (impostor == 0) {
    if (setgid(third) != 0 || setuid(third) != 0) _exit(120);
    const int fd = socket(AF_UNIX, SOCK_SEQPACKET, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = (bbs.dir.path() / "ws41-node5.sock").string();
    std::strcpy(address.sun_path, path.c_str());
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 4) != 0)
      _exit(121);
    chmod(path.c_str(), 0666);
    pause();
    _exit(0);
  }
  ASSERT_TRUE(Eventually([&] { return fs::exists(bbs.dir.path() / "ws41-node5.sock"); }));
  std::tie(code, err) = ConsoleAs(other, bbs.dir.path(), "-N5");
  kill(impostor, SIGKILL);
  waitpid(impostor, nullptr, 0);
  EXPECT_EQ(code, 1);
  EXPECT_EQ(err, "ws41-node5.sock is not a door's (its listener is user 65534); left alone.\n");
}

// A killed door leaves its socket; nobody answers there, so the node is not
// in use, and the next door of the node takes the socket over. A second door
// of a node that is in use goes on without a console and says so.
TEST(WatchingACall, AKilledDoorsSocketIsReplacedAndALiveOneIsNotTaken) {
  Bbs bbs;
  const std::string config = bbs.Node(1);
  {
    auto killed = StartDoor(bbs, config);
    killed->Signal(SIGKILL);
    killed->Exit(5);
  }
  ASSERT_TRUE(fs::exists(bbs.dir.path() / "ws41-node1.sock"));
  EXPECT_EQ(bbs.RunConsole(""), "No node is in use here.\nconsole exit 0\n");
  EXPECT_EQ(bbs.RunConsole("-N1"), "Node 1 is not in use.\nconsole exit 1\n");

  auto caller = StartDoor(bbs, config);
  Caller twin(bbs.dir.path().string(), Line::StdioPty,
              {"-c", Quote(kDoor) + " " + bbs.Node(1, "Jane Roe") + " STDIO 2> twin.err"}, {},
              "/bin/sh");
  ASSERT_TRUE(twin.WaitFor(kQuestion));
  Tmux console(bbs.dir.path(), bbs.Console("-N1"));
  ASSERT_TRUE(console.WaitFor("John Doe")) << console.Screen();
  // Standard error may be the caller's own line: the notice waits for the end.
  EXPECT_EQ(bbs.dir.Read("twin.err"), "");
  twin.Send("n");
  EXPECT_EQ(twin.Exit(10), 0) << "the second door's call goes on without a console";
  EXPECT_EQ(bbs.dir.Read("twin.err"),
            "No sysop console for node 1: another door of this node has ws41-node1.sock.\n");
  console.Keys("F7");
  EXPECT_EQ(caller->Exit(10), 0);
}

TEST(WatchingACall, TheListingShowsEachNodeInUse) {
  Bbs bbs;
  auto john = StartDoor(bbs, bbs.Node(1, "John Doe", 45));
  auto jane = StartDoor(bbs, bbs.Node(2, "Jane Roe", 30), 2);
  // John's pty has a size (read when the listing asks); Jane's has none.
  const winsize size{22, 80, 0, 0};
  ASSERT_EQ(ioctl(john->Slave(), TIOCSWINSZ, &size), 0);
  Tmux console(bbs.dir.path(), bbs.Console("-N2"));
  ASSERT_TRUE(console.WaitFor("Jane Roe")) << console.Screen();
  const auto rows = Rows(bbs.RunConsole(""));
  ASSERT_EQ(rows.size(), 4u) << bbs.RunConsole("");
  EXPECT_EQ(
      rows[0],
      "Node  Caller                          Time left    Running  Size       Chars  Console");
  EXPECT_EQ(rows[1].rfind("   1  John Doe                           45 min    0:00:0", 0), 0u)
      << rows[1];
  EXPECT_TRUE(rows[1].ends_with("  80x22      CP437  none")) << rows[1];
  EXPECT_TRUE(rows[2].ends_with("  -          CP437  attached")) << rows[2];
  EXPECT_EQ(rows[2].rfind("   2  Jane Roe                           30 min    0:00:0", 0), 0u)
      << rows[2];
  EXPECT_EQ(rows[3], "console exit 0");
}

// A socket of a node's name whose door takes the connection but never
// answers (stopped, or stuck in a long wait).
int SilentDoor(const fs::path& path) {
  const int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  listen(fd, 8);
  return fd;
}

// From another directory: -C names the door's, and so does WS41_DOOR_DIR;
// doors that stay silent are shown as busy beside the ones that answer.
TEST(WatchingACall, TheConsoleFindsTheDoorFromAnyDirectory) {
  Bbs bbs;
  auto john = StartDoor(bbs, bbs.Node(1, "John Doe", 45));
  std::vector<int> silent;
  for (int node : {3, 4, 5, 6})
    silent.push_back(SilentDoor(bbs.dir.path() / ("ws41-node" + std::to_string(node) + ".sock")));
  const std::string dir = Quote(bbs.dir.path().string());
  for (const std::string& how : {"cd / && " + Quote(kConsole) + " -C " + dir,
                                 "cd / && WS41_DOOR_DIR=" + dir + " " + Quote(kConsole)}) {
    SCOPED_TRACE(how);
    const auto rows = Rows(RunCapture(how + " 2>&1 < /dev/null; echo \"console exit $?\""));
    ASSERT_EQ(rows.size(), 7u);
    EXPECT_EQ(rows[1].rfind("   1  John Doe                           45 min", 0), 0u) << rows[1];
    for (int i = 0; i < 4; ++i)
      EXPECT_EQ(rows[2 + i], "   " + std::to_string(3 + i) + "  (busy: the door does not answer)");
    EXPECT_EQ(rows[6], "console exit 0");
  }
  EXPECT_EQ(Rows(RunCapture("cd / && " + Quote(kConsole) + " -C /tmp/ws41-no-door-here 2>&1"))[0],
            "No node is in use in /tmp/ws41-no-door-here.");
  Tmux console("/", Quote(kConsole) + " -C " + dir + " -N1; echo \"console exit $?\"; sleep 30");
  ASSERT_TRUE(console.WaitFor("John Doe")) << console.Screen();
  console.Keys("F7");
  EXPECT_EQ(john->Exit(10), 0);
  for (int fd : silent) close(fd);
}

// A console that stops reading while the caller types on: every key is
// echoed to the caller as ever, and the console, let go on, shows the
// screen as it is by then.
TEST(WatchingACall, AStoppedConsoleNeverHoldsTheCaller) {
  Bbs bbs;
  auto caller = StartDoor(bbs, bbs.Node(1));
  Tmux console(bbs.dir.path(), "exec " + Quote(kConsole) + " -N1");
  ASSERT_TRUE(console.WaitFor(kQuestion)) << console.Screen();
  caller->Send("y");
  ASSERT_TRUE(caller->WaitFor("Line #1 ->"));
  kill(console.PanePid(), SIGSTOP);
  for (int key = 0; key < 600; ++key) {
    const std::size_t shown = caller->Received().size();
    caller->Send(key % 50 == 49 ? std::string(49, '\b') : "x");
    ASSERT_TRUE(caller->WaitFor(key % 50 == 49 ? " \x1b[D" : "x", 5, shown)) << "key " << key;
  }
  caller->Send("caught up");
  ASSERT_TRUE(caller->WaitFor("caught up"));
  kill(console.PanePid(), SIGCONT);
  EXPECT_TRUE(console.WaitFor("Line #1 ->caught up")) << console.Screen();
  console.Keys("F7");
  EXPECT_EQ(caller->Exit(10), 0);
}

// Small terminals: at 80x24 the window and both status rows are in view; a
// smaller one gets a note on the size needed. The detach key leaves the
// call running in either.
TEST(WatchingACall, SmallTerminalsAndTheDetachKey) {
  Bbs bbs;
  auto caller = StartDoor(bbs, bbs.Node(1));
  {
    Tmux console(bbs.dir.path(), bbs.Console("-N1"), 80, 24);
    ASSERT_TRUE(console.WaitFor(kQuestion)) << console.Screen();
    const auto rows = Rows(console.Screen());
    EXPECT_EQ(rows[0], "Wallscrawl v4.10");
    EXPECT_EQ(rows[22].rfind("John Doe", 0), 0u) << console.Screen();
    EXPECT_TRUE(rows[23].ends_with("^]-Detach")) << console.Screen();
    console.Keys("C-]");
    ASSERT_TRUE(console.WaitFor("console exit 0")) << console.Screen();
    EXPECT_GE(RowOf(console, "Detached from node 1; the call goes on."), 0) << console.Screen();
  }
  {
    Tmux console(bbs.dir.path(), bbs.Console("-N1"), 60, 20);
    ASSERT_TRUE(console.WaitFor("The console needs 80x24 or more; this terminal is 60x20."))
        << console.Screen();
    EXPECT_EQ(console.Screen().find("Wallscrawl"), std::string::npos) << "no cut screen";
    console.Keys("C-]");
    ASSERT_TRUE(console.WaitFor("console exit 0")) << console.Screen();
  }
  const std::size_t shown = caller->Received().size();
  caller->Send("y");
  ASSERT_TRUE(caller->WaitFor("Line #1 ->", 10, shown));
}

}  // namespace

namespace promises {

// The sysop's shell, as the console runs it: it notes its process and stays
// until the test ends it, as a sysop who has not left it yet.
std::string StayingShell(Bbs& bbs) {
  bbs.dir.Write("shell.sh",
                "#!/bin/sh\necho $$ > " + Quote(bbs.dir / "shell-pid") + "\nexec sleep 60\n");
  fs::permissions(bbs.dir.path() / "shell.sh", fs::perms::owner_all);
  return "COMSPEC=" + Quote(bbs.dir / "shell.sh") + " ";
}

// F8 from an attached console, the shell left running there: SIGTERM, the
// caller's hang-up, and a line that ends behind keys the caller typed in the
// wait, still end the door at once, the normal way; and the console, once
// its shell is left, says the door has ended.
TEST(ConsolesShell, HoldsNoCall) {
  enum class End { Sigterm, HangUp, LineEndsBehindKeys };
  for (End end : {End::Sigterm, End::HangUp, End::LineEndsBehindKeys}) {
    SCOPED_TRACE(static_cast<int>(end));
    Bbs bbs;
    const std::string config = bbs.Node(1);
    const ino_t original = bbs.DropInode(config);
    const bool socket = end == End::LineEndsBehindKeys;
    auto caller =
        std::make_unique<Caller>(bbs.dir.path().string(), socket ? Line::Socket : Line::StdioPty,
                                 std::vector<std::string>{config, socket ? "-H3" : "STDIO"});
    ASSERT_TRUE(caller->WaitFor(kQuestion)) << bbs.dir.Read("door.err");
    ASSERT_TRUE(Listening(bbs, 1));
    Tmux console(bbs.dir.path(), StayingShell(bbs) + bbs.Console("-N1"));
    ASSERT_TRUE(console.WaitFor(kQuestion)) << console.Screen();
    console.Keys("F8");
    ASSERT_TRUE(caller->WaitFor("Sysop dropped to dos.. Please wait.."));
    ASSERT_TRUE(Eventually([&] { return !bbs.dir.Read("shell-pid").empty(); })) << console.Screen();
    if (socket) caller->Send("typed in the wait");
    Gather(*caller, 0.2);
    const auto gone = std::chrono::steady_clock::now();
    if (end == End::Sigterm) caller->Signal(SIGTERM);
    else caller->HangUp();
    ASSERT_EQ(caller->Exit(5), 0) << bbs.dir.Read("door.err");
    EXPECT_LT(std::chrono::duration<double>(caller->Ended() - gone).count(), 1.0);
    EXPECT_NE(bbs.DropInode(config), original) << "the drop file is written back";
    kill(std::atoi(bbs.dir.Read("shell-pid").c_str()), SIGTERM);  // the sysop leaves the shell
    EXPECT_TRUE(console.WaitFor("The door on node 1 has ended.")) << console.Screen();
    EXPECT_TRUE(console.WaitFor("console exit 0")) << console.Screen();
  }
}

// A 200-key paste at the console, as tmux sends it in one burst, into the
// chat and into the input field: every key arrives, in order.
TEST(ConsoleKeys, APasteOfTwoHundredKeysArrivesWholeAndInOrder) {
  Bbs bbs;
  const std::string config = bbs.Node(1);
  auto caller = StartDoor(bbs, config);
  Tmux console(bbs.dir.path(), bbs.Console("-N1"));
  ASSERT_TRUE(console.WaitFor(kQuestion)) << console.Screen();

  console.Keys("F10");
  ASSERT_TRUE(caller->WaitFor("^G-Beep ^C-Clear Window"));
  std::string chat;
  for (int i = 0; i < 20; ++i) chat += std::string(1, static_cast<char>('a' + i)) + "12345678 ";
  ASSERT_EQ(chat.size(), 200u);
  const std::size_t before = caller->Received().size();
  console.Keys(Quote(chat), true);
  ASSERT_TRUE(caller->WaitFor("t12345678", 10, before)) << caller->Received().substr(before);
  const CallerScreen screen = Settled(*caller);
  std::string shown;
  for (int row = 1; row <= 23; ++row)
    for (char ch : screen.Row(row))
      if (ch != ' ') shown += ch;
  std::string typed;
  for (char ch : chat)
    if (ch != ' ') typed += ch;
  EXPECT_NE(shown.find(typed), std::string::npos) << shown;
  console.Keys("Escape");
  ASSERT_TRUE(console.WaitFor(kQuestion)) << console.Screen();

  // Y and seven lines of 27 keys and an Enter each: 197 keys at once.
  std::string lines = "y";
  std::vector<std::string> seven;
  for (int n = 1; n <= 7; ++n) {
    seven.push_back("line " + std::to_string(n) + " of the pasted text..");
    lines += seven.back() + "\r";
  }
  ASSERT_EQ(lines.size(), 197u);
  console.Keys(Quote(lines), true);
  ASSERT_EQ(caller->Exit(10), 0) << bbs.dir.Read("door.err");
  const auto store = Rows(bbs.dir.Read("LastMsg.WS4"));
  ASSERT_GE(store.size(), 8u) << bbs.dir.Read("LastMsg.WS4");
  for (int n = 0; n < 7; ++n)
    EXPECT_EQ(store[static_cast<std::size_t>(n + 1)], seven[static_cast<std::size_t>(n)] + "\r");
}

// A process that answers on a node's socket as a door would: a listing's
// query gets a status, an attach a welcome and then the request for the
// console's shell. What it is sent and what it hears back go to log.
pid_t FakeDoor(const fs::path& dir, int node, uid_t uid, const fs::path& log) {
  const pid_t child = fork();
  if (child != 0) return child;
  if (uid != 0 && (setgid(uid) != 0 || setuid(uid) != 0)) _exit(120);
  using namespace doorkit;
  const int listener = socket(AF_UNIX, SOCK_SEQPACKET, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string path = (dir / ConsoleSocketName("ws41", node)).string();
  std::strcpy(address.sun_path, path.c_str());
  if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener, 4) != 0)
    _exit(121);
  chmod(path.c_str(), 0666);
  for (;;) {
    const int fd = accept(listener, nullptr, nullptr);
    if (fd < 0) _exit(122);
    std::string message;
    pollfd p{fd, POLLIN, 0};
    while (poll(&p, 1, 10000) > 0 && ReceiveConsoleMessage(fd, message) == Receipt::Message) {
      std::ofstream(log, std::ios::app) << "heard " << static_cast<int>(message[0]) << "\n";
      if (MessageType(message) == ConsoleMessage::Query) {
        ConsoleStatus status;
        status.node = node;
        status.name = "Fake Caller";
        SendConsoleMessage(fd, StatusMessage(status));
      } else if (MessageType(message) == ConsoleMessage::Attach) {
        SendConsoleMessage(fd, WelcomeMessage(node));
        SendConsoleMessage(fd, SignalMessage(ConsoleMessage::Shell));
      }
      bool ran = false;
      std::string reason;
      if (ReadShellDone(message, ran, reason))
        std::ofstream(log, std::ios::app)
            << "shell " << (ran ? "ran" : "not run") << ": " << reason << "\n";
    }
    close(fd);
  }
}

// The sysop's shell, if ever it ran: it leaves a mark.
std::string MarkingShell(Bbs& bbs) {
  bbs.dir.Write("shell.sh", "#!/bin/sh\ntouch " + Quote(bbs.dir / "shell-ran") + "\n");
  fs::permissions(bbs.dir.path() / "shell.sh", fs::perms::owner_all);
  return "COMSPEC=" + Quote(bbs.dir / "shell.sh") + " ";
}

// In a door directory another user may write, that user's socket of a
// node's name is no door to root's console: not listed as a node, not
// attached to, sent nothing, and no shell is run for it.
TEST(ConsoleTrust, RootsConsoleLeavesAnotherUsersSocketAlone) {
  if (geteuid() != 0) GTEST_SKIP() << "a socket of another user needs root";
  Bbs bbs;
  fs::permissions(bbs.dir.path(), fs::perms::all);
  const fs::path log = bbs.dir.path() / "impostor.log";
  const pid_t impostor = FakeDoor(bbs.dir.path(), 5, 65534, log);
  ASSERT_TRUE(Listening(bbs, 5));
  const std::string line =
      "ws41-node5.sock is not a door's (its listener is user 65534); left alone.\n";
  EXPECT_EQ(bbs.RunConsole(""), "No node is in use here.\n" + line + "console exit 0\n");
  Tmux console(bbs.dir.path(), MarkingShell(bbs) + bbs.Console("-N5"));
  EXPECT_TRUE(console.WaitFor("console exit 1")) << console.Screen();
  EXPECT_EQ(Rows(console.Screen())[0] + "\n", line);
  kill(impostor, SIGKILL);
  waitpid(impostor, nullptr, 0);
  EXPECT_FALSE(fs::exists(log)) << bbs.dir.Read("impostor.log");
  EXPECT_FALSE(fs::exists(bbs.dir.path() / "shell-ran"));
}

// A door the console trusts still gets no shell it was not asked for: only
// an F8 pressed at this console runs one.
TEST(ConsoleTrust, NoShellRunsWithoutTheConsolesOwnF8) {
  Bbs bbs;
  const fs::path log = bbs.dir.path() / "door.log";
  const pid_t door = FakeDoor(bbs.dir.path(), 6, geteuid(), log);
  ASSERT_TRUE(Listening(bbs, 6));
  Tmux console(bbs.dir.path(), MarkingShell(bbs) + bbs.Console("-N6"));
  EXPECT_TRUE(Eventually([&] {
    return bbs.dir.Read("door.log").find("shell ") != std::string::npos;
  })) << console.Screen();
  kill(door, SIGKILL);
  waitpid(door, nullptr, 0);
  EXPECT_NE(bbs.dir.Read("door.log").find("shell not run: No F8 was pressed at this console.\n"),
            std::string::npos)
      << bbs.dir.Read("door.log");
  EXPECT_FALSE(fs::exists(bbs.dir.path() / "shell-ran"));
}

}  // namespace promises
