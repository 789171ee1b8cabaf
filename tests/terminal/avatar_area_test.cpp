#include "kit/terminal/avatar_area.h"

#include <gtest/gtest.h>

#include <functional>

#include "kit/terminal/codes.h"
#include "support/call.h"

namespace doorkit {
namespace {

using testing::Bytes;
using testing::Call;
using testing::kAnsi;
using testing::kAvatar;
using testing::kPlain;
using testing::RowText;

struct AreaCase {
  const char* name;
  std::function<void(Session&)> request;
  std::string avatar;
};

const AreaCase kAreaCases[] = {
    {"clear the screen", [](Session& s) { AvatarClearArea(s, 25, 80, 0, 0); },
     Bytes({22, 12, 0, 25, 80})},
    {"clear keeps the blink bit", [](Session& s) { AvatarClearArea(s, 3, 4, 15, 9); },
     Bytes({22, 12, 159, 3, 4})},
    {"fill", [](Session& s) { AvatarInitArea(s, 2, 5, 14, 1, "*"); },
     Bytes({22, 13, 0x1E, '*', 2, 5})},
    {"fill with an empty character", [](Session& s) { AvatarInitArea(s, 2, 5, 14, 1, ""); }, ""},
    {"scroll up", [](Session& s) { AvatarScrollUp(s, 2, 3, 20, 70, 1); },
     Bytes({22, 10, 1, 2, 3, 20, 70})},
    {"scroll down", [](Session& s) { AvatarScrollDown(s, 2, 3, 20, 70, 4); },
     Bytes({22, 11, 4, 2, 3, 20, 70})},
    {"delete a character", [](Session& s) { AvatarDeleteChar(s); }, Bytes({22, 14})},
    {"insert mode", [](Session& s) { AvatarInsertMode(s); }, Bytes({22, 9})},
    {"repeat a pattern", [](Session& s) { AvatarRepeatPattern(s, "ab", 3); },
     Bytes({22, 25, 2, 'a', 'b', 3})},
    {"repeat no times", [](Session& s) { AvatarRepeatPattern(s, "ab", 0); },
     Bytes({22, 25, 2, 'a', 'b', 0})},
    {"repeat beyond a byte", [](Session& s) { AvatarRepeatPattern(s, "ab", 300); },
     Bytes({22, 25, 2, 'a', 'b', 255, 22, 25, 2, 'a', 'b', 45})},
    {"negative repeat", [](Session& s) { AvatarRepeatPattern(s, "ab", -1); }, ""},
};

TEST(AvatarArea, CodesGoOnlyToAvatarCallers) {
  for (const AreaCase& c : kAreaCases) {
    SCOPED_TRACE(c.name);
    for (auto mode : {kPlain, kAnsi, static_cast<Graphics>(3)}) {
      Call call(mode);
      c.request(call.s);
      EXPECT_EQ(call.Sent(), "");
    }
    Call call(kAvatar);
    c.request(call.s);
    EXPECT_EQ(call.Sent(), c.avatar);
  }
}

TEST(AvatarArea, EachCodeIsOneWrite) {
  Call call(kAvatar);
  AvatarScrollUp(call.s, 1, 1, 23, 80, 2);
  ASSERT_EQ(call.port->Writes().size(), 1u);
}

TEST(AvatarArea, ARepeatedPatternShowsLocally) {
  Call call(kAvatar);
  AvatarRepeatPattern(call.s, "ab", 3);
  EXPECT_EQ(RowText(call.fake.video, 1).substr(0, 7), "ababab ");
}

// A pattern longer than the length byte goes out in pieces that show the same.
TEST(AvatarArea, ALongPatternShowsWhole) {
  std::string pattern;
  for (int i = 0; i < 300; ++i) pattern += static_cast<char>('a' + i % 26);
  Call call(kAvatar);
  AvatarRepeatPattern(call.s, pattern, 2);
  std::string shown;
  for (int row = 1; row <= 8; ++row) shown += RowText(call.fake.video, row);
  EXPECT_EQ(shown.substr(0, 600), pattern + pattern);
  EXPECT_EQ(shown[600], ' ');
}

TEST(AvatarArea, AFillShowsLocally) {
  Call call(kAvatar);
  GotoXY(call.s, 2, 3);
  AvatarInitArea(call.s, 3, 5, 14, 1, "*");
  EXPECT_EQ(call.fake.video.At(2, 3), MakeCell('*', 0x1E));
  EXPECT_EQ(call.fake.video.At(3, 5), MakeCell('*', 0x1E));
  EXPECT_EQ(call.fake.video.At(3, 6), MakeCell(' ', 0x07));
  EXPECT_EQ(call.s.emulator.CursorRow, 2);
  EXPECT_EQ(call.s.emulator.CursorCol, 3);
}

}  // namespace
}  // namespace doorkit
