#include "kit/platform/files.h"
#include "support/temp_dir.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

namespace doorkit {
namespace {

namespace fs = std::filesystem;

class FilesTest : public ::testing::Test {
 protected:
  testing::TempDir temp{"ws41-files"};
  void Write(const fs::path& p, const std::string& text) {
    std::ofstream(p, std::ios::binary) << text;
  }
  fs::path dir = temp.path();
};

TEST_F(FilesTest, DosNamesAreFoundWithoutRegardToCase) {
  fs::create_directories(dir / "Doors" / "BBS");
  Write(dir / "Doors" / "BBS" / "door.sys", "x");
  std::string base = dir.string();
  EXPECT_EQ(ResolveDosPath(base + "\\DOORS\\bbs\\DOOR.SYS"), base + "/Doors/BBS/door.sys");
  // A name that does not exist keeps its spelling, in the matched directory.
  EXPECT_EQ(ResolveDosPath(base + "\\doors\\NEW.TXT"), base + "/Doors/NEW.TXT");
}

TEST_F(FilesTest, AnExactMatchWins) {
  Write(dir / "DOOR.SYS", "upper");
  Write(dir / "door.sys", "lower");
  EXPECT_EQ(ResolveDosPath((dir / "door.sys").string()), (dir / "door.sys").string());
  EXPECT_EQ(ResolveDosPath((dir / "DOOR.SYS").string()), (dir / "DOOR.SYS").string());
}

TEST_F(FilesTest, ReplaceKeepsPermissionsAndWritesThroughLinks) {
  fs::path target = dir / "real.def";
  Write(target, "old");
  chmod(target.c_str(), 0640);
  fs::create_symlink(target, dir / "link.def");
  std::string error;
  ASSERT_TRUE(ReplaceFile((dir / "link.def").string(), "new", error)) << error;
  EXPECT_TRUE(fs::is_symlink(dir / "link.def"));
  EXPECT_EQ(*ReadWholeFile(target.string()).bytes, "new");
  struct stat st;
  stat(target.c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator{}), 2);
}

TEST_F(FilesTest, AFailedReplaceLeavesTheOldFile) {
  std::string error;
  EXPECT_FALSE(ReplaceFile((dir / "missing" / "x.txt").string(), "new", error));
  EXPECT_FALSE(error.empty());
  if (geteuid() != 0) {
    Write(dir / "keep.txt", "old");
    chmod(dir.c_str(), 0555);
    EXPECT_FALSE(ReplaceFile((dir / "keep.txt").string(), "new", error));
    chmod(dir.c_str(), 0755);
    EXPECT_EQ(*ReadWholeFile((dir / "keep.txt").string()).bytes, "old");
  }
}

TEST_F(FilesTest, ReadingAMissingFileSaysWhy) {
  const FileRead read = ReadWholeFile((dir / "none").string());
  EXPECT_FALSE(read.bytes);
  EXPECT_TRUE(read.missing);
  EXPECT_EQ(read.reason, "No such file or directory");
}

// A FIFO or a device is refused without a wait or a byte read: the alarm
// ends the test program should a read ever block on one.
TEST_F(FilesTest, OnlyARegularFileWithinTheLimitIsRead) {
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0644), 0);
  fs::create_symlink("/dev/zero", dir / "zero");
  fs::create_symlink("nowhere", dir / "broken");
  fs::create_directory(dir / "folder");
  Write(dir / "ten", "0123456789");
  Write(dir / "eleven", "0123456789!");
  struct Case {
    const char* name;
    const char* reason;  // empty: read
  } cases[] = {
      {"fifo", "a FIFO, not a regular file"}, {"zero", "a character device, not a regular file"},
      {"broken", "a broken symbolic link"},   {"folder", "a directory, not a file"},
      {"eleven", "larger than 10 bytes"},     {"ten", ""},
      {"none", "No such file or directory"},
  };
  alarm(10);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FileRead r = ReadRegularFile((dir / c.name).string(), 10);
    EXPECT_EQ(r.bytes.has_value(), *c.reason == 0);
    EXPECT_EQ(r.reason, c.reason);
    EXPECT_EQ(r.missing, std::string(c.name) == "none");
    EXPECT_EQ(CanOpenForReading((dir / c.name).string()), fs::is_regular_file(dir / c.name));
  }
  alarm(0);
  EXPECT_EQ(*ReadRegularFile((dir / "ten").string(), 10).bytes, "0123456789");
}

