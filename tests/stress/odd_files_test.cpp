// Files that are not what they claim to be, put in the door's way by a
// careless or hostile local user: FIFOs, devices, links out of the door's
// directory, broken links, a lock held while others save, a drop file the
// BBS replaced during the call, a rename that fails halfway through a save.
// The built door runs on each; it must never hang, swell, write where it
// must not or lose the rotation, and it must say which file and why.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <memory>

#include "door/screens.h"
#include "kit/platform/files.h"
#include "stress/saves.h"

namespace ws41::stress {
namespace {

namespace fs = std::filesystem;

const Message kTyped{"John Doe", {"odd files", "two", "three", "four", "five", "six", "seven"}};
const Message kOld{"Old Timer", {"old one", "", "", "", "", "", ""}};

ino_t Inode(const fs::path& path) {
  struct stat st {};
  stat(path.c_str(), &st);
  return st.st_ino;
}

// A door node in a directory of its own, with the store and both screens
// from an earlier save, and a drop file beside them.
struct Node {
  ShmDir tmp;
  Bbs bbs{tmp.path() / "door"};
  fs::path outside = tmp.path() / "outside";
  Node() {
    fs::create_directories(outside);
    WriteFile(bbs.dir / "DOOR.SYS", Bbs::DoorSys());
    WriteFile(bbs.dir / "twitlist.ws4", "");
    WriteFile(bbs.dir / "LastMsg.WS4", StoreText(kOld));
    WriteFile(bbs.dir / "AUTO.ANS", ScreenText(true, kOld, kOld));
    WriteFile(bbs.dir / "AUTO.ASC", ScreenText(false, kOld, kOld));
  }
  fs::path At(const char* name) const { return bbs.dir / name; }
  // Whether the store and the screens are still those of the earlier save.
  bool Unchanged() const {
    return ReadFile(At("LastMsg.WS4")) == StoreText(kOld) &&
           ReadFile(At("AUTO.ANS")) == ScreenText(true, kOld, kOld) &&
           ReadFile(At("AUTO.ASC")) == ScreenText(false, kOld, kOld);
  }
  bool Saved() const {
    return ReadFile(At("LastMsg.WS4")) == StoreText(kTyped) &&
           ReadFile(At("AUTO.ANS")) == ScreenText(true, kTyped, kOld) &&
           ReadFile(At("AUTO.ASC")) == ScreenText(false, kTyped, kOld);
  }
  // The write-back puts a new file in place.
  bool DropFileWrittenBack() const { return Inode(At("DOOR.SYS")) != dropInode; }
  ino_t dropInode = 0;
};

// ---- Start-up: what is no kit configuration or drop file ----

struct StartCase {
  const char* name;
  const char* file;                  // put in place of this one
  void (*make)(const fs::path& at);  // what is put there
  const char* says;                  // after "<file> cannot be read: "
};

void MakeFifo(const fs::path& at) { ASSERT_EQ(mkfifo(at.c_str(), 0644), 0); }
void LinkToZero(const fs::path& at) { fs::create_symlink("/dev/zero", at); }
void MakeDirectory(const fs::path& at) { fs::create_directory(at); }
// A link to a file that is not there, in the door's own directory.
void BreakLink(const fs::path& at) { fs::create_symlink("made-by-the-door", at); }

const StartCase kStartCases[] = {
    {"config file FIFO", "WS41.CFG", MakeFifo, "a FIFO, not a regular file"},
    {"drop file FIFO", "DOOR.SYS", MakeFifo, "a FIFO, not a regular file"},
    {"drop file linked to /dev/zero", "DOOR.SYS", LinkToZero,
     "a character device, not a regular file"},
    {"drop file a directory", "DOOR.SYS", MakeDirectory, "a directory, not a file"},
    {"drop file a broken link", "DOOR.SYS", BreakLink, "a broken symbolic link"},
};

TEST(OddFiles, StartUpRefusesWhatIsNoFileAndSaysWhy) {
  for (const auto& c : kStartCases) {
    SCOPED_TRACE(c.name);
    Node node;
    fs::remove(node.At(c.file));
    c.make(node.At(c.file));
    DoorProcess door(node.bbs.dir, {"WS41.CFG", "-N1"});
    ASSERT_EQ(door.ExitCode(5), 1) << door.Errors();
    const std::string shown =
        std::string(c.file) == "WS41.CFG" ? "WS41.CFG" : node.At(c.file).string();
    EXPECT_EQ(door.Errors(), shown + " cannot be read: " + c.says + "\n");
    EXPECT_LT(door.PeakKilobytes(), 64 * 1024);
    EXPECT_EQ(door.Received(), "");
  }
}

// ---- The door's own files ----

struct OwnCase {
  const char* name;
  const char* file;
  void (*make)(const fs::path& at);
  bool typed;  // the caller gets as far as a save
  const char* says;
};

const OwnCase kOwnCases[] = {
    {"options FIFO", "ws41.dat", MakeFifo, false,
     "ws41.dat: cannot be read: a FIFO, not a regular file"},
    {"lock-out list FIFO", "twitlist.ws4", MakeFifo, false, "twitlist.ws4: cannot be read: a FIFO"},
    {"lock-out list a broken link", "twitlist.ws4", BreakLink, false,
     "twitlist.ws4: cannot be read: a broken symbolic link"},
    {"store FIFO", "LastMsg.WS4", MakeFifo, true,
     "LastMsg.WS4: cannot be read: a FIFO, not a regular file"},
    {"store linked to /dev/zero", "LastMsg.WS4", LinkToZero, true,
     "LastMsg.WS4: cannot be read: a character device, not a regular file"},
};

TEST(OddFiles, TheDoorsOwnFilesAreRefusedAndTheCallEndsTheOrderlyWay) {
  for (const auto& c : kOwnCases) {
    SCOPED_TRACE(c.name);
    Node node;
    fs::remove(node.At(c.file));
    c.make(node.At(c.file));
    node.dropInode = Inode(node.At("DOOR.SYS"));
    DoorProcess door(node.bbs.dir, {"WS41.CFG", "-N1"});
    if (c.typed) door.Answer(Keys(kTyped));
    ASSERT_EQ(door.ExitCode(5), 3) << door.Errors();
    EXPECT_NE(door.Errors().find(c.says), std::string::npos) << door.Errors();
    EXPECT_LT(door.PeakKilobytes(), 64 * 1024);
    EXPECT_TRUE(node.DropFileWrittenBack());
    EXPECT_EQ(ReadFile(node.At("AUTO.ANS")), ScreenText(true, kOld, kOld));
    EXPECT_FALSE(fs::exists(node.At("made-by-the-door"))) << "nothing made through the broken link";
  }
}

// A link out of the door's directory is never written through; the target
// outside stays as it was, and so does everything the save would change.
TEST(OddFiles, LinksOutOfTheDoorsDirectoryAreNotWrittenThrough) {
  for (const char* file : {"LastMsg.WS4", "AUTO.ANS", "AUTO.ASC"}) {
    SCOPED_TRACE(file);
    Node node;
    const fs::path target = node.outside / "precious";
    WriteFile(target, ReadFile(node.At(file)));
    const std::string before = ReadFile(target);
    fs::remove(node.At(file));
    fs::create_symlink(target, node.At(file));
    DoorProcess door(node.bbs.dir, {"WS41.CFG", "-N1"});
    door.Answer(Keys(kTyped));
    ASSERT_EQ(door.ExitCode(5), 3) << door.Errors();
    const std::string refused =
        std::string(file) + ": cannot be written: a symbolic link out of its directory";
    EXPECT_NE(door.Errors().find(refused), std::string::npos) << door.Errors();
    EXPECT_EQ(ReadFile(target), before);
    EXPECT_TRUE(fs::is_symlink(node.At(file)));
    EXPECT_TRUE(node.Unchanged());
  }
}

// The lock is the directory itself: a ws41.lck of an older version, a link
// out or a broken link, is never opened, created or written through.
TEST(OddFiles, ALockFileLinkIsNeverFollowed) {
  for (bool broken : {false, true}) {
    SCOPED_TRACE(broken ? "broken link" : "link out");
    Node node;
    const fs::path target = node.outside / (broken ? "made-by-the-door" : "precious");
    if (!broken) WriteFile(target, "keep");
    fs::create_symlink(target, node.At("ws41.lck"));
    DoorProcess door(node.bbs.dir, {"WS41.CFG", "-N1"});
    door.Answer(Keys(kTyped));
    ASSERT_EQ(door.ExitCode(5), 0) << door.Errors();
    EXPECT_EQ(door.Errors(), "");
    EXPECT_TRUE(node.Saved());
    EXPECT_EQ(fs::exists(target), !broken);
    if (!broken) {
      EXPECT_EQ(ReadFile(target), "keep");
    }
  }
}

// ---- The save lock ----

// Another node mid-save, as the test holds it: the door's save lock taken.
class HeldLock {
 public:
  explicit HeldLock(const fs::path& dir)
      : lock_(std::make_unique<doorkit::PrivateLock>((dir / ws41::kSaveLockName).string())) {
    EXPECT_TRUE(lock_->Held()) << lock_->Error();
  }
  void Release() { lock_.reset(); }

