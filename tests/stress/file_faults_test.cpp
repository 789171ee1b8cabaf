// Files that cannot be written: a full disk, a read-only door directory, a
// drop-file directory that is not there. Every file is left whole, old or
// new; the door says what went wrong and ends cleanly.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <memory>

#include "stress/saves.h"

namespace ws41::stress {
namespace {

constexpr long kPage = 4096;

// A small tmpfs of its own, mounted when the test runs as root.
class SmallDisk {
 public:
  SmallDisk() {
    if (geteuid() != 0) return;
    std::filesystem::create_directories(tmp_.path() / "disk");
    mounted_ =
        mount("tmpfs", (tmp_.path() / "disk").c_str(), "tmpfs", 0, "size=256k,mode=0755") == 0;
  }
  ~SmallDisk() {
    if (mounted_) umount2(path().c_str(), MNT_DETACH);
  }
  bool Mounted() const { return mounted_; }
  std::filesystem::path path() const { return tmp_.path() / "disk"; }
  // Fills the disk, then frees the given number of pages again.
  void FillLeaving(int pages) {
    const auto filler = path() / "filler";
    int fd = open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    const std::string block(kPage, 'f');
    while (write(fd, block.data(), block.size()) > 0) {
    }
    const off_t size = lseek(fd, 0, SEEK_END);
    const off_t used = (size + kPage - 1) / kPage;
    ASSERT_GE(used, pages);
    ASSERT_EQ(ftruncate(fd, (used - pages) * kPage), 0);
    close(fd);
  }
  void Remount(const char* how) {
    ASSERT_EQ(mount(nullptr, path().c_str(), nullptr,
                    MS_REMOUNT | (std::string(how) == "ro" ? MS_RDONLY : 0), nullptr),
              0);
  }

