#include "kit/platform/console_server.h"

#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <thread>

#include "kit/platform/console_socket.h"
#include "kit/testing/fakes.h"

namespace doorkit {
namespace {

namespace fs = std::filesystem;

// The server works in the working directory, as a door does in its own: a
// fresh one for each test.
class ConsoleServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/ws41-console-server-XXXXXX";
    dir_ = mkdtemp(name);
    previous_ = fs::current_path();
    fs::current_path(dir_);
    server.call = [this]() -> std::optional<ConsoleCall> {
      if (!callStarted) return std::nullopt;
      return ConsoleCall{1, "John Doe", 45};
    };
    server.unavailable = [this](const std::string& why) { reasons.push_back(why); };
  }
  void TearDown() override {
    fs::current_path(previous_);
    fs::remove_all(dir_);
  }

  // One wait of the door: before it, its descriptors polled (not longer
  // than ms), then served.
  static void Wait(ConsoleServer& s, int ms = 200) {
    s.BeforeWait();
    std::vector<int> descriptors;
    s.AddDescriptors(descriptors);
    std::vector<pollfd> fds;
    for (int fd : descriptors) fds.push_back({fd, POLLIN, 0});
    if (poll(fds.data(), fds.size(), ms) <= 0) return;
    std::vector<int> ready;
    for (const auto& p : fds)
      if (p.revents) ready.push_back(p.fd);
    s.Serve(ready);
  }
  void Wait(int ms = 200) { Wait(server, ms); }

  // A console connected and greeted as attach or query.
  int Connect(ConsoleMessage hello) {
    const int fd = ConnectConsoleSocket("ws41-node1.sock");
    EXPECT_GE(fd, 0) << std::strerror(errno);
    SendConsoleMessage(fd, HelloMessage(hello));
    Wait();  // accepted
    Wait();  // greeted
    return fd;
  }
  static std::string Next(int fd, int ms = 1000) {
    pollfd p{fd, POLLIN, 0};
    std::string message;
    if (poll(&p, 1, ms) > 0 && ReceiveConsoleMessage(fd, message) == Receipt::Message)
      return message;
    return {};
  }
  int Attach() {
    callStarted = true;
    Wait();
    const int fd = Connect(ConsoleMessage::Attach);
    EXPECT_EQ(WelcomeNode(Next(fd)), 1);
    EXPECT_TRUE(ApplyScreen(Next(fd), shown)) << "the whole screen first";
    return fd;
  }
  bool ShowsDoorScreen() const {
    for (int r = 1; r <= kScreenRows; ++r)
      for (int c = 1; c <= kScreenCols; ++c)
        if (shown.At(r, c) != screen.At(r, c)) return false;
    return shown.CursorRow() == screen.CursorRow() && shown.CursorCol() == screen.CursorCol();
  }

  PcScreen screen, shown;
  ConsoleServer server{screen, "ws41"};
  bool callStarted = false;
  std::vector<std::string> reasons;

 private:
  fs::path dir_, previous_;
};

