#include "kit/platform/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace doorkit {
namespace {

namespace fs = std::filesystem;

class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/ws41-files-XXXXXX";
    dir = mkdtemp(name);
  }
  void TearDown() override { fs::remove_all(dir); }
  void Write(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }
  fs::path dir;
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
  ASSERT_TRUE(ReplaceFile((dir / "link.def").string(), "new"));
  EXPECT_TRUE(fs::is_symlink(dir / "link.def"));
  EXPECT_EQ(*ReadWholeFile(target.string()), "new");
  struct stat st;
  stat(target.c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator{}), 2);
}

TEST_F(FilesTest, AFailedReplaceLeavesTheOldFile) {
  std::string error;
  EXPECT_FALSE(ReplaceFile((dir / "missing" / "x.txt").string(), "new", &error));
  EXPECT_FALSE(error.empty());
  if (geteuid() != 0) {
    Write(dir / "keep.txt", "old");
    chmod(dir.c_str(), 0555);
    EXPECT_FALSE(ReplaceFile((dir / "keep.txt").string(), "new", &error));
    chmod(dir.c_str(), 0755);
    EXPECT_EQ(*ReadWholeFile((dir / "keep.txt").string()), "old");
  }
}

TEST_F(FilesTest, ReadingAMissingFileSaysWhy) {
  std::string error;
  EXPECT_FALSE(ReadWholeFile((dir / "none").string(), &error));
  EXPECT_EQ(error, "No such file or directory");
}

}  // namespace
}  // namespace doorkit
