// Boxes: the frame of each style in its colours, the centred title and
// footer, and the byte stream of one box.
#include "kit/terminal/boxes.h"

#include <gtest/gtest.h>

#include "support/call.h"

namespace doorkit {
namespace {

using testing::Call;
using testing::kAnsi;
using testing::kAvatar;
using testing::kPlain;

constexpr std::uint8_t kFrameAttr = 0x1F, kShadowAttr = 0x18, kTitleAttr = 0x1E;

void Box(Call& call, std::int16_t style, std::string_view title = "Hi",
         std::string_view footer = "F") {
  DrawBox(call.s, 2, 3, 4, 8, title, footer, style, 15, 8, 1, 14);
}

// The footer's column is (8 - 1 + 3 + 1) / 2 = 5.5, which goes to the even 6.
TEST(DrawBox, StyleOneInAnsiByteForByte) {
  Call call(kAnsi);
  Box(call, 1);
  EXPECT_EQ(call.Sent(),
            "\x1b[1;37;44m"
            "\x1b[2;3H"
            "\xda"
            "\xc4\xc4\xc4\xc4"
            "\x1b[1;30;44m"
            "\xbf"
            "\x1b[1;33;44m"
            "\x1b[2;5H"
            "Hi"
            "\x1b[3;3H"
            "\x1b[1;37;44m"
            "\xb3"
            "\x1b[0;30;44m"
            "    "
            "\x1b[1;37;44m"
            "\x1b[1;30;44m"
            "\xb3"
            "\x1b[4;3H"
            "\x1b[1;37;44m"
            "\xc0"
            "\x1b[1;30;44m"
            "\xc4\xc4\xc4\xc4"
            "\xd9"
            "\x1b[1;33;44m"
            "\x1b[4;6H"
            "F"
            "\x1b[0;30;40m");
}

// Corners, edges and their colours as the local screen shows them.
TEST(DrawBox, EachStyleDrawsItsFrameInItsColours) {
  struct Case {
    std::int16_t style;
    std::string_view corners;                    // top left, top right, bottom left, bottom right
    std::uint8_t horizontal, vertical, farSide;  // farSide: right and bottom edges' attr
  } cases[] = {
      {1, "\xda\xbf\xc0\xd9", 0xc4, 0xb3, kShadowAttr},
      {2, "\xda\xbf\xc0\xd9", 0xc4, 0xb3, kFrameAttr},
      {3, "\xc9\xbb\xc8\xbc", 0xcd, 0xba, kFrameAttr},
  };
  for (Graphics mode : {kAnsi, kAvatar}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::to_string(static_cast<int>(mode)) + " style " + std::to_string(c.style));
      Call call(mode);
      Box(call, c.style, "", "");
      const PcScreen& screen = call.fake.video;
      auto at = [&](int row, int col) { return screen.At(row, col); };
      EXPECT_EQ(at(2, 3), MakeCell(c.corners[0], kFrameAttr));
      EXPECT_EQ(at(2, 4), MakeCell(c.horizontal, kFrameAttr));
      EXPECT_EQ(at(2, 8), MakeCell(c.corners[1], c.farSide));
      EXPECT_EQ(at(3, 3), MakeCell(c.vertical, kFrameAttr));
      EXPECT_EQ(at(3, 7), MakeCell(' ', 0x10));
      EXPECT_EQ(at(3, 8), MakeCell(c.vertical, c.farSide));
      EXPECT_EQ(at(4, 3), MakeCell(c.corners[2], kFrameAttr));
      EXPECT_EQ(at(4, 5), MakeCell(c.horizontal, c.farSide));
      EXPECT_EQ(at(4, 8), MakeCell(c.corners[3], c.farSide));
      EXPECT_EQ(call.s.colors.Foreground, 0);
      EXPECT_EQ(call.s.colors.Background, 0);
    }
  }
}

TEST(DrawBox, TitlesAreCentredAndSentAsTheyAre) {
  struct Case {
    std::string_view title;
    int column;
  } cases[] = {{"Hi", 5}, {"F", 6}, {"Abc", 4}, {"|R", 5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    Call call(kAnsi);
    Box(call, 2, c.title, "");
    EXPECT_EQ(testing::RowText(call.fake.video, 2).substr(c.column - 1, c.title.size()), c.title);
    EXPECT_EQ(CellAttr(call.fake.video.At(2, c.column)), kTitleAttr);
  }
}

TEST(DrawBox, PlainModeAndUnknownStylesSendNothing) {
  for (auto [mode, style] : {std::pair{kPlain, 1}, {kAnsi, 0}, {kAnsi, 4}}) {
    Call call(mode);
    Box(call, static_cast<std::int16_t>(style));
    EXPECT_EQ(call.Sent(), "") << static_cast<int>(mode) << " " << style;
  }
}

}  // namespace
}  // namespace doorkit
