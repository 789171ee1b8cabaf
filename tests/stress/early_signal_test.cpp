// Stop signals from the door's first instant, and from launchers that hand it
// a blocked or ignored one: the door always ends the ordinary way, never by
// the signal; it writes the drop file back once it has read it, and leaves it
// untouched when the signal came before.
#include <gtest/gtest.h>
#include <sys/inotify.h>

#include <cstring>
#include <iostream>
#include <random>

#include "stress/door_process.h"

namespace ws41::stress {
namespace {

// Whether the door opened DOOR.SYS, from a watch on the node's directory.
class DropFileWatch {
 public:
  explicit DropFileWatch(const std::filesystem::path& dir) {
    fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    inotify_add_watch(fd_, dir.c_str(), IN_OPEN);
  }
  ~DropFileWatch() { close(fd_); }
  bool Opened() {
    alignas(inotify_event) char buf[4096];
    for (ssize_t n; (n = read(fd_, buf, sizeof buf)) > 0;) {
      for (char* p = buf; p < buf + n;) {
        auto* e = reinterpret_cast<inotify_event*>(p);
        if (e->len > 0 && std::strcmp(e->name, "DOOR.SYS") == 0) opened_ = true;
        p += sizeof(inotify_event) + e->len;
      }
    }
    return opened_;
  }

 private:
  int fd_ = -1;
  bool opened_ = false;
};

struct Node {
  Node() : bbs(tmp.path()) {
    WriteFile(bbs.dir / "DOOR.SYS", Bbs::DoorSys());
    dropFile = Inode(bbs.dir / "DOOR.SYS");
  }
  bool Untouched() const {
    return Inode(bbs.dir / "DOOR.SYS") == dropFile &&
           ReadFile(bbs.dir / "DOOR.SYS") == Bbs::DoorSys();
  }
  bool WrittenBack() const {
    return Inode(bbs.dir / "DOOR.SYS") != dropFile &&
           ReadFile(bbs.dir / "DOOR.SYS") == Bbs::DoorSys();
  }
  ShmDir tmp;
  Bbs bbs;
  ino_t dropFile = 0;
};

void Mask(int how, int sig) {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  sigprocmask(how, &set, nullptr);
}

void Block(int sig) { Mask(SIG_BLOCK, sig); }

std::string Name(int sig) { return sig == SIGHUP ? "SIGHUP" : "SIGTERM"; }

// A signal that waits, blocked, when the door starts: it is the door's first
// instant, before anything is read.
TEST(EarlySignal, OnePendingAtTheStartEndsTheDoorBeforeItTouchesAnything) {
  for (int sig : {SIGHUP, SIGTERM}) {
    SCOPED_TRACE(Name(sig));
    Node node;
    DropFileWatch watch(node.bbs.dir);
    DoorProcess::Options o;
    o.args = {"WS41.CFG", "-N1"};
    o.beforeExec = [sig] {
      Block(sig);
      raise(sig);
    };
    DoorProcess door(node.bbs.dir, o);
    ASSERT_EQ(door.ExitCode(5), 0) << door.Errors();
    EXPECT_EQ(door.Received(), "") << "the connection was never opened";
    EXPECT_FALSE(watch.Opened());
    EXPECT_TRUE(node.Untouched());
    EXPECT_EQ(door.Errors(), "ws41: the call ended: signal " + Name(sig) + " before start-up\n");
  }
}

// A launcher's mask and ignored signals pass through the exec: the door
// still ends on the signal, with the drop file written back.
TEST(EarlySignal, OneBlockedOrIgnoredByTheLauncherStillEndsTheCall) {
  struct Case {
    const char* name;
    int sig;
    void (*launcher)();
  };
  const Case cases[] = {
      {"SIGTERM blocked", SIGTERM, [] { Block(SIGTERM); }},
      {"SIGHUP blocked", SIGHUP, [] { Block(SIGHUP); }},
      {"SIGHUP ignored", SIGHUP, [] { signal(SIGHUP, SIG_IGN); }},
      {"SIGTERM ignored", SIGTERM, [] { signal(SIGTERM, SIG_IGN); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Node node;
    DoorProcess::Options o;
    o.args = {"WS41.CFG", "-N1"};
    o.beforeExec = c.launcher;
    DoorProcess door(node.bbs.dir, o);
    ASSERT_TRUE(door.WaitFor("Do you wish to change the AutoMessage? Y/N")) << door.Errors();
    const auto sent = std::chrono::steady_clock::now();
    door.Signal(c.sig);
    ASSERT_EQ(door.ExitCode(5), 0) << door.Errors();
    EXPECT_LT(std::chrono::duration<double>(door.Ended() - sent).count(), 1.0);
    EXPECT_TRUE(node.WrittenBack());
  }
}

// SIGHUP at a random moment of the first milliseconds, many times. The
// launcher holds the signal blocked across the exec, as a careful one does
// (before the door's first instruction nothing can take it), so the signal
// meets the door at any point from its first instant on.
TEST(EarlySignal, AHangUpInTheFirstMillisecondsEndsEveryTryTheOrdinaryWay) {
  std::mt19937 random(20261224);
  std::uniform_int_distribution<int> micros(0, 3000);
  int beforeTheRead = 0, afterTheRead = 0;
  for (int run = 0; run < 60; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    Node node;
    DropFileWatch watch(node.bbs.dir);
    // Blocked here already, so that the child has it blocked from its fork on.
    Block(SIGHUP);
    DoorProcess door(node.bbs.dir, {"WS41.CFG", "-N1"});
    Mask(SIG_UNBLOCK, SIGHUP);
    usleep(static_cast<useconds_t>(micros(random)));
    door.Signal(SIGHUP);
    ASSERT_EQ(door.ExitCode(5), 0) << door.Errors();
    if (watch.Opened()) {
      ++afterTheRead;
      EXPECT_TRUE(node.WrittenBack()) << "read but not written back";
    } else {
      ++beforeTheRead;
      EXPECT_TRUE(node.Untouched());
    }
  }
  std::cout << "signal before the drop file was read: " << beforeTheRead
            << " tries, after: " << afterTheRead << "\n";
}

}  // namespace
}  // namespace ws41::stress
