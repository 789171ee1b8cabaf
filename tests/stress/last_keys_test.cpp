// A caller who types the seventh line, presses Enter and hangs up at once:
// the door has all the keys, so the message is saved, and only then does the
// lost carrier end the call, with the drop file written back.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include "stress/saves.h"

namespace ws41::stress {
namespace {

// The last line fills the field, so that the door still has keys to take
// when the hang-up reaches it.
const Message kTyped{"John Doe",
                     {"one", "two", "three", "four", "five", "six",
                      "the seventh line and then the caller hangs up " + std::string(14, '7')}};
const Message kStored{"Old Timer", {"old one", "", "", "", "", "", ""}};

// The door over two pipes, standard input and output: the caller writes one
// and reads the other; no sysop's terminal.
struct PipeDoor {
  explicit PipeDoor(const std::filesystem::path& dir) {
    int toDoor[2], fromDoor[2];
    if (pipe2(toDoor, O_CLOEXEC) != 0 || pipe2(fromDoor, O_CLOEXEC) != 0) std::abort();
    pid = fork();
    if (pid == 0) {
      if (chdir(dir.c_str()) != 0) _exit(120);
      dup2(toDoor[0], 0);
      dup2(fromDoor[1], 1);
      int null = open("/dev/null", O_WRONLY);
      dup2(null, 2);
      execl(kDoor.c_str(), kDoor.c_str(), "WS41.CFG", "-N1", "STDIO", nullptr);
      _exit(127);
    }
    close(toDoor[0]);
    close(fromDoor[1]);
    keys = toDoor[1];
    screen = fromDoor[0];
  }
  ~PipeDoor() {
    if (keys >= 0) close(keys);
    close(screen);
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }
  bool WaitFor(const std::string& text) {
    for (auto start = std::chrono::steady_clock::now(); Seconds(start) < 5;) {
      if (received.find(text) != std::string::npos) return true;
      pollfd p{screen, POLLIN, 0};
      char buf[4096];
      ssize_t n = poll(&p, 1, 100) == 1 ? read(screen, buf, sizeof buf) : 0;
      if (n > 0) received.append(buf, static_cast<std::size_t>(n));
    }
    return false;
  }
  int ExitCode() {
    int status = 0;
    for (auto start = std::chrono::steady_clock::now(); Seconds(start) < 5; usleep(5000)) {
      if (waitpid(pid, &status, WNOHANG) == pid) {
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
    }
    return -1;
  }
  pid_t pid = -1;
  int keys = -1, screen = -1;
  std::string received;
};

void ExpectSaved(const Bbs& bbs, const ino_t dropFileBefore) {
  EXPECT_EQ(ParseStoreText(ReadFile(bbs.dir / "LastMsg.WS4")), kTyped)
      << ReadFile(bbs.dir / "LastMsg.WS4");
  auto ans = ParseScreen(true, ReadFile(bbs.dir / "AUTO.ANS"));
  ASSERT_TRUE(ans) << "no whole AUTO.ANS";
  EXPECT_EQ(ans->now, kTyped);
  EXPECT_EQ(ans->earlier, kStored);
  EXPECT_NE(Inode(bbs.dir / "DOOR.SYS"), dropFileBefore) << "not written back";
  EXPECT_EQ(ReadFile(bbs.dir / "DOOR.SYS"), Bbs::DoorSys());
}

// The node's files, and the keys of the message up to the seventh line's label.
struct Node {
  Node() : bbs(tmp.path()) {
    WriteFile(bbs.dir / "DOOR.SYS", Bbs::DoorSys());
    WriteFile(bbs.dir / "LastMsg.WS4", StoreText(kStored));
    dropFile = Inode(bbs.dir / "DOOR.SYS");
  }
  ShmDir tmp;
  Bbs bbs;
  ino_t dropFile = 0;
};

const std::string kLastLine = kTyped.lines[6] + "\r";

// Y and the first six lines, each when the door asks for it, up to the
// seventh line's label.
void TypeSixLines(DoorProcess& door) {
  ASSERT_TRUE(door.WaitFor("Do you wish to change the AutoMessage? Y/N")) << door.Errors();
  door.Send("y");
  for (int n = 1; n <= 6; ++n) {
    ASSERT_TRUE(door.WaitFor("Line #" + std::to_string(n) + " ->"));
    door.Send(kTyped.lines[n - 1] + "\r");
  }
  ASSERT_TRUE(door.WaitFor("Line #7 ->"));
}

TEST(LastKeysBeforeAHangUp, AreSavedOverASocket) {
  Node node;
  DoorProcess door(node.bbs.dir, {"WS41.CFG", "-N1"});
  ASSERT_NO_FATAL_FAILURE(TypeSixLines(door));
  ASSERT_EQ(write(door.CallerFd(), kLastLine.data(), kLastLine.size()),
            static_cast<ssize_t>(kLastLine.size()));
  door.CloseCaller();
  ASSERT_EQ(door.ExitCode(5), 0) << door.Errors();
  ExpectSaved(node.bbs, node.dropFile);
}

// On a pty the BBS's hang-up also sends the door SIGHUP, and the kernel drops
// what the door has not read yet. So the keys reach the line while the door
// is stopped, and the master closes the moment the door has read them.
TEST(LastKeysBeforeAHangUp, AreSavedOverAPtyThatHangsUpWithASignal) {
  Node node;
  DoorProcess door(node.bbs.dir, {"WS41.CFG", "-N1"}, Caller::Pty);
  ASSERT_NO_FATAL_FAILURE(TypeSixLines(door));
  const int line = open(ptsname(door.CallerFd()), O_RDONLY | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(line, 0);
  auto queued = [line] {
    int n = 0;
    ioctl(line, FIONREAD, &n);
    return n;
  };
  door.Signal(SIGSTOP);
  ASSERT_EQ(write(door.CallerFd(), kLastLine.data(), kLastLine.size()),
            static_cast<ssize_t>(kLastLine.size()));
  for (auto start = std::chrono::steady_clock::now();
       queued() < static_cast<int>(kLastLine.size()) && Seconds(start) < 5;)
    usleep(100);
  door.Signal(SIGCONT);
  for (auto start = std::chrono::steady_clock::now(); queued() != 0 && Seconds(start) < 5;) {
  }
  door.CloseCaller();
  close(line);
  ASSERT_EQ(door.ExitCode(5), 0) << door.Errors();
  ExpectSaved(node.bbs, node.dropFile);
}

TEST(LastKeysBeforeAHangUp, AreSavedOverPipes) {
  Node node;
  PipeDoor door(node.bbs.dir);
  ASSERT_TRUE(door.WaitFor("Do you wish to change the AutoMessage? Y/N"));
  const std::string keys = Keys(kTyped);
  // Every key of the message and the end of file in one go.
  ASSERT_EQ(write(door.keys, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  close(door.keys);
  door.keys = -1;
  ASSERT_EQ(door.ExitCode(), 0);
  ExpectSaved(node.bbs, node.dropFile);
}

}  // namespace
}  // namespace ws41::stress
