// Every signal whose default would kill the door ends it the way SIGTERM
// does, at the question and in the middle of a save: exit 0, the drop file
// written back, the rotation whole and no temporary file left. SIGIO, which
// a line in O_ASYNC mode sends at every key, is ignored.
#include <gtest/gtest.h>
#include <signal.h>

#include <set>

#include "door/screens.h"
#include "stress/saves.h"

namespace ws41::stress {
namespace {

namespace fs = std::filesystem;

const Message kOld{"Old Timer", {"a", "b", "c", "d", "e", "f", "g"}};
const Message kTyped{"John Doe", {"one", "two", "three", "four", "five", "six", "seven"}};

constexpr int kStopSignals[] = {SIGINT,  SIGQUIT,   SIGUSR1, SIGUSR2, SIGALRM,  SIGXCPU,
                                SIGXFSZ, SIGVTALRM, SIGPROF, SIGPWR,  SIGSTKFLT};

struct Node {
  ShmDir tmp;
  Bbs bbs{tmp.path() / "door"};
  ino_t dropInode = 0;
  Node() {
    WriteFile(bbs.dir / "DOOR.SYS", Bbs::DoorSys());
    WriteFile(bbs.dir / "twitlist.ws4", "");
    WriteFile(bbs.dir / "LastMsg.WS4", StoreText(kOld));
    WriteFile(bbs.dir / "AUTO.ANS", ScreenText(true, kOld, kOld));
    WriteFile(bbs.dir / "AUTO.ASC", ScreenText(false, kOld, kOld));
    dropInode = Inode(bbs.dir / "DOOR.SYS");
  }
  // The store and both screens are one save's: the earlier one or the new.
  bool OneRotation() const {
    const std::string store = ReadFile(bbs.dir / "LastMsg.WS4");
    // The earlier message of either is the old one.
    for (const Message* now : {&kOld, &kTyped})
      if (store == StoreText(*now) &&
          ReadFile(bbs.dir / "AUTO.ANS") == ScreenText(true, *now, kOld) &&
          ReadFile(bbs.dir / "AUTO.ASC") == ScreenText(false, *now, kOld))
        return true;
    return false;
  }
  std::set<std::string> Files() const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(bbs.dir))
      names.insert(entry.path().filename().string());
    return names;
  }
  // The door's files, and its locks with nothing left in them but the file
  // each keeps (no record, no temporary file).
  bool OnlyItsOwnFiles() const {
    std::set<std::string> files = Files();
    for (const char* lock : {kSaveLockName, "ws41-console.lock"}) {
      if (!files.erase(lock)) continue;
      for (const auto& entry : std::filesystem::directory_iterator(bbs.dir / lock))
        if (entry.path().filename() != "held") return false;
    }
    return files == std::set<std::string>{"AUTO.ANS", "AUTO.ASC",     "DOOR.SYS", "LastMsg.WS4",
                                          "WS41.CFG", "twitlist.ws4", "ws41.dat", "ws41.log"};
  }
};

void ExpectAnOrderlyEnd(const Node& node, DoorProcess& door) {
  ASSERT_EQ(door.ExitCode(5), 0) << door.Errors();
  EXPECT_NE(Inode(node.bbs.dir / "DOOR.SYS"), node.dropInode) << "the drop file is written back";
  EXPECT_EQ(CrLfLines(ReadFile(node.bbs.dir / "DOOR.SYS")).size(),
            CrLfLines(Bbs::DoorSys()).size());
  EXPECT_TRUE(node.OneRotation());
  EXPECT_TRUE(node.OnlyItsOwnFiles()) << ::testing::PrintToString(node.Files());
}

TEST(StopSignals, EachEndsTheDoorAtTheQuestionAsSigtermDoes) {
  for (int sig : kStopSignals) {
    SCOPED_TRACE(strsignal(sig));
    Node node;
    DoorProcess door(node.bbs.dir, {"WS41.CFG", "-N1"});
    ASSERT_TRUE(door.WaitFor("Do you wish to change the AutoMessage? Y/N")) << door.Errors();
    door.Signal(sig);
    ExpectAnOrderlyEnd(node, door);
    EXPECT_EQ(ReadFile(node.bbs.dir / "LastMsg.WS4"), StoreText(kOld));
    EXPECT_EQ(CallLog(node.bbs.dir).back(),
              "node 1 John Doe: end: signal SIG" + std::string(sigabbrev_np(sig)));
  }
}

TEST(StopSignals, EachEndsTheDoorInTheMiddleOfASaveWithTheRotationWhole) {
  for (int sig : kStopSignals) {
    SCOPED_TRACE(strsignal(sig));
    Node node;
    DoorProcess::Options o =
        DoorProcess::WithArgs({"WS41.CFG", "-N1"}, Caller::Socket, false,
                              {"WS41_SLOW_RENAME_MS=150", "LD_PRELOAD=" WS41_JOURNAL_SHIM});
    o.program = PRELOADABLE_DOOR;
    DoorProcess door(node.bbs.dir, o);
    ASSERT_TRUE(door.WaitFor("Do you wish to change the AutoMessage? Y/N")) << door.Errors();
    door.Send(Keys(kTyped));
    ASSERT_TRUE(door.WaitFor("Saving... Please wait...")) << door.Errors();
    door.Pump(200);  // within the renames
    door.Signal(sig);
    ExpectAnOrderlyEnd(node, door);
  }
}

TEST(StopSignals, SigioIsIgnored) {
  Node node;
  DoorProcess door(node.bbs.dir, {"WS41.CFG", "-N1"});
  ASSERT_TRUE(door.WaitFor("Do you wish to change the AutoMessage? Y/N")) << door.Errors();
  door.Signal(SIGIO);
  EXPECT_FALSE(door.Exited(0.3));
  door.Send("n");
  ExpectAnOrderlyEnd(node, door);
}

}  // namespace
}  // namespace ws41::stress