// A link in place of a program's own file leads the write only to a file in
// its own directory; the drop file's only to a file of the link's owner.
TEST_F(FilesTest, ALinkLeadsAWriteOnlyWhereItsRuleAllows) {
  const fs::path outside = dir.string() + "-outside";
  fs::create_directories(outside);
  fs::create_directories(dir / "sub");
  Write(dir / "sub" / "real", "old");
  Write(outside / "precious", "old");
  fs::create_symlink("sub/real", dir / "inside");
  fs::create_symlink(outside / "precious", dir / "out");
  fs::create_symlink("sub/made", dir / "broken");
  struct Case {
    const char* link;
    const char* error;  // empty: written through
  } cases[] = {
      {"inside", ""},
      {"out", "a symbolic link out of its directory, to "},
      {"broken", "a broken symbolic link"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.link);
    std::string error;
    EXPECT_EQ(ReplaceFile((dir / c.link).string(), "new", error), *c.error == 0);
    EXPECT_EQ(error.substr(0, std::strlen(c.error)), c.error);
    EXPECT_TRUE(fs::is_symlink(dir / c.link));
  }
  EXPECT_EQ(*ReadWholeFile((dir / "sub" / "real").string()).bytes, "new");
  EXPECT_EQ(*ReadWholeFile((outside / "precious").string()).bytes, "old");
  EXPECT_FALSE(fs::exists(dir / "sub" / "made"));
  // The drop file's rule: the link and its target of one owner, or a link
  // root made.
  std::string error;
  EXPECT_TRUE(ReplaceFile((dir / "out").string(), "drop", error, LinkRule::SameOwner)) << error;
  if (geteuid() == 0) {
    ASSERT_EQ(lchown((dir / "out").c_str(), 65534, 65534), 0);
    EXPECT_FALSE(ReplaceFile((dir / "out").string(), "not", error, LinkRule::SameOwner));
    EXPECT_EQ(error.substr(0, 41), "a symbolic link to a file of another owne");
    EXPECT_EQ(*ReadWholeFile((outside / "precious").string()).bytes, "drop");
  }
  fs::remove_all(outside);
}

struct Attributes {
  uid_t uid;
  gid_t gid;
  mode_t mode;
  bool operator==(const Attributes&) const = default;
};

Attributes Of(const fs::path& p) {
  struct stat st {};
  stat(p.c_str(), &st);
  return {st.st_uid, st.st_gid, st.st_mode & 07777};
}

// Runs f in a child process as the user nobody; its result is the exit code.
int AsNobody(const std::function<bool()>& f) {
  pid_t pid = fork();
  if (pid == 0)
    _exit(setgroups(0, nullptr) == 0 && setgid(65534) == 0 && setuid(65534) == 0 && f() ? 0 : 1);
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(FilesTest, AReplaceKeepsOwnerGroupAndSetIdBitsOrRefuses) {
  if (geteuid() != 0) GTEST_SKIP() << "owners and groups of others need root";
  const fs::path file = dir / "screen";
  Write(file, "old");
  ASSERT_EQ(chown(file.c_str(), 65534, 100), 0);
  ASSERT_EQ(chmod(file.c_str(), 06754), 0);
  const Attributes before = Of(file);
  std::string error;
  ASSERT_TRUE(ReplaceFile(file.string(), "new", error)) << error;
  EXPECT_EQ(Of(file), before);
  EXPECT_EQ(*ReadWholeFile(file.string()).bytes, "new");

  // nobody may write the directory but is not in the file's group: the group
  // cannot be kept, so the file is left as it was.
  ASSERT_EQ(chmod(dir.c_str(), 0777), 0);
  ASSERT_EQ(chmod(file.c_str(), 0664), 0);
  ASSERT_EQ(chown(file.c_str(), 0, 100), 0);
  EXPECT_EQ(AsNobody([&] {
              std::string error;
              return !ReplaceFile(file.string(), "nobody's", error) &&
                     error == "its group (" +
                                  std::string(getgrgid(100) ? getgrgid(100)->gr_name : "100") +
                                  ") cannot be kept";
            }),
            0);
  EXPECT_EQ(*ReadWholeFile(file.string()).bytes, "new");

  // A file with a second name is refused whole: both names keep the old bytes.
  ASSERT_EQ(link(file.c_str(), (dir / "second").c_str()), 0);
  error.clear();
  EXPECT_FALSE(ReplaceFile(file.string(), "split", error));
  EXPECT_EQ(error, "a file with 2 hard links, which replacing it would split from one another");
  EXPECT_EQ(*ReadWholeFile((dir / "second").string()).bytes, "new");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator{}), 2);
}

