#include "kit/terminal/pipe_codes.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "kit/terminal/output.h"
#include "support/call.h"
#include "support/temp_dir.h"

namespace doorkit {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;
using testing::Call;
using testing::kAnsi;
using testing::kAvatar;
using testing::kPlain;

// The local screen starts light grey on black, so each code keeps background 0.
TEST(PipeCodes, CodesBecomeColourChanges) {
  struct Case {
    const char* name;
    const char* text;
    std::string ansi, avatar;
  };
  const Case kCases[] = {
      {"code and a character", "|Wx", "\x1b[1;37;40mx", Bytes({22, 1, 15}) + "x"},
      {"dark grey", "|L.", "\x1b[1;30;40m.", Bytes({22, 1, 8}) + "."},
      {"lower case is the dark colour", "|y.", "\x1b[0;33;40m.", Bytes({22, 1, 6}) + "."},
      {"not a code letter", "|Zx", "|Zx", "|Zx"},
      {"no code for black", "|kx", "|kx", "|kx"},
      {"pipe at the end", "ab|", "ab|", "ab|"},
      {"pipe then a code", "||W", "|\x1b[1;37;40m", "|" + Bytes({22, 1, 15})},
      {"the same colour twice", "|Ga|Gb", "\x1b[1;32;40mab", Bytes({22, 1, 10}) + "ab"},
      {"between runs", "a|Rb|Bc", "a\x1b[1;31;40mb\x1b[1;34;40mc",
       "a" + Bytes({22, 1, 12}) + "b" + Bytes({22, 1, 9}) + "c"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    for (auto [mode, want] : {std::pair{kAnsi, c.ansi}, {kAvatar, c.avatar}}) {
      Call call(mode);
      ApplyPipeCodes(call.s, c.text);
      EXPECT_EQ(call.Sent(), want);
    }
  }
}

TEST(PipeCodes, PlainModeDropsCodesButRemembersTheColour) {
  Call call(kPlain);
  ApplyPipeCodes(call.s, "|Yhello|Z");
  EXPECT_EQ(call.Sent(), "hello|Z");
  EXPECT_EQ(call.s.colors.Foreground, 14);
}

// The background comes from the local screen at the moment of each code,
// so a background set earlier in the same text stays.
TEST(PipeCodes, TheBackgroundIsTheLocalScreensAtEachCode) {
  Call call(kAnsi);
  PrintText(call.s, "\x1b[0;37;44m|Ya");
  EXPECT_EQ(call.Sent(), "\x1b[0;37;44m\x1b[1;33;44ma");
  EXPECT_EQ(call.s.colors.Background, 1);
}

// Blink makes CurAttr div 16 a background of 8-15, which has no ANSI number.
TEST(PipeCodes, ABlinkingBackgroundSendsZero) {
  Call call(kAnsi);
  SendText(call.s, "\x1b[5;44m");
  call.port->ClearSent();
  PrintText(call.s, "|W");
  EXPECT_EQ(call.s.colors.Background, 9);
  EXPECT_EQ(call.Sent(), "\x1b[1;37;0m");
}

class FileDisplay : public ::testing::Test {
 protected:
  std::string Write(const fs::path& relative, const std::string& bytes) {
    fs::create_directories((dir / relative).parent_path());
    std::ofstream(dir / relative, std::ios::binary) << bytes;
    return (dir / relative).string();
  }
  std::vector<std::size_t> BlockSizes() const {
    std::vector<std::size_t> sizes;
    for (const auto& w : call.port->Writes()) sizes.push_back(w.size());
    return sizes;
  }
  testing::TempDir temp{"ws41-show"};
  fs::path dir = temp.path();
  Call call{kAnsi};
};

TEST_F(FileDisplay, SendsBlocksOf32000Bytes) {
  struct Case {
    std::size_t length;
    std::vector<std::size_t> blocks;
  };
  const Case kCases[] = {
      {64000, {32000, 32000, 0}},
      {0, {0}},
      {32001, {32000, 1}},
      {100, {100}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.length);
    std::string content(c.length, 'x');
    for (std::size_t i = 0; i < c.length; i += 997) content[i] = static_cast<char>(i % 251);
    const std::string path = Write("screen.bin", content);
    call.port->ClearSent();
    const std::size_t before = call.port->Writes().size();
    SendFile(call.s, path);
    std::vector<std::size_t> sizes = BlockSizes();
    sizes.erase(sizes.begin(), sizes.begin() + static_cast<long>(before));
    EXPECT_EQ(sizes, c.blocks);
    EXPECT_EQ(call.Sent(), content);
  }
}

// File contents are data: no macros, no pipe codes.
TEST_F(FileDisplay, ContentsGoOutUnchanged) {
  call.s.info.MacroNames = {"@X"};
  call.s.info.MacroTexts = {"y"};
  const std::string bytes = std::string("|W@X\x1b[2J\r\n\xdb") + '\0' + "end";
  SendFile(call.s, Write("raw.txt", bytes));
  EXPECT_EQ(call.Sent(), bytes);
}

TEST_F(FileDisplay, AMissingFileShowsNothing) {
  EXPECT_EQ(ShowFile(call.s, (dir / "nothing.ans").string()), -1);
  EXPECT_EQ(ShowAnsiFile(call.s, (dir / "nothing").string()), -1);
  fs::create_directories(dir / "folder.ans");
  EXPECT_EQ(ShowFile(call.s, (dir / "folder.ans").string()), -1);
  SendFile(call.s, (dir / "nothing.ans").string());
  EXPECT_TRUE(call.port->Writes().empty());
}

TEST_F(FileDisplay, ExtensionsAreAddedOnlyToNamesWithoutADot) {
  Write("WELCOME.ANS", "ansi");
  Write("WELCOME.AVT", "avatar");
  Write("WELCOME", "bare");
  Write("my.dir/logo", "logo");
  Write("my.dir/logo.ANS", "not this");
  const std::string base = dir.string() + "/";
  struct Case {
    const char* name;
    std::int16_t (*show)(Session&, std::string);
    std::string file;
    std::int16_t result;
    std::string sent;
  };
  const Case kCases[] = {
      {"ANSI extension added", ShowAnsiFile, base + "welcome", 0, "ansi"},
      {"AVATAR extension added", ShowAvatarFile, base + "WELCOME", 0, "avatar"},
      {"name with a dot kept", ShowAnsiFile, base + "WELCOME.AVT", 0, "avatar"},
      {"a dot in the directory counts", ShowAnsiFile, base + "my.dir/logo", 0, "logo"},
      {"DOS-style name", ShowAvatarFile, base + "MY.DIR\\LOGO", 0, "logo"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    call.port->ClearSent();
    EXPECT_EQ(c.show(call.s, c.file), c.result);
    EXPECT_EQ(call.Sent(), c.sent);
  }
  call.port->ClearSent();
  EXPECT_EQ(ShowFile(call.s, base + "welcome"), 0);
  EXPECT_EQ(call.Sent(), "bare");
}

}  // namespace
}  // namespace doorkit