 private:
  std::unique_ptr<doorkit::PrivateLock> lock_;
};

TEST(OddFiles, NothingRemovedFromTheDirectoryLetsASecondNodeIntoAHeldSave) {
  Node node;
  WriteFile(node.At("ws41.lck"), "");  // what an older version left
  HeldLock other(node.bbs.dir);
  // Whatever a sysop's clean-up removes while the other node saves.
  fs::remove(node.At("ws41.lck"));
  fs::remove(node.At("LastMsg.WS4"));
  std::error_code kept;
  EXPECT_FALSE(fs::remove(node.At(ws41::kSaveLockName), kept))
      << "the lock holds a file of its own";
  WriteFile(node.At("LastMsg.WS4"), StoreText(kOld));
  DoorProcess door(node.bbs.dir, {"WS41.CFG", "-N1"});
  door.Answer(Keys(kTyped));
  ASSERT_TRUE(door.WaitFor("Saving... Please wait...")) << door.Errors();
  EXPECT_FALSE(door.Exited(0.3)) << door.Errors();
  EXPECT_TRUE(node.Unchanged()) << "the second node waits its turn";
  other.Release();
  ASSERT_EQ(door.ExitCode(5), 0) << door.Errors();
  EXPECT_TRUE(node.Saved());
}

TEST(OddFiles, ANodeWaitingForTheLockObeysSigterm) {
  Node node;
  node.dropInode = Inode(node.At("DOOR.SYS"));
  HeldLock other(node.bbs.dir);
  DoorProcess door(node.bbs.dir, {"WS41.CFG", "-N1"});
  door.Answer(Keys(kTyped));
  ASSERT_TRUE(door.WaitFor("Saving... Please wait...")) << door.Errors();
  EXPECT_FALSE(door.Exited(0.1));
  door.Signal(SIGTERM);
  ASSERT_EQ(door.ExitCode(5), 0) << door.Errors();
  EXPECT_NE(door.Errors().find("the save was given up"), std::string::npos) << door.Errors();
  EXPECT_TRUE(node.DropFileWrittenBack());
  EXPECT_TRUE(node.Unchanged());
}

// The sysop's F7 and F9 end a node waiting for another's save as they end
// any call: exit 0, the drop file written back, the save given up.
TEST(OddFiles, TheSysopsKeysEndANodeWaitingForTheLock) {
  for (const char* key : {"\x1b[18~", "\x1b[20~"}) {
    SCOPED_TRACE(key[3] == '8' ? "F7" : "F9");
    Node node;
    node.dropInode = Inode(node.At("DOOR.SYS"));
    HeldLock other(node.bbs.dir);
    DoorProcess door(node.bbs.dir, {"WS41.CFG", "-N1"}, Caller::Socket, true);
    door.Answer(Keys(kTyped));
    ASSERT_TRUE(door.WaitFor("Saving... Please wait...")) << door.Errors();
    EXPECT_FALSE(door.Exited(0.1));
    door.SendConsole(key);
    ASSERT_EQ(door.ExitCode(2), 0) << door.Errors();
    EXPECT_NE(door.Errors().find("the save was given up"), std::string::npos) << door.Errors();
    EXPECT_TRUE(node.DropFileWrittenBack());
    EXPECT_TRUE(node.Unchanged());
  }
}

// Nothing at the question waits for a save: the node's console socket is
// made while another node holds the save lock.
TEST(OddFiles, ADoorAtTheQuestionHasItsConsoleWhileAnotherNodeSaves) {
  Node node;
  HeldLock other(node.bbs.dir);
  DoorProcess door(node.bbs.dir, {"WS41.CFG", "-N1"});
  ASSERT_TRUE(door.WaitFor("Y/N")) << door.Errors();
  door.Pump(50);
  EXPECT_EQ(fs::status(node.At("ws41-node1.sock")).type(), fs::file_type::socket);
  door.Send("n");
  ASSERT_EQ(door.ExitCode(2), 0) << door.Errors();
  EXPECT_EQ(door.Errors().find("No sysop console"), std::string::npos) << door.Errors();
}

// Another user who may only read the door's directory opens everything in it
// that it can and locks each in every way (flock and fcntl, shared and
// exclusive, whichever the open allows), holding on while a node saves.
TEST(OddFiles, NoOtherUserCanHoldOffASave) {
  if (geteuid() != 0) GTEST_SKIP() << "taking another user's uid needs root";
  Node node;
  // The door's first call makes its lock, as on any running BBS.
  {
    DoorProcess door(node.bbs.dir, {"WS41.CFG", "-N1"});
    ASSERT_TRUE(door.WaitFor("Y/N")) << door.Errors();
    door.Send("n");
    ASSERT_EQ(door.ExitCode(), 0) << door.Errors();
  }
  for (const fs::path& p : {node.tmp.path(), node.bbs.dir}) chmod(p.c_str(), 0755);
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t other = fork();
  if (other == 0) {
    close(ready[0]);
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(1);
    int held = 0;
    std::vector<fs::path> all{node.bbs.dir};
    for (const auto& e : fs::recursive_directory_iterator(
             node.bbs.dir, fs::directory_options::skip_permission_denied))
      all.push_back(e.path());
    for (const fs::path& p : all) {
      for (int mode : {O_RDONLY, O_WRONLY, O_RDWR}) {
        const int fd = open(p.c_str(), mode | O_NONBLOCK | O_NOCTTY);
        if (fd < 0) continue;
        held += flock(fd, LOCK_EX | LOCK_NB) == 0 || flock(fd, LOCK_SH | LOCK_NB) == 0;
        for (short type : {F_WRLCK, F_RDLCK}) {
          struct flock l {};
          l.l_type = type;
          l.l_whence = SEEK_SET;
          held += fcntl(fd, F_SETLK, &l) == 0;
          held += fcntl(fd, F_OFD_SETLK, &l) == 0;
        }
      }
    }
    (void)!write(ready[1], &held, sizeof held);
    pause();
    _exit(0);
  }
  close(ready[1]);
  int held = 0;
  ASSERT_EQ(read(ready[0], &held, sizeof held), static_cast<ssize_t>(sizeof held));
  close(ready[0]);
  EXPECT_GT(held, 0) << "the other user locked what it could open";
  DoorProcess door(node.bbs.dir, {"WS41.CFG", "-N1"});
  door.Answer(Keys(kTyped));
  ASSERT_TRUE(door.WaitFor("Saving... Please wait...")) << door.Errors();
  const auto from = std::chrono::steady_clock::now();
  const int code = door.ExitCode(2);
  const double seconds = Seconds(from);
  kill(other, SIGKILL);
  waitpid(other, nullptr, 0);
  ASSERT_EQ(code, 0) << door.Errors();
  EXPECT_LT(seconds, 1.0);
  EXPECT_TRUE(node.Saved());
}

// A node whose save has stalled in the middle (its renames held up) keeps
// the lock; the caller of a second node waiting for it hangs up.
TEST(OddFiles, ANodeWaitingForAStalledSaveEndsWhenItsCallerHangsUp) {
  Node node;
  DoorProcess::Options o =
      DoorProcess::WithArgs({"WS41.CFG", "-N1"}, Caller::Socket, false,
                            {"WS41_SLOW_RENAME_MS=30000", "LD_PRELOAD=" WS41_JOURNAL_SHIM});
  o.program = PRELOADABLE_DOOR;
  DoorProcess stalled(node.bbs.dir, o);
  stalled.Answer(Keys(kTyped));
  ASSERT_TRUE(stalled.WaitFor("Saving... Please wait..."))
      << stalled.Errors() << stalled.Received();
  const fs::path drop = node.tmp.path() / "node2";
  fs::create_directories(drop);
  WriteFile(drop / "DOOR.SYS", Bbs::DoorSys("Jane Caller"));
  WriteFile(node.At("NODE2.CFG"),
            "Night Owl BBS\r\nJane Sysop\r\n" + drop.string() + "/\r\n 2 \r\n");
  const ino_t dropInode = Inode(drop / "DOOR.SYS");
  DoorProcess waiting(node.bbs.dir, {"NODE2.CFG", "-N2"});
  waiting.Answer(Keys(kTyped));
  ASSERT_TRUE(waiting.WaitFor("Saving... Please wait...")) << waiting.Errors();
  EXPECT_FALSE(waiting.Exited(0.3)) << waiting.Errors();
  waiting.CloseCaller();
  const auto from = std::chrono::steady_clock::now();
  ASSERT_EQ(waiting.ExitCode(1), 0) << waiting.Errors();
  EXPECT_LT(Seconds(from), 1.0);
  EXPECT_NE(Inode(drop / "DOOR.SYS"), dropInode) << "the drop file is written back";
  EXPECT_NE(waiting.Errors().find("the save was given up"), std::string::npos) << waiting.Errors();
}

// ---- A save that fails halfway ----

// A rename that fails (as a disk error would) once the files before it are
// in place: those are put back, so the rotation changes whole or not at all.
TEST(OddFiles, ASaveThatFailsHalfwayPutsBackWhatItChanged) {
  for (const char* failing : {"LastMsg.WS4", "AUTO.ANS", "AUTO.ASC"}) {
    SCOPED_TRACE(failing);
    Node node;
    DoorProcess::Options o = DoorProcess::WithArgs(
        {"WS41.CFG", "-N1"}, Caller::Socket, false,
        {std::string("WS41_FAIL_RENAME=") + failing, "LD_PRELOAD=" WS41_JOURNAL_SHIM});
    o.program = PRELOADABLE_DOOR;  // the installed door is static: nothing preloads into it
    DoorProcess door(node.bbs.dir, o);
    door.Answer(Keys(kTyped));
    ASSERT_EQ(door.ExitCode(5), 3) << door.Errors();
    EXPECT_NE(door.Errors().find(std::string(failing) + ": cannot be written: Input/output error"),
              std::string::npos)
        << door.Errors();
    EXPECT_EQ(door.Errors().find("could not be put back"), std::string::npos) << door.Errors();
    EXPECT_TRUE(node.Unchanged());
    for (const auto& e : fs::directory_iterator(node.bbs.dir))
      EXPECT_FALSE(e.path().filename().string().ends_with(".tmp")) << e.path();
  }
}

// A directory that cannot be flushed may lose the renames in a power cut: the
// save is not reported done.
TEST(OddFiles, ADirectoryThatCannotBeFlushedFailsTheSave) {
  Node node;
  DoorProcess::Options o =
      DoorProcess::WithArgs({"WS41.CFG", "-N1"}, Caller::Socket, false,
                            {"WS41_FAIL_DIRECTORY_FSYNC=1", "LD_PRELOAD=" WS41_JOURNAL_SHIM});
  o.program = PRELOADABLE_DOOR;
  DoorProcess door(node.bbs.dir, o);
  door.Answer(Keys(kTyped));
  ASSERT_EQ(door.ExitCode(5), 3) << door.Errors();
  EXPECT_NE(door.Errors().find("the directory cannot be flushed to disk: Input/output error"),
            std::string::npos)
      << door.Errors();
  EXPECT_TRUE(node.Unchanged()) << "no file goes into place before its record is on disk";
}

// ---- The drop file ----

TEST(OddFiles, ADropFileTheBbsReplacedDuringTheCallIsLeftAsTheBbsWroteIt) {
  Node node;
  DoorProcess door(node.bbs.dir, {"WS41.CFG", "-N1"});
  ASSERT_TRUE(door.WaitFor("Y/N")) << door.Errors();
  const std::string replaced = Bbs::DoorSys("Jane Roe");
  WriteFile(node.At("DOOR.SYS.new"), replaced);
  fs::rename(node.At("DOOR.SYS.new"), node.At("DOOR.SYS"));
  door.Send("n");
  ASSERT_EQ(door.ExitCode(5), 3) << door.Errors();
  EXPECT_EQ(ReadFile(node.At("DOOR.SYS")), replaced);
  EXPECT_EQ(door.Errors(),
            node.At("DOOR.SYS").string() +
                " not written back: another program replaced or changed it during the call\n");
}

// ---- DOS drive letters ----

// The sysop's paths from DOS: C:\NODE1\ for the drop files, C:\DISPLAY\AUTO
// for the screens, found under the folder WS41_DRIVE_C names, or, without
// it, under the root (here through C:\DEV\SHM\..., which every Linux has).
TEST(OddFiles, DriveLetterPathsAreMappedWithAndWithoutTheirFolder) {
  for (bool named : {true, false}) {
    SCOPED_TRACE(named ? "WS41_DRIVE_C set" : "the root");
    Node node;
    const fs::path drive = node.tmp.path() / "drive";
    fs::create_directories(drive / "node1");
    fs::create_directories(drive / "Display");
    WriteFile(drive / "node1" / "door.sys", Bbs::DoorSys());
    const ino_t dropInode = Inode(drive / "node1" / "door.sys");
    std::string dos = named ? "C:" : "C:" + drive.string();
    for (char& ch : dos)
      if (ch == '/') ch = '\\';
    std::string upper = dos;
    for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    WriteFile(node.At("WS41.CFG"),
              "Night Owl BBS\r\nJane Sysop\r\n" + upper + "\\NODE1\\\r\n 2 \r\n");
    WriteFile(node.At("ws41.dat"), "Jane Sysop\r\n 0 \r\n 0 \r\n 2 \r\n" + upper +
                                       "\\DISPLAY\\AUTO\r\nBBS\r\nBBS\r\n@CLS@\r\n@PAUSE@\r\n");
    std::vector<std::string> env;
    if (named) env.push_back("WS41_DRIVE_C=" + drive.string());
    DoorProcess door(node.bbs.dir, {"WS41.CFG", "-N1"}, Caller::Socket, false, env);
    door.Answer(Keys(kTyped));
    ASSERT_EQ(door.ExitCode(5), 0) << door.Errors();
    EXPECT_EQ(door.Errors(), "");
    EXPECT_NE(ReadFile(drive / "Display" / "AUTO.BBS").find("John Doe just joyfully announced:"),
              std::string::npos);
    EXPECT_NE(Inode(drive / "node1" / "door.sys"), dropInode) << "written back";
  }
}

}  // namespace
}  // namespace ws41::stress