 private:
  ShmDir tmp_;
  bool mounted_ = false;
};

// Files left by a replace that did not finish: NAME.<process>.XXXXXX.tmp.
std::vector<std::string> Leftovers(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    if (name.ends_with(".tmp")) names.push_back(name);
  }
  return names;
}

// A replaced file is a new inode, even when its bytes are the same.
ino_t Inode(const std::filesystem::path& path) {
  struct stat st {};
  stat(path.c_str(), &st);
  return st.st_ino;
}

const Message kTyped{"John Doe", {"a full disk", "two", "three", "four", "five", "six", "seven"}};

TEST(FullDisk, DoorLeavesEveryFileWholeAndSaysWhy) {
  // With the screens and the store empty before, a save needs a page for
  // each of its three files at once and one for its record, which the drop
  // file, written after it, takes over: the save changes all three or none.
  for (int free = 0; free <= 4; ++free) {
    SCOPED_TRACE("free pages: " + std::to_string(free));
    SmallDisk disk;
    if (!disk.Mounted()) GTEST_SKIP() << "mounting a small tmpfs needs root";
    Bbs bbs(disk.path());
    WriteFile(bbs.dir / "DOOR.SYS", Bbs::DoorSys());
    for (const char* name : {"AUTO.ANS", "AUTO.ASC", "LastMsg.WS4", "twitlist.ws4"})
      WriteFile(bbs.dir / name, "");
    disk.FillLeaving(free);
    const auto dropInode =
        std::filesystem::status(bbs.dir / "DOOR.SYS").type() == std::filesystem::file_type::regular
            ? Inode(bbs.dir / "DOOR.SYS")
            : 0;

    // NOLOG: the call log would take a block of the disk the case counts.
    DoorProcess door(bbs.dir, {"WS41.CFG", "-N1", "NOLOG"}, Caller::Socket, true);
    door.Answer(Keys(kTyped));
    const int code = door.ExitCode(5);
    ASSERT_GE(code, 0) << door.Errors();
    const Message none{};
    const std::string ans = ReadFile(bbs.dir / "AUTO.ANS"), asc = ReadFile(bbs.dir / "AUTO.ASC");
    const std::string store = ReadFile(bbs.dir / "LastMsg.WS4"),
                      drop = ReadFile(bbs.dir / "DOOR.SYS");
    EXPECT_TRUE(ans.empty() || ans == ScreenText(true, kTyped, none)) << ans;
    EXPECT_TRUE(asc.empty() || asc == ScreenText(false, kTyped, none)) << asc;
    EXPECT_TRUE(store.empty() || store == StoreText(kTyped)) << store;
    EXPECT_TRUE(drop == Bbs::DoorSys() ||
                CrLfLines(drop).size() == CrLfLines(Bbs::DoorSys()).size())
        << drop;
    EXPECT_EQ(Leftovers(bbs.dir), std::vector<std::string>{});

    const bool allWritten =
        !ans.empty() && !asc.empty() && !store.empty() && Inode(bbs.dir / "DOOR.SYS") != dropInode;
    // The rotation changes whole or not at all.
    EXPECT_EQ(!ans.empty(), free >= 4);
    EXPECT_EQ(!asc.empty(), free >= 4);
    EXPECT_EQ(!store.empty(), free >= 4);
    EXPECT_EQ(allWritten, free >= 4);
    EXPECT_EQ(code, allWritten ? 0 : 3) << "a file that was not written shows in the exit code";
    if (!allWritten) {
      EXPECT_NE(door.Errors().find("No space left on device"), std::string::npos) << door.Errors();
      // On the sysop's 80 columns a long path may cut the reason short.
      EXPECT_NE(door.ConsoleText().find("No space left on dev"), std::string::npos);
      if (free < 3) {
        EXPECT_NE(door.ConsoleText().find("cannot be written: No space left on device"),
                  std::string::npos);
      }
    } else {
      EXPECT_EQ(door.Errors(), "");
    }
    EXPECT_TRUE(door.ConsoleModeRestored());
  }
}

TEST(FullDisk, SetupLeavesItsFilesWholeAndSaysWhy) {
  const std::string answers = "Night Owl BBS\nJane Sysop\nC:\\BBS\\\n1\n0\n0\n2\nAUTOMSG\n";
  ShmDir reference;
  auto run = [&](const std::filesystem::path& dir) {
    WriteFile(dir / "answers", answers);
    const std::string command = "cd '" + dir.string() + "' && '" + kSetup +
                                "' < answers > /dev/null 2> '" +
                                (reference.path() / "setup.err").string() + "'";
    return WEXITSTATUS(std::system(command.c_str()));
  };
  ASSERT_EQ(run(reference.path()), 0);
  const std::string cfg = ReadFile(reference.path() / "WS41.CFG"),
                    dat = ReadFile(reference.path() / "ws41.dat");
  ASSERT_FALSE(cfg.empty() || dat.empty());

  for (int free = 0; free <= 3; ++free) {
    SCOPED_TRACE("free pages: " + std::to_string(free));
    SmallDisk disk;
    if (!disk.Mounted()) GTEST_SKIP() << "mounting a small tmpfs needs root";
    const auto dir = disk.path() / "door";
    std::filesystem::create_directories(dir);
    WriteFile(dir / "WS41.CFG", "");
    WriteFile(dir / "ws41.dat", "");
    // The answers take a page of their own.
    disk.FillLeaving(free + 1);
    const int code = run(dir);
    const std::string nowCfg = ReadFile(dir / "WS41.CFG"), nowDat = ReadFile(dir / "ws41.dat");
    EXPECT_TRUE(nowCfg.empty() || nowCfg == cfg) << nowCfg;
    EXPECT_TRUE(nowDat.empty() || nowDat == dat) << nowDat;
    EXPECT_EQ(Leftovers(dir), std::vector<std::string>{});
    const std::string errors = ReadFile(reference.path() / "setup.err");
    if (nowCfg.empty() || nowDat.empty()) {
      EXPECT_EQ(code, 1);
      EXPECT_NE(errors.find("No space left on device"), std::string::npos) << errors;
    } else {
      EXPECT_EQ(code, 0) << errors;
    }
    EXPECT_EQ(nowCfg == cfg && nowDat == dat, free >= 2);
  }
}

// The door's directory read-only (a remounted tmpfs as root, else a mode
// without write), the drop file beside it in a writable one.
class ReadOnlyDoor : public ::testing::Test {
 protected:
  void SetUp() override {
    root = disk.Mounted() ? disk.path() : shm.path();
    bbs = std::make_unique<Bbs>(root / "door");
    dropDir = shm.path() / "drop";
    std::filesystem::create_directories(dropDir);
    WriteFile(bbs->dir / "WS41.CFG",
              "Night Owl BBS\r\nJane Sysop\r\n" + dropDir.string() + "/\r\n 2 \r\n");
    WriteFile(dropDir / "DOOR.SYS", Bbs::DoorSys());
    WriteFile(bbs->dir / "AUTO.ANS", "old");
  }
  void MakeReadOnly() {
    if (disk.Mounted()) disk.Remount("ro");
    else
      std::filesystem::permissions(
          bbs->dir, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  }
  void TearDown() override {
    if (disk.Mounted()) disk.Remount("rw");
    std::filesystem::permissions(bbs->dir, std::filesystem::perms::owner_all);
  }
  bool DropFileWrittenBack() { return Inode(dropDir / "DOOR.SYS") != dropInode; }
  SmallDisk disk;
  ShmDir shm;
  std::filesystem::path root, dropDir;
  std::unique_ptr<Bbs> bbs;
  ino_t dropInode = 0;
};

TEST_F(ReadOnlyDoor, NoLockOutListToMakeIsNamedAndTheCallEnds) {
  MakeReadOnly();
  dropInode = Inode(dropDir / "DOOR.SYS");
  DoorProcess door(bbs->dir, {"WS41.CFG", "-N1"}, Caller::Socket, true);
  ASSERT_EQ(door.ExitCode(5), 3) << door.Errors();
  EXPECT_NE(door.Errors().find(
                "twitlist.ws4: can be neither read (No such file or directory) nor created ("),
            std::string::npos)
      << door.Errors();
  EXPECT_NE(door.ConsoleText().find("twitlist.ws4: can be neither read"), std::string::npos);
  EXPECT_TRUE(door.ConsoleModeRestored());
  EXPECT_TRUE(DropFileWrittenBack());
}

TEST_F(ReadOnlyDoor, ASaveThatCannotWriteIsNamedAndChangesNoScreen) {
  WriteFile(bbs->dir / "twitlist.ws4", "");
  MakeReadOnly();
  dropInode = Inode(dropDir / "DOOR.SYS");
  DoorProcess door(bbs->dir, {"WS41.CFG", "-N1"}, Caller::Socket, true);
  door.Answer(Keys(kTyped));
  ASSERT_EQ(door.ExitCode(5), 3) << door.Errors();
  // The save's lock is the first thing it must make there.
  EXPECT_NE(door.Errors().find("LastMsg.WS4.lock: cannot be made: Read-only file system"),
            std::string::npos)
      << door.Errors();
  EXPECT_NE(door.ConsoleText().find("LastMsg.WS4.lock: cannot be made: "), std::string::npos);
  EXPECT_EQ(ReadFile(bbs->dir / "AUTO.ANS"), "old");
  EXPECT_TRUE(door.ConsoleModeRestored());
  EXPECT_TRUE(DropFileWrittenBack());
}

TEST(MissingDropFileDirectory, IsAStartUpFailureWithTheFileNamed) {
  ShmDir tmp;
  Bbs bbs(tmp.path());
  WriteFile(bbs.dir / "WS41.CFG",
            "Night Owl BBS\r\nJane Sysop\r\n" + (tmp.path() / "gone").string() + "/\r\n 2 \r\n");
  DoorProcess door(bbs.dir, {"WS41.CFG", "-N1"}, Caller::Socket, true);
  ASSERT_EQ(door.ExitCode(5), 1);
  EXPECT_EQ(door.Errors(), (tmp.path() / "gone" / "DOOR.SYS").string() + " not found...\n");
  EXPECT_TRUE(door.ConsoleModeRestored());
  EXPECT_EQ(door.Received(), "") << "the caller sees nothing of a start-up failure";
}

}  // namespace
}  // namespace ws41::stress