// A temporary file names its writer: a later replace of the same file
// removes those whose writer is gone, and no other.
TEST_F(FilesTest, AnAccountsNameComesFromTheTableItselfOrIsItsNumber) {
  const fs::path table = dir / "group";
  Write(table, "root:x:0:\nbroken\n:x:7:\nusers:x:100:joe,ann\nsysop:x:1000\nlast:x:12");
  const struct {
    unsigned long id;
    const char* name;
  } cases[] = {{0, "root"}, {100, "users"}, {1000, "sysop"}, {12, "last"},
               {1, "1"},    {7, "7"},       {10, "10"}};
  for (const auto& c : cases) EXPECT_EQ(LocalAccountName(table.string(), c.id), c.name) << c.id;
  EXPECT_EQ(LocalAccountName((dir / "none").string(), 0), "0");
}

TEST_F(FilesTest, ATemporaryFileOfAGoneWriterIsRemovedByTheNextReplace) {
  pid_t gone = fork();
  if (gone == 0) _exit(0);
  waitpid(gone, nullptr, 0);
  const std::string dead = "LastMsg.WS4." + std::to_string(gone) + ".aB3dE9.tmp";
  const std::string alive = "LastMsg.WS4." + std::to_string(getpid()) + ".xY7zQ1.tmp";
  const std::string other = "AUTO.ANS." + std::to_string(gone) + ".aB3dE9.tmp";
  for (const auto& name : {dead, alive, other}) Write(dir / name, "left");
  EXPECT_EQ(TemporaryFileWriter(dead, "LastMsg.WS4"), std::optional<int>(gone));
  EXPECT_EQ(TemporaryFileWriter("LastMsg.WS4.12.tmp", "LastMsg.WS4"), std::nullopt);
  std::string error;
  ASSERT_TRUE(ReplaceFile((dir / "LastMsg.WS4").string(), "store", error)) << error;
  EXPECT_FALSE(fs::exists(dir / dead));
  EXPECT_TRUE(fs::exists(dir / alive));
  EXPECT_TRUE(fs::exists(dir / other));
}

// C:\ stands for the root, or for the folder WS41_DRIVE_C names.
TEST_F(FilesTest, DriveLettersAreMappedToTheRootOrTheirFolder) {
  fs::create_directories(dir / "Bbs");
  Write(dir / "Bbs" / "door.sys", "x");
  std::string dos = dir.string();
  for (char& c : dos)
    c = c == '/' ? '\\' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  unsetenv("WS41_DRIVE_C");
  EXPECT_EQ(ResolveDosPath("C:" + dos + "\\BBS\\DOOR.SYS"), (dir / "Bbs" / "door.sys").string());
  setenv("WS41_DRIVE_D", (dir.string() + "/").c_str(), 1);
  EXPECT_EQ(ResolveDosPath("d:\\BBS\\DOOR.SYS"), (dir / "Bbs" / "door.sys").string());
  EXPECT_EQ(ResolveDosPath("D:BBS\\NEW.TXT"), (dir / "Bbs" / "NEW.TXT").string());
  unsetenv("WS41_DRIVE_D");
  for (const char* absolute : {"C:\\BBS", "c:x", "/srv", "\\BBS"})
    EXPECT_TRUE(IsAbsoluteDosPath(absolute)) << absolute;
  for (const char* relative : {"BBS\\AUTO", "1:x", "AUTO"})
    EXPECT_FALSE(IsAbsoluteDosPath(relative)) << relative;
}

