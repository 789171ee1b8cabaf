#include "kit/terminal/status_line.h"

#include <gtest/gtest.h>

#include "kit/terminal/codes.h"
#include "kit/terminal/output.h"
#include "support/call.h"

namespace doorkit {
namespace {

using testing::Call;
using testing::kAnsi;
using testing::RowText;

const std::string kKeys = " [F7-Exit]   [F8-Dos]   [F9-Hangup]   [F10-Chat]";

std::string Blanks(std::size_t n) { return std::string(n, ' '); }

struct StatusLine : ::testing::Test {
  StatusLine() {
    DoorInfo& d = call.s.info;
    d.UserName = "Jonathan";
    d.TimeLeft = 45;
    d.SecurityLevel = 100;
    d.NodeNumber = 1;
    d.BaudText = "2400";
    d.CallerCity = "Springfield";
  }
  std::string Row(int row) const { return RowText(call.fake.video, row); }
  Call call{kAnsi};
};

TEST_F(StatusLine, RowsOfARemoteCall) {
  DrawStatusLine(call.s);
  EXPECT_EQ(Row(24), "Jonathan" + Blanks(22) + " TL:[45]" + Blanks(4) + "SL:[100]" + Blanks(3) +
                         "NN:[1]" + Blanks(4) + "BR:[2400]" + Blanks(8));
  EXPECT_EQ(Row(25), "Springfield" + Blanks(19) + kKeys + Blanks(2));
}

TEST_F(StatusLine, RowsOfALocalRun) {
  DoorInfo& d = call.s.info;
  d.BaudText = "LOCAL";
  d.TimeLeft = 999;
  d.CallerCity = "N/A";
  DrawStatusLine(call.s);
  EXPECT_EQ(Row(24).substr(30, 12), " TL:[999]   ");
  EXPECT_EQ(Row(24).substr(63), "BR:[LOCAL]" + Blanks(7));
  EXPECT_EQ(Row(25), "N/A" + Blanks(27) + kKeys + Blanks(2));
}

// A name is cut to its 30 columns; a number too long for its field pushes
// the next one along, and the row is still cut to 80. A negative number keeps
// its sign.
TEST_F(StatusLine, LongValuesKeepTheLayout) {
  DoorInfo& d = call.s.info;
  d.UserName = std::string(35, 'N');
  d.CallerCity = "A city of forty characters, no less, ok!";
  d.TimeLeft = -5;
  d.SecurityLevel = 2000000000;
  d.BaudText = std::string(30, '9');
  DrawStatusLine(call.s);
  EXPECT_EQ(Row(24).substr(0, 42), std::string(30, 'N') + " TL:[-5]    ");
  EXPECT_EQ(Row(24).substr(42, 21), "SL:[2000000000]NN:[1]");
  EXPECT_EQ(Row(24).substr(63), "BR:[" + std::string(13, '9'));
  EXPECT_EQ(Row(25), "A city of forty characters, no" + kKeys + Blanks(2));
}

TEST_F(StatusLine, DrawnBlackOnGreyWithoutTouchingTheWindow) {
  SendText(call.s, "top");
  GotoXY(call.s, 12, 40);
  const LocalScreen before = call.s.emulator;
  call.fake.video.PlaceCursor(1, 1);
  DrawStatusLine(call.s);
  for (int row : {24, 25}) {
    for (int col = 1; col <= kScreenCols; ++col) {
      SCOPED_TRACE(::testing::Message() << row << "," << col);
      ASSERT_EQ(CellAttr(call.fake.video.At(row, col)), 0x70);
    }
  }
  EXPECT_EQ(call.fake.video.TextColor(), 0x70);
  EXPECT_EQ(Row(1).substr(0, 4), "top ");  // the last cell of row 25 did not scroll
  EXPECT_EQ(call.s.emulator.CursorRow, before.CursorRow);
  EXPECT_EQ(call.s.emulator.CursorCol, before.CursorCol);
  EXPECT_EQ(call.s.emulator.WinBottom, 23);
  EXPECT_EQ(call.s.emulator.CurAttr, before.CurAttr);
  EXPECT_EQ(call.fake.video.CursorRow(), 12);
  EXPECT_EQ(call.fake.video.CursorCol(), 40);
  EXPECT_EQ(call.Sent(), "top\x1b[12;40H");  // nothing of it goes to the caller
}

}  // namespace
}  // namespace doorkit
