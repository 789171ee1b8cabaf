// Screen repaint: the saved cells go back to the caller byte for byte, and
// the local emulator, fed the same bytes, redraws the same cells.
#include "kit/call/repaint.h"

#include <gtest/gtest.h>

#include "kit/terminal/codes.h"
#include "kit/terminal/output.h"
#include "support/call.h"

namespace doorkit {
namespace {

using testing::Bytes;
using testing::Call;
using testing::kAnsi;
using testing::kAvatar;
using testing::kPlain;

ScreenBuffer Cells(std::string_view text, std::initializer_list<std::uint8_t> attrs) {
  ScreenBuffer out;
  auto attr = attrs.begin();
  for (unsigned char ch : text) out.push_back(MakeCell(ch, *attr++));
  return out;
}

// Two rows of five: "AB   " steady grey; "C" yellow on blue, "D" blinking
// light red, three grey blanks.
const ScreenBuffer kTwoRows =
    Cells("AB   CD   ", {0x07, 0x07, 0x07, 0x07, 0x07, 0x1E, 0x8C, 0x07, 0x07, 0x07});

TEST(RepaintScreen, ByteExactStreams) {
  struct Case {
    const char* name;
    Graphics mode;
    std::string_view trim;
    std::string expected;
  } cases[] = {
      // The first GotoXY sends nothing: SetWindow has just put the cursor at 1,1.
      {"ANSI, trimmed", kAnsi, "Y",
       "\x1b[0;37;40m"
       "AB"
       "\x1b[2;1H"
       "\x1b[1;33;44m"
       "C"
       "\x1b[1;31;40m"
       "\x1b[5m"
       "D"
       "\x1b[0;37;40m"},
      {"ANSI, in full", kAnsi, "N",
       "\x1b[0;37;40m"
       "AB   "
       "\x1b[2;1H"
       "\x1b[1;33;44m"
       "C"
       "\x1b[1;31;40m"
       "\x1b[5m"
       "D"
       "\x1b[0;37;40m"
       "   "},
      {"AVATAR, trimmed", kAvatar, "Y",
       Bytes({22, 1, 0x07}) + "AB" + Bytes({22, 8, 2, 1}) + Bytes({22, 1, 0x1E}) + "C" +
           Bytes({22, 1, 0x0C}) + Bytes({22, 2}) + "D" + Bytes({22, 1, 0x07})},
      {"any trim but N trims", kAnsi, "y",
       "\x1b[0;37;40m"
       "AB"
       "\x1b[2;1H"
       "\x1b[1;33;44m"
       "C"
       "\x1b[1;31;40m"
       "\x1b[5m"
       "D"
       "\x1b[0;37;40m"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Call call(c.mode);
    RepaintScreen(call.s, kTwoRows, 1, 1, 2, 5, c.trim);
    EXPECT_EQ(call.Sent(), c.expected);
    EXPECT_EQ(call.s.emulator.WinBottom, 23);
  }
}

// A blinking cell whose colour the cache already holds still blinks, and the
// steady cell after it is steady again although its colour is the same.
TEST(RepaintScreen, BlinkComesAndGoesWithinOneColour) {
  Call call(kAnsi);
  RepaintScreen(call.s, Cells("xyz", {0x04, 0x84, 0x04}), 1, 1, 1, 3, "N");
  EXPECT_EQ(call.Sent(),
            "\x1b[0;31;40m"
            "x"
            "\x1b[5m"
            "y"
            "\x1b[0;31;40m"
            "z");
  EXPECT_EQ(call.fake.video.At(1, 2), MakeCell('y', 0x84));
  EXPECT_EQ(call.fake.video.At(1, 3), MakeCell('z', 0x04));
}

TEST(RepaintScreen, AFirstCellThatBlinksStartsBlinking) {
  for (Graphics mode : {kAnsi, kAvatar}) {
    SCOPED_TRACE(static_cast<int>(mode));
    Call call(mode);
    RepaintScreen(call.s, Cells("ab", {0x9E, 0x9E}), 1, 1, 1, 2, "N");
    EXPECT_EQ(call.fake.video.At(1, 1), MakeCell('a', 0x9E));
    EXPECT_EQ(call.fake.video.At(1, 2), MakeCell('b', 0x9E));
  }
}

// What the door drew, saved, cleared and repainted in full comes back cell
// for cell, the 80th column of row 23 included, without scrolling.
TEST(RepaintScreen, ASavedScreenComesBackCellForCell) {
  for (Graphics mode : {kAnsi, kAvatar}) {
    SCOPED_TRACE(static_cast<int>(mode));
    Call call(mode);
    ClearScreen(call.s);
    PrintAt(call.s, 1, 1, "top row", 14, 1);
    PrintAt(call.s, 10, 30, "middle", 3, 0);
    BlinkOn(call.s);
    SendText(call.s, "blinks");
    SetColor(call.s, 15, 4);
    GotoXY(call.s, 23, 1);
    RepeatChar(call.s, "=", 79);
    SetWindow(call.s, 1, 1, 80, 24);
    GotoXY(call.s, 23, 80);
    SendText(call.s, "#");
    SetDoorWindow(call.s);
    ScreenBuffer saved;
    CopyScreenRect(call.s, saved, 1, 1, 23, 80, 0, 1);
    ClearScreen(call.s);
    RepaintScreen(call.s, saved, 1, 1, 23, 80, "N");
    ScreenBuffer after;
    CopyScreenRect(call.s, after, 1, 1, 23, 80, 0, 1);
    EXPECT_EQ(after, saved);
  }
}

// Trimming leaves out only what the cleared screen shows anyway: a bar of
// blue blanks up to the row's end is sent, the black blanks after it not.
TEST(RepaintScreen, TrimmingKeepsBlanksOnAColouredBackground) {
  Call call(kAnsi);
  RepaintScreen(call.s, Cells("T   ", {0x1F, 0x1F, 0x10, 0x00}), 1, 1, 1, 4, "Y");
  EXPECT_EQ(call.Sent(),
            "\x1b[1;37;44m"
            "T "
            "\x1b[0;30;44m"
            " "
            "\x1b[0;30;40m");
}

TEST(RepaintScreen, PlainModeSendsNothingAndKeepsTheWindow) {
  Call call(kPlain);
  SetWindow(call.s, 1, 5, 80, 23);
  RepaintScreen(call.s, kTwoRows, 1, 1, 2, 5, "N");
  EXPECT_EQ(call.Sent(), "");
  EXPECT_EQ(call.s.emulator.WinTop, 5);
}

// A buffer smaller than its rectangle (a save skipped, a wrong size) is not
// read past its end.
TEST(RepaintScreen, ABufferShortOfItsRectangleSendsNothing) {
  Call call(kAnsi);
  RepaintScreen(call.s, ScreenBuffer{}, 1, 1, 23, 80, "Y");
  RepaintScreen(call.s, kTwoRows, 1, 1, 3, 5, "Y");
  EXPECT_EQ(call.Sent(), "");
}

TEST(ScreenBufferSize, RectanglesInsideAndOutsideTheWindowRows) {
  struct Case {
    std::int16_t top, left, bottom, right, size;
  } cases[] = {
      {1, 1, 23, 80, 1840}, {0, 1, 23, 80, -1}, {1, 1, 24, 80, -1}, {1, 0, 23, 80, -1},
      {1, 1, 23, 81, -1},   {5, 10, 5, 10, 1},  {2, 3, 4, 8, 18},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ScreenBufferSize(c.top, c.left, c.bottom, c.right), c.size)
        << c.top << "," << c.left << "-" << c.bottom << "," << c.right;
}

}  // namespace
}  // namespace doorkit