// The lock is held on the directory; a second holder waits, and gives up
// when its stop descriptor becomes readable.
TEST_F(FilesTest, ADirectoryLockMakesASecondHolderWaitUntilItIsToldToStop) {
  int stop[2];
  ASSERT_EQ(pipe(stop), 0);
  {
    DirectoryLock first(dir.string(), -1);
    ASSERT_TRUE(first.Held()) << first.Error();
    pid_t child = fork();
    if (child == 0) {
      // Told to stop after a while: the wait ends without the lock.
      DirectoryLock second(dir.string(), stop[0]);
      _exit(!second.Held() && second.GaveUp() ? 0 : 1);
    }
    usleep(50000);
    EXPECT_EQ(waitpid(child, nullptr, WNOHANG), 0) << "the second holder waits";
    ASSERT_EQ(write(stop[1], "x", 1), 1);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  DirectoryLock again(dir.string(), stop[0]);
  EXPECT_TRUE(again.Held()) << "a free lock is taken, told to stop or not";
  close(stop[0]);
  close(stop[1]);
}

// ---- The private lock ----

bool Readable(int fd, int ms) {
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, ms) > 0;
}

// Made for this user alone; a second holder waits in its thread and has the
// lock the moment the first lets it go; one given up lets it go on at once.
TEST_F(FilesTest, APrivateLockIsThisUsersAloneAndPassesOnTheMomentItIsFree) {
  const std::string path = (dir / "save.lock").string();
  auto first = std::make_unique<PrivateLock>(path);
  ASSERT_TRUE(first->Held()) << first->Error();
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  auto givenUp = std::make_unique<PrivateLock>(path);
  EXPECT_FALSE(givenUp->Held());
  EXPECT_GE(givenUp->WaitDescriptor(), 0);
  PrivateLock second(path);
  const int ready = second.WaitDescriptor();
  ASSERT_GE(ready, 0);
  EXPECT_FALSE(Readable(ready, 50)) << "the second holder waits";
  EXPECT_FALSE(second.Update());
  givenUp.reset();
  first.reset();
  // Either waiter may win the release; the one given up passes it straight on.
  EXPECT_TRUE(Readable(ready, 2000));
  EXPECT_TRUE(second.Update()) << second.Error();
}

