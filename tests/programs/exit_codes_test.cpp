// The door's exit code as a BBS's log sees it, from real door processes with
// a caller on a socket: 0 for a call that ended, however it ended, and 3 when
// a file could not be written (a screen, the drop file's write-back) on a
// directory that is really read-only.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include "stress/saves.h"

namespace ws41::stress {
namespace {

// A directory that can be made read-only: a tmpfs of its own remounted
// read-only when the test runs as root (root writes through any mode), else
// one without write permission.
class ReadOnlyDir {
 public:
  explicit ReadOnlyDir(std::filesystem::path path) : path_(std::move(path)) {
    std::filesystem::create_directories(path_);
    if (geteuid() == 0)
      mounted_ = mount("tmpfs", path_.c_str(), "tmpfs", 0, "size=64k,mode=0755") == 0;
  }
  ~ReadOnlyDir() {
    if (mounted_) umount2(path_.c_str(), MNT_DETACH);
    std::error_code ec;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ec);
  }
  // Whether Seal can make it read-only for this process.
  bool Possible() const { return mounted_ || geteuid() != 0; }
  void Seal() {
    if (mounted_)
      ASSERT_EQ(mount(nullptr, path_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0);
    else
      std::filesystem::permissions(
          path_, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
  bool mounted_ = false;
};

ino_t Inode(const std::filesystem::path& path) {
  struct stat st {};
  stat(path.c_str(), &st);
  return st.st_ino;
}

enum class Ending { Saves, AnswersNo, HangsUp };

struct Case {
  const char* name;
  bool screensReadOnly;
  bool dropReadOnly;
  Ending ending;
  int code;
  const char* error;  // what standard error holds ("" for nothing at all)
  const char* save;   // the call log's save line, after "John Doe: "
  const char* end;    // how the call log's last line begins, after "end: "
};

constexpr Case kCases[] = {
    {"a save", false, false, Ending::Saves, 0, "", "saved the message", "normal"},
    {"the caller answers N", false, false, Ending::AnswersNo, 0, "",
     "no save: the caller left the message as it was", "normal"},
    {"the caller hangs up at the question", false, false, Ending::HangsUp, 0,
     "ws41: the call ended: caller hung up\n", "", "caller hung up"},
    {"a screen that cannot be written", true, false, Ending::Saves, 3,
     "AUTO.ANS: cannot be written: ", "no save: ", "error: "},
    {"no write-back after a save", false, true, Ending::Saves, 3,
     "DOOR.SYS not written back: ", "saved the message", "error: "},
    {"no write-back after N", false, true, Ending::AnswersNo, 3,
     "DOOR.SYS not written back: ", "no save: the caller left the message as it was", "error: "},
    {"no write-back after a hang-up", false, true, Ending::HangsUp, 3,
     "DOOR.SYS not written back: ", "", "caller hung up"},
};

const Message kTyped{"John Doe", {"one", "two", "three", "four", "five", "six", "seven"}};

TEST(DoorExitCode, ZeroForEveryEndOfACallAndThreeWhenAFileWasNotWritten) {
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    ShmDir tmp;
    Bbs bbs(tmp.path() / "door");
    ReadOnlyDir screens(tmp.path() / "screens"), drop(tmp.path() / "drop");
    if (!screens.Possible()) GTEST_SKIP() << "a read-only directory for root needs a tmpfs mount";
    WriteFile(bbs.dir / "WS41.CFG",
              "Night Owl BBS\r\nJane Sysop\r\n" + drop.path().string() + "/\r\n 2 \r\n");
    WriteFile(bbs.dir / "ws41.dat", "Jane Sysop\r\n 0 \r\n 0 \r\n 1 \r\n" +
                                        screens.path().string() +
                                        "/AUTO\r\nANS\r\nASC\r\n@CLS@\r\n@PAUSE@\r\n");
    WriteFile(drop.path() / "DOOR.SYS", Bbs::DoorSys());
    const ino_t dropBefore = Inode(drop.path() / "DOOR.SYS");
    if (c.screensReadOnly) screens.Seal();
    if (c.dropReadOnly) drop.Seal();

    DoorProcess door(bbs.dir, {"WS41.CFG", "-N1"});
    ASSERT_TRUE(door.WaitFor("Do you wish to change the AutoMessage? Y/N")) << door.Errors();
    if (c.ending == Ending::Saves) door.Send(Keys(kTyped));
    if (c.ending == Ending::AnswersNo) door.Send("n");
    if (c.ending == Ending::HangsUp) door.CloseCaller();
    EXPECT_EQ(door.ExitCode(5), c.code) << door.Errors();
    if (*c.error) EXPECT_NE(door.Errors().find(c.error), std::string::npos) << door.Errors();
    else EXPECT_EQ(door.Errors(), "");
    const std::vector<std::string> log = CallLog(bbs.dir);
    ASSERT_FALSE(log.empty());
    EXPECT_TRUE(log.back().starts_with(std::string("node 1 John Doe: end: ") + c.end))
        << log.back();
    if (*c.save) {
      const std::string saved = std::string("node 1 John Doe: ") + c.save;
      EXPECT_TRUE(std::any_of(log.begin(), log.end(), [&](const std::string& l) {
        return l.starts_with(saved);
      })) << testing::PrintToString(log);
    }
    // A screen that failed does not keep the BBS's drop file from being written back.
    EXPECT_EQ(Inode(drop.path() / "DOOR.SYS") != dropBefore, !c.dropReadOnly);
  }
}

}  // namespace
}  // namespace ws41::stress