TEST_F(ConsoleServerTest, ADoorWithoutACallerOrAConsoleWaitsOnNothingNew) {
  std::vector<int> descriptors;
  Wait(0);
  server.AddDescriptors(descriptors);
  EXPECT_TRUE(descriptors.empty()) << "no caller yet: no socket";
  EXPECT_FALSE(fs::exists("ws41-node1.sock"));

  callStarted = true;
  Wait(0);
  ASSERT_TRUE(server.Listening());
  struct stat st {};
  ASSERT_EQ(lstat("ws41-node1.sock", &st), 0);
  EXPECT_TRUE(S_ISSOCK(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0600u) << "the door's user only";
  for (int i = 0; i < 3; ++i) {
    screen.Put(5, 5 + i, 'x', 0x07);
    Wait(0);
  }
  descriptors.clear();
  server.AddDescriptors(descriptors);
  EXPECT_EQ(descriptors.size(), 1u)
      << "only the listening socket, which wakes the door only when a console comes";
  EXPECT_TRUE(reasons.empty());
}

TEST_F(ConsoleServerTest, AnAttachedConsoleGetsTheScreenThenTheChangesAndSendsLocalKeys) {
  screen.Put(7, 1, 'D', 0x0e);
  screen.PlaceCursor(7, 43);
  const int console = Attach();
  EXPECT_TRUE(ShowsDoorScreen());

  screen.Put(9, 11, 'h', 0x07);
  screen.PlaceCursor(9, 12);
  Wait(0);
  const std::string change = Next(console);
  EXPECT_LT(change.size(), 24u) << "only the changed cell";
  ASSERT_TRUE(ApplyScreen(change, shown));
  EXPECT_TRUE(ShowsDoorScreen());
  Wait(0);
  EXPECT_EQ(Next(console, 50), "") << "nothing changed, nothing sent";

  FakeKeyboard own;
  SharedKeyboard keyboard(own, server);
  own.Press("a");
  SendConsoleMessage(console, KeyMessage("y"));
  SendConsoleMessage(console, KeyMessage(std::string("\0D", 2)));
  Wait();
  EXPECT_EQ(keyboard.ReadKey(), "a") << "the door's own terminal first";
  EXPECT_FALSE(keyboard.LastFromConsole());
  EXPECT_EQ(keyboard.ReadKey(), "y");
  EXPECT_TRUE(keyboard.LastFromConsole());
  std::vector<int> descriptors;
  server.AddDescriptors(descriptors);
  EXPECT_EQ(descriptors.size(), 3u) << "listener, console, and the readable sign of a key held";
  EXPECT_EQ(keyboard.ReadKey(), std::string("\0D", 2));
  EXPECT_EQ(keyboard.ReadKey(), "");

  RecordingSpeaker ownSpeaker;
  SharedSpeaker speaker(ownSpeaker, server);
  speaker.Tone(3150, 71);
  speaker.PlayTune("T120O3A");
  EXPECT_EQ(MessageType(Next(console)), ConsoleMessage::Bell);
  EXPECT_EQ(MessageText(Next(console)), "T120O3A");
  EXPECT_FALSE(ownSpeaker.Log().empty());

  // A console that goes away leaves the call as it was, and another may come.
  close(console);
  Wait();
  EXPECT_FALSE(server.Attached());
  const int again = Connect(ConsoleMessage::Attach);
  EXPECT_EQ(WelcomeNode(Next(again)), 1);
  close(again);
}

TEST_F(ConsoleServerTest, AConsoleThatStopsReadingIsSentNoMoreUntilItAnswers) {
  const int console = Attach();
  for (int i = 0; i < 100; ++i) {
    screen.Put(10, 1 + i % 80, static_cast<std::uint8_t>('a' + i % 26), 0x07);
    Wait(0);
  }
  std::vector<std::string> queued;
  for (std::string m = Next(console, 50); !m.empty(); m = Next(console, 50)) queued.push_back(m);
  // The whole screen of the attach, then the window's worth of changes.
  EXPECT_EQ(queued.size(), ConsoleServer::kWindow - 1);
  std::uint32_t asked = 0;
  for (const auto& m : queued) {
    const auto header = ApplyScreen(m, shown);
    ASSERT_TRUE(header);
    if (header->wantAck) asked = header->sequence;
  }
  EXPECT_FALSE(ShowsDoorScreen()) << "the later changes were not sent";
  ASSERT_NE(asked, 0u);

  // Caught up: what changed meanwhile comes as one message, from the cells.
  SendConsoleMessage(console, AckMessage(asked));
  Wait();
  const std::string repaint = Next(console);
  ASSERT_TRUE(ApplyScreen(repaint, shown));
  EXPECT_TRUE(ShowsDoorScreen());
  EXPECT_EQ(Next(console, 50), "");
  close(console);
}

TEST_F(ConsoleServerTest, ASecondConsoleIsRefusedAndAListingIsAnswered) {
  const int first = Attach();
  const int second = Connect(ConsoleMessage::Attach);
  EXPECT_EQ(MessageText(Next(second)), "Node 1 has a console attached already.");
  EXPECT_EQ(Next(second, 50), "") << "and let go";
  close(second);

  const int query = Connect(ConsoleMessage::Query);
  const auto status = ReadStatus(Next(query));
  ASSERT_TRUE(status);
  EXPECT_EQ(status->node, 1);
  EXPECT_EQ(status->name, "John Doe");
  EXPECT_EQ(status->timeLeft, 45);
  EXPECT_TRUE(status->attached);
  close(query);
  close(first);
}

TEST_F(ConsoleServerTest, AStaleSocketIsReplacedAndALiveOneIsNotTaken) {
  // What a killed door leaves: the socket's file, and nobody listening.
  const int dead = socket(AF_UNIX, SOCK_SEQPACKET, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strcpy(address.sun_path, "ws41-node1.sock");
  ASSERT_EQ(bind(dead, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  close(dead);
  callStarted = true;
  Wait(0);
  ASSERT_TRUE(server.Listening()) << (reasons.empty() ? "" : reasons.front());

  PcScreen otherScreen;
  ConsoleServer other(otherScreen, "ws41");
  std::string why;
  other.call = [] { return std::optional<ConsoleCall>(ConsoleCall{1, "Jane Roe", 30}); };
  other.unavailable = [&why](const std::string& reason) { why = reason; };
  Wait(other, 0);
  EXPECT_FALSE(other.Listening());
  EXPECT_EQ(why, "No sysop console for node 1: another door of this node has ws41-node1.sock.");
  const int console = Connect(ConsoleMessage::Query);
  const auto status = ReadStatus(Next(console));
  ASSERT_TRUE(status);
  EXPECT_EQ(status->name, "John Doe") << "the first door keeps its socket";
  close(console);
}

TEST_F(ConsoleServerTest, TheConsolesShellRunsThereAndTheDoorEndsWithItsLastScreen) {
  const int console = Attach();
  FakeKeyboard own;
  FakeShell ownShell;
  SharedKeyboard keyboard(own, server);
  SharedShell shell(ownShell, server, keyboard);
  SendConsoleMessage(console, KeyMessage(std::string("\0B", 2)));
  Wait();
  ASSERT_EQ(keyboard.ReadKey(), std::string("\0B", 2));

  // The console runs its shell while the door waits; this one cannot start.
  std::thread sysop([console] {
    for (std::string m = Next(console, 5000); !m.empty(); m = Next(console, 5000))
      if (MessageType(m) == ConsoleMessage::Shell) {
        SendConsoleMessage(
            console,
            ShellDoneMessage(false, "cannot start the shell /x: No such file or directory"));
        return;
      }
  });
  std::string error;
  EXPECT_FALSE(shell.Run(error));
  sysop.join();
  EXPECT_EQ(error, "cannot start the shell /x: No such file or directory");
  EXPECT_EQ(ownShell.runs, 0);

  own.Press(std::string("\0B", 2));
  keyboard.ReadKey();
  EXPECT_TRUE(shell.Run(error));
  EXPECT_EQ(ownShell.runs, 1) << "F8 at the door's own terminal runs the shell there";

  screen.Put(1, 1, 'Z', 0x07);
  server.DoorEnded(0);
  for (std::string m = Next(console); !m.empty(); m = Next(console)) {
    if (MessageType(m) == ConsoleMessage::Screen) ApplyScreen(m, shown);
    if (MessageType(m) == ConsoleMessage::Ended) break;
  }
  EXPECT_TRUE(ShowsDoorScreen());
  EXPECT_FALSE(fs::exists("ws41-node1.sock"));
  close(console);
}

}  // namespace
}  // namespace doorkit