TEST_F(FilesTest, APrivateLockRefusesWhatIsNotItsOwnAndClosesItToOthers) {
  Write(dir / "file.lock", "");
  PrivateLock file((dir / "file.lock").string());
  EXPECT_TRUE(file.Failed());
  EXPECT_NE(file.Error().find("not a lock directory"), std::string::npos) << file.Error();

  fs::create_directory(dir / "elsewhere");
  fs::create_directory_symlink(dir / "elsewhere", dir / "link.lock");
  PrivateLock link((dir / "link.lock").string());
  EXPECT_TRUE(link.Failed()) << "a symbolic link is never followed";

  fs::create_directory(dir / "open.lock");
  chmod((dir / "open.lock").c_str(), 0777);
  PrivateLock open((dir / "open.lock").string());
  EXPECT_TRUE(open.Held()) << open.Error();
  struct stat st {};
  stat((dir / "open.lock").c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  if (geteuid() == 0) {
    // Root takes any owner's lock, as it may open anything; any other user
    // only its own, so another's cannot be one it holds off the saves with.
    chmod(dir.c_str(), 0755);
    fs::create_directory(dir / "theirs.lock");
    ASSERT_EQ(chown((dir / "theirs.lock").c_str(), 65534, 65534), 0);
    const pid_t child = fork();
    if (child == 0) {
      if (seteuid(1000) != 0) _exit(2);
      PrivateLock theirs((dir / "theirs.lock").string());
      _exit(theirs.Failed() && theirs.Error().find("another user") != std::string::npos ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
}

// ---- Replace sets ----

std::string Record(const std::vector<std::string>& fields) {
  std::string text = std::string("WS41 replace set 1") + '\0';
  for (const auto& f : fields) text += f + '\0';
  return text + "end" + '\0';
}

std::string ReadText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST_F(FilesTest, AReplaceSetPutsEveryFileInPlaceAndLeavesNoRecord) {
  Write(dir / "A", "old a");
  fs::create_directory(dir / "lock");
  ReplaceSet set((dir / "lock" / "intent").string());
  std::string error;
  ASSERT_TRUE(set.Add((dir / "A").string(), "new a", LinkRule::InsideDirectory, error)) << error;
  ASSERT_TRUE(set.Add((dir / "B").string(), "new b", LinkRule::InsideDirectory, error)) << error;
  ASSERT_TRUE(set.Commit(error)) << error;
  EXPECT_EQ(ReadText(dir / "A"), "new a");
  EXPECT_EQ(ReadText(dir / "B"), "new b");
  EXPECT_TRUE(fs::is_empty(dir / "lock"));
}

// What a process killed midway through its renames left: the first file in
// place, the second still beside its target. The next one finishes it.
TEST_F(FilesTest, AReplaceSetCutShortIsFinishedFromItsRecord) {
  const std::string a = (dir / "A").string(), b = (dir / "B").string();
  const std::string tempA = a + ".99999999.abcdef.tmp", tempB = b + ".99999999.ghijkl.tmp";
  Write(a, "new a");
  Write(b, "old b");
  Write(tempB, "new b");
  const fs::path record = dir / "intent";
  Write(record, Record({"rename", tempA, a, "rename", tempB, b}));
  chmod(record.c_str(), 0600);
  bool finished = false;
  std::string error;
  ASSERT_TRUE(FinishReplaceSet(record.string(), finished, error)) << error;
  EXPECT_TRUE(finished);
  EXPECT_EQ(ReadText(a), "new a");
  EXPECT_EQ(ReadText(b), "new b");
  EXPECT_FALSE(fs::exists(record));
  EXPECT_FALSE(fs::exists(tempB));
  ASSERT_TRUE(FinishReplaceSet(record.string(), finished, error)) << "no record is nothing to do";
  EXPECT_FALSE(finished);
}

// A set staged while another holds the lock: its record, staged before the
// content of a reserved file is even written, is what a kill right after it
// went into place leaves, and finishes the set.
TEST_F(FilesTest, AStagedRecordFinishesTheSetAfterAKill) {
  const std::string a = (dir / "A").string(), b = (dir / "B").string();
  Write(a, "old a");
  Write(b, "old b");
  fs::create_directory(dir / "lock");
  const fs::path record = dir / "lock" / "intent";
  std::string error;
  {
    ReplaceSet set(record.string());
    ASSERT_TRUE(set.Add(a, "new a", LinkRule::InsideDirectory, error)) << error;
    ASSERT_TRUE(set.Reserve(b, LinkRule::InsideDirectory, error)) << error;
    ASSERT_TRUE(set.Stage(error)) << error;
    ASSERT_TRUE(set.Fill(1, "new b", error)) << error;
    std::vector<fs::path> staged(fs::directory_iterator(dir / "lock"), {});
    ASSERT_EQ(staged.size(), 1u);
    fs::copy_file(staged[0], record);
    chmod(record.c_str(), 0600);
    bool finished = false;
    ASSERT_TRUE(FinishReplaceSet(record.string(), finished, error)) << error;
    EXPECT_TRUE(finished);
  }
  EXPECT_EQ(ReadText(a), "new a");
  EXPECT_EQ(ReadText(b), "new b");
  EXPECT_TRUE(fs::is_empty(dir / "lock")) << "the staged record is removed with its set";
}

TEST_F(FilesTest, AStagedSetCommitsWhatItHoldsAtCommit) {
  const std::string a = (dir / "A").string(), b = (dir / "B").string();
  fs::create_directory(dir / "lock");
  const std::string record = (dir / "lock" / "intent").string();
  std::string error;
  {
    SCOPED_TRACE("a file added after the record was staged");
    ReplaceSet set(record);
    ASSERT_TRUE(set.Add(a, "new a", LinkRule::InsideDirectory, error)) << error;
    ASSERT_TRUE(set.Stage(error)) << error;
    ASSERT_TRUE(set.Add(b, "new b", LinkRule::InsideDirectory, error)) << error;
    ASSERT_TRUE(set.Commit(error)) << error;
    EXPECT_EQ(ReadText(a), "new a");
    EXPECT_EQ(ReadText(b), "new b");
    EXPECT_TRUE(fs::is_empty(dir / "lock"));
  }
  {
    SCOPED_TRACE("a reserved file never filled");
    ReplaceSet set(record);
    ASSERT_TRUE(set.Add(a, "newer a", LinkRule::InsideDirectory, error)) << error;
    ASSERT_TRUE(set.Reserve(b, LinkRule::InsideDirectory, error)) << error;
    ASSERT_TRUE(set.Stage(error)) << error;
    EXPECT_FALSE(set.Commit(error));
    EXPECT_NE(error.find(b), std::string::npos) << error;
  }
  EXPECT_EQ(ReadText(a), "new a");
  EXPECT_EQ(ReadText(b), "new b");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), {}), 3) << "A, B and the lock directory";
  EXPECT_TRUE(fs::is_empty(dir / "lock"));
}

// The sysop's mode on the old file is what it is when the content is
// written, not when the temporary file was made.
TEST_F(FilesTest, AReservedFileKeepsTheModeTheOldFileHasWhenFilled) {
  const std::string a = (dir / "A").string();
  Write(a, "old a");
  chmod(a.c_str(), 0644);
  fs::create_directory(dir / "lock");
  ReplaceSet set((dir / "lock" / "intent").string());
  std::string error;
  ASSERT_TRUE(set.Reserve(a, LinkRule::InsideDirectory, error)) << error;
  chmod(a.c_str(), 0640);
  ASSERT_TRUE(set.Fill(0, "new a", error)) << error;
  ASSERT_TRUE(set.Commit(error)) << error;
  struct stat st;
  ASSERT_EQ(stat(a.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(ReadText(a), "new a");
}

// A record renames and removes files, so only a whole one of this user's,
// open to no one else and naming only temporary files beside their targets,
// is acted on; any other is left with nothing touched.
TEST_F(FilesTest, ARecordNotWhollyTheDoorsOwnIsRefused) {
  const std::string a = (dir / "A").string(), temp = a + ".99999999.abcdef.tmp";
  const std::string other = (dir / "precious").string();
  struct Case {
    const char* what;
    std::string text;
    mode_t mode;
  } cases[] = {
      {"open to others", Record({"rename", temp, a}), 0644},
      {"cut short", Record({"rename", temp, a}).substr(0, 30), 0600},
      {"not a temporary file", Record({"rename", other, a}), 0600},
      {"temporary file of another name", Record({"rename", other + ".99999999.abcdef.tmp", a}),
       0600},
      {"unknown operation", Record({"move", temp, a}), 0600},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Write(a, "old a");
    Write(temp, "new a");
    Write(other, "keep");
    Write(other + ".99999999.abcdef.tmp", "x");
    const fs::path record = dir / "intent";
    Write(record, c.text);
    chmod(record.c_str(), c.mode);
    bool finished = true;
    std::string error;
    EXPECT_FALSE(FinishReplaceSet(record.string(), finished, error));
    EXPECT_FALSE(finished);
    EXPECT_NE(error.find(record.string()), std::string::npos) << error;
    EXPECT_EQ(ReadText(a), "old a");
    EXPECT_EQ(ReadText(other), "keep");
    EXPECT_TRUE(fs::exists(record));
  }
}

}  // namespace
}  // namespace doorkit
