#include "kit/screen/emulator.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "kit/testing/fakes.h"

namespace doorkit {
namespace {

using namespace std::string_view_literals;

// A screen host over the fake PC's cells and speaker that keeps the answers
// the emulator gives the caller.
struct Host : ScreenHost {
  explicit Host(FakePlatform& fake) : ScreenHost(fake.video, fake.speaker) {}
  void Reply(std::string_view bytes) override { replies.emplace_back(bytes); }
  std::vector<std::string> replies;
};

// Cells from (row, col) rightwards that must hold text's bytes in attr.
struct Cells {
  int row, col;
  std::string_view text;
  int attr = 0x07;
};

struct Window {
  int left = 1, top = 1, right = 80, bottom = 23;
};

struct EmuCase {
  const char* name;
  std::string_view bytes;
  int row, col, attr;
  std::vector<Cells> cells = {};
  std::string_view speaker = {};
  Window window = {};
  bool mono = false;
};

// A session as the door's start-up leaves it, with the status line rows
// marked so that a scroll or clear that leaks out of the window shows.
struct Screen {
  FakePlatform fake;
  Host s{fake};
  explicit Screen(const EmuCase& c) {
    if (c.mono) fake.video.SetVideoMode(7);
    InitLocalScreen(s);
    SetWindow(s, static_cast<std::int16_t>(c.window.left), static_cast<std::int16_t>(c.window.top),
              static_cast<std::int16_t>(c.window.right),
              static_cast<std::int16_t>(c.window.bottom));
    fake.video.PrintDirect(24, 1, "STATUS");
  }
};

void ExpectSameScreen(const Screen& a, const Screen& b) {
  for (int row = 1; row <= kScreenRows; ++row)
    for (int col = 1; col <= kScreenCols; ++col)
      ASSERT_EQ(a.fake.video.At(row, col), b.fake.video.At(row, col))
          << "row " << row << " col " << col;
  EXPECT_EQ(a.s.emulator.CursorRow, b.s.emulator.CursorRow);
  EXPECT_EQ(a.s.emulator.CursorCol, b.s.emulator.CursorCol);
  EXPECT_EQ(a.s.emulator.CurAttr, b.s.emulator.CurAttr);
  EXPECT_EQ(a.fake.video.CursorRow(), b.fake.video.CursorRow());
  EXPECT_EQ(a.fake.video.CursorCol(), b.fake.video.CursorCol());
  EXPECT_EQ(a.fake.speaker.Log(), b.fake.speaker.Log());
}

void Check(const EmuCase& c) {
  SCOPED_TRACE(c.name);
  Screen bytewise(c);
  for (unsigned char b : c.bytes) LocalEmulator(bytewise.s, b);

  const auto& w = bytewise.s.emulator;
  EXPECT_EQ(w.CursorRow, c.row);
  EXPECT_EQ(w.CursorCol, c.col);
  EXPECT_EQ(w.CurAttr, c.attr);
  EXPECT_EQ(bytewise.fake.video.CursorRow(), c.row) << "hardware cursor";
  EXPECT_EQ(bytewise.fake.video.CursorCol(), c.col) << "hardware cursor";
  EXPECT_EQ(bytewise.fake.speaker.Log(), c.speaker);
  for (const auto& cells : c.cells) {
    for (std::size_t i = 0; i < cells.text.size(); ++i) {
      const int col = cells.col + static_cast<int>(i);
      EXPECT_EQ(
          bytewise.fake.video.At(cells.row, col),
          MakeCell(static_cast<std::uint8_t>(cells.text[i]), static_cast<std::uint8_t>(cells.attr)))
          << "row " << cells.row << " col " << col;
    }
  }

  // The text path, cut at every point, must leave exactly the same screen.
  for (std::size_t cut = 0; cut <= c.bytes.size(); ++cut) {
    SCOPED_TRACE("text cut at " + std::to_string(cut));
    Screen text(c);
    LocalEmulateText(text.s, c.bytes.substr(0, cut));
    LocalEmulateText(text.s, c.bytes.substr(cut));
    ExpectSameScreen(text, bytewise);
  }
}

// clang-format off
const EmuCase kTextCases[] = {
    {"plain text", "Hello", 1, 6, 0x07, {{1, 1, "Hello"}}},
    {"wrap at the right edge", "\x1b[1;79HABC", 2, 2, 0x07, {{1, 79, "AB"}, {2, 1, "C"}}},
    {"wrap at the bottom right scrolls, new line blank in the colour",
     "top\x1b[44m\x1b[23;78HABCDE", 23, 3, 0x17,
     {{22, 78, "ABC", 0x17}, {23, 1, "DE", 0x17}, {23, 3, "          ", 0x17},
      {24, 1, "STATUS"}, {1, 1, "   "}}},
    {"LF at the bottom scrolls and keeps the column", "\x1b[23;5HX\n", 23, 6, 0x07,
     {{22, 5, "X"}, {23, 5, " "}, {24, 1, "STATUS"}}},
    {"LF moves down only", "ab\ncd", 2, 5, 0x07, {{1, 1, "ab"}, {2, 3, "cd"}}},
    {"CR returns to the left edge only", "abc\rX", 1, 2, 0x07, {{1, 1, "Xbc"}}},
    {"BS moves back without erasing", "ab\b\bX\b\b\b", 1, 1, 0x07, {{1, 1, "Xb"}}},
    {"TAB from column 1", "\t", 1, 8, 0x07},
    {"TAB from column 8", "\x1b[1;8H\t", 1, 16, 0x07},
    {"TAB from column 79 and 80", "\x1b[1;79H\t\t", 1, 80, 0x07},
    {"BEL sounds and draws nothing", "\a", 1, 1, 0x07, {{1, 1, " "}}, "tone 3150 71\n"},
    {"FF clears the window only and homes", "abc\x1b[5;5H\x1b[44m\f", 1, 1, 0x17,
     {{1, 1, "   ", 0x17}, {23, 80, " ", 0x17}, {24, 1, "STATUS"}}},
    {"control-range bytes of code page 437 are glyphs", "\x01\x0e\x1a\x7f\x9b", 1, 6, 0x07,
     {{1, 1, "\x01\x0e\x1a\x7f\x9b"}}},
    {"narrow window: wrap and scroll stay inside",
     "\x1b[8;18HABCDE", 8, 12, 0x07, {{7, 18, "ABC"}, {8, 10, "DE"}, {8, 21, " "}, {8, 9, " "}},
     {}, {10, 5, 20, 8}},
    {"narrow window: tab stops are the screen's", "\t\tX", 6, 10, 0x07, {{5, 24, "X"}}, {},
     {10, 5, 20, 8}},
};
// clang-format on

// clang-format off
const EmuCase kAnsiCases[] = {
    {"ESC [ J clears the window and homes", "abc\x1b[5;5H\x1b[J", 1, 1, 0x07,
     {{1, 1, "   "}, {24, 1, "STATUS"}}},
    {"ESC [ 0 J the same", "abc\x1b[5;5H\x1b[0J", 1, 1, 0x07, {{1, 1, "   "}}},
    {"ESC [ 2 J the same, in the colour", "abc\x1b[5;5H\x1b[44m\x1b[2J", 1, 1, 0x17,
     {{1, 1, "   ", 0x17}, {23, 80, " ", 0x17}, {24, 1, "STATUS"}}},
    {"ESC [ K clears to the line's end", "abcdef\x1b[1;3H\x1b[44m\x1b[K", 1, 3, 0x17,
     {{1, 1, "ab"}, {1, 3, "    ", 0x17}, {1, 80, " ", 0x17}}},
    {"ESC [ 1 K is ESC [ K", "abcdef\x1b[1;3H\x1b[1K", 1, 3, 0x07, {{1, 1, "ab    "}}},
    {"H inside the window", "\x1b[5;10H", 5, 10, 0x07},
    {"f is H", "\x1b[5;10f", 5, 10, 0x07},
    {"H below the window is ignored", "\x1b[5;10H\x1b[24;1H", 5, 10, 0x07},
    {"H right of the screen is ignored", "\x1b[5;10H\x1b[5;81H", 5, 10, 0x07},
    {"H to row 0 is ignored", "\x1b[5;10H\x1b[0;0H", 5, 10, 0x07},
    {"H with an empty first parameter", "\x1b[;5H", 5, 1, 0x07},
    {"H without parameters homes", "\x1b[5;10H\x1b[H", 1, 1, 0x07},
    {"H with a three-digit row is ignored", "\x1b[5;10H\x1b[100;1H", 5, 10, 0x07},
    {"H outside a narrow window is ignored", "\x1b[1;1H\x1b[6;21H", 5, 10, 0x07, {}, {},
     {10, 5, 20, 8}},
    {"H inside a narrow window", "\x1b[6;20H", 6, 20, 0x07, {}, {}, {10, 5, 20, 8}},
    {"A above the window is ignored", "\x1b[3;4H\x1b[30A", 3, 4, 0x07},
    {"A by one without a parameter", "\x1b[3;4H\x1b[A", 2, 4, 0x07},
    {"A to the top row", "\x1b[3;4H\x1b[2A", 1, 4, 0x07},
    {"B below the window is ignored", "\x1b[3;4H\x1b[21B", 3, 4, 0x07},
    {"B to the bottom row", "\x1b[3;4H\x1b[20B", 23, 4, 0x07},
    {"C stops at the right edge", "\x1b[99C", 1, 80, 0x07},
    {"C by one", "\x1b[C\x1b[C", 1, 3, 0x07},
    {"C with three digits", "\x1b[100C", 1, 80, 0x07},
    {"D stops at the left edge", "\x1b[5;10H\x1b[99D", 5, 1, 0x07},
    {"D by three", "\x1b[5;10H\x1b[3D", 5, 7, 0x07},
    {"s and u", "\x1b[5;6H\x1b[s\x1b[10;10H\x1b[u", 5, 6, 0x07},
    {"u before any s goes to the window's top-left", "\x1b[10;10H\x1b[u", 1, 1, 0x07},
    {"SGR bright yellow on blue", "\x1b[1;33;44m", 1, 1, 0x1E},
    {"SGR colours on a mono screen change only the bright bit", "\x1b[1;33;44m", 1, 1, 0x0F,
     {}, {}, {}, true},
    {"SGR 0 resets", "\x1b[1;5;31m\x1b[0m", 1, 1, 0x07},
    {"SGR blink", "\x1b[5m", 1, 1, 0x87},
    {"SGR colour keeps bright, blink and the other half", "\x1b[1;5;45m\x1b[32m", 1, 1, 0xDA},
    {"SGR without a number changes nothing", "\x1b[1m\x1b[m", 1, 1, 0x0F},
    {"SGR 7 and unknown numbers do nothing", "\x1b[7;38;49;22m", 1, 1, 0x07},
    {"a sixth parameter is dropped", "\x1b[1m\x1b[0;0;0;0;0;1m", 1, 1, 0x07},
    {"digits after a fifth parameter run on and break off", "\x1b[1;2;3;4;5;12;34m", 1, 3,
     0x07, {{1, 1, "4m"}}},
    {"a fourth digit breaks off and is drawn", "\x1b[1234m", 1, 3, 0x07, {{1, 1, "4m"}}},
    {"leading zeros are no digits too many", "\x1b[0001m", 1, 1, 0x0F},
    {"private sequence is drawn", "\x1b[?7h", 1, 4, 0x07, {{1, 1, "?7h"}}},
    {"24-bit colour code breaks off at t", "\x1b[1;255;0;0tX", 1, 3, 0x07, {{1, 1, "tX"}}},
    {"ESC inside a sequence opens a new one", "\x1b[1m\x1b[31\x1b[0mX", 1, 2, 0x07,
     {{1, 1, "X"}}},
    {"ESC and another byte drops the ESC", "\x1bXY", 1, 3, 0x07, {{1, 1, "XY"}}},
    {"ESC ESC [ still opens a sequence", "\x1b\x1b[1mX", 1, 2, 0x0F, {{1, 1, "X", 0x0F}}},
    {"^V inside a sequence breaks it off", "\x1b[5\x16\x01\x1f", 1, 1, 0x1F},
    {"music: leading F dropped, nothing drawn", "\x1b[MFT120cde\x0eX", 1, 2, 0x07,
     {{1, 1, "X"}}, "tune T120cde\n"},
    {"music: lower-case b dropped", "\x1b[Mbo3c\x0e", 1, 1, 0x07, {}, "tune o3c\n"},
    {"music: other first letters kept", "\x1b[MNT150L2\x0e", 1, 1, 0x07, {},
     "tune NT150L2\n"},
    {"music: ESC and ^V belong to the tune", "\x1b[MFa\x1b[1m\x16\x01g\x0eX", 1, 2, 0x07,
     {{1, 1, "X"}}, "tune a\x1b[1m\x16\x01g\n"},
    {"music: an empty tune plays nothing", "\x1b[MF\x0e", 1, 1, 0x07},
};
// clang-format on

// clang-format off
const EmuCase kAvatarCases[] = {
    {"^V 1 sets the colour without blink", "\x16\x01\x9f", 1, 1, 0x1F},
    {"^V 2 adds blink", "\x16\x01\x9f\x16\x02X", 1, 2, 0x9F, {{1, 1, "X", 0x9F}}},
    {"^V and a byte above 14 drops the ^V", "\x16" "AB", 1, 3, 0x07, {{1, 1, "AB"}}},
    {"^V 1 takes ESC as a raw attribute", "\x16\x01\x1bX", 1, 2, 0x1B, {{1, 1, "X", 0x1B}}},
    {"^V and ESC drops the ^V, the ESC opens a sequence", "\x16\x1b[1mX", 1, 2, 0x0F,
     {{1, 1, "X", 0x0F}}},
    {"^V 0 does nothing", "\x16\x00X"sv, 1, 2, 0x07, {{1, 1, "X"}}},
    {"^V 3 up, not above the window", "\x16\x03\x1b[3;3H\x16\x03", 2, 3, 0x07},
    {"^V 4 down, no scroll at the bottom", "\x16\x04\x1b[23;3HX\x16\x04", 23, 4, 0x07,
     {{23, 3, "X"}}},
    {"^V 5 and ^V 6 stop at the edges", "\x16\x05\x1b[1;80H\x16\x06\x16\x05", 1, 79, 0x07},
    {"^V 7 clears to the line's end", "abcd\x1b[1;2H\x16\x01\x1f\x16\x07", 1, 2, 0x1F,
     {{1, 1, "a"}, {1, 2, "   ", 0x1F}, {1, 80, " ", 0x1F}}},
    {"^V 8 moves inside the window", "\x16\x08\x05\x0a", 5, 10, 0x07},
    {"^V 8 below the window is ignored", "\x16\x08\x05\x0a\x16\x08\x18\x01", 5, 10, 0x07},
    {"^Y repeats a character", "\x19-\x05", 1, 6, 0x07, {{1, 1, "-----"}}},
    {"^Y with a count of 0 writes nothing", "\x19-\x00X"sv, 1, 2, 0x07, {{1, 1, "X "}}},
    {"^Y takes control bytes as the character", "\x19\x1b\x03", 1, 4, 0x07,
     {{1, 1, "\x1b\x1b\x1b"}}},
    {"^Y wraps and scrolls like text", "\x1b[23;79H\x19=\x03", 23, 2, 0x07,
     {{22, 79, "=="}, {23, 1, "="}}},
    {"^V 25 repeats a pattern", "\x16\x19\x03" "abc\x02", 1, 7, 0x07, {{1, 1, "abcabc"}}},
    {"^V 25 draws control bytes as glyphs", "\x16\x19\x02\x1b\x0a\x02", 1, 5, 0x07,
     {{1, 1, "\x1b\x0a\x1b\x0a"}}},
    {"^V 25 with an empty pattern", "\x16\x19\x00\x05X"sv, 1, 2, 0x07, {{1, 1, "X"}}},
    {"^V 9 inserts, shifted cells take the colour",
     "abc\x16\x08\x01\x01\x16\x01\x1f\x16\x09X", 1, 2, 0x1F, {{1, 1, "Xabc", 0x1F}}},
    {"insert loses the last column", "\x1b[1;79Hyz\x16\x08\x01\x4f\x16\x09Q", 1, 80, 0x07,
     {{1, 79, "Qy"}}},
    {"insert at the right edge wraps", "\x1b[1;80H\x16\x09" "AB", 2, 2, 0x07,
     {{1, 80, "A"}, {2, 1, "B"}}},
    {"insert at the bottom right scrolls", "\x1b[23;80H\x16\x09" "AB", 23, 2, 0x07,
     {{22, 80, "A"}, {23, 1, "B"}, {24, 1, "STATUS"}}},
    {"ESC [ ends insert mode", "abc\x16\x08\x01\x01\x16\x09\x1b[1;1HZ", 1, 2, 0x07,
     {{1, 1, "Zbc"}}},
    {"FF ends insert mode", "\x16\x09\f" "xyz\x16\x08\x01\x01Q", 1, 2, 0x07, {{1, 1, "Qyz"}}},
    {"^Y ends insert mode", "xyz\x16\x08\x01\x01\x16\x09\x19Q\x01R", 1, 3, 0x07,
     {{1, 1, "QRz"}}},
    {"^V 25 ends insert mode", "xyz\x16\x08\x01\x01\x16\x09\x16\x19\x00\x00R"sv, 1, 2, 0x07,
     {{1, 1, "Ryz"}}},
    {"^V 12 clears an area from the cursor", "\x1b[2;3H\x16\x0c\x9f\x04\x05", 2, 3, 0x1F,
     {{2, 3, "   ", 0x1F}, {4, 3, "   ", 0x1F}, {2, 6, " "}, {5, 3, " "}, {2, 2, " "}}},
    {"^V 12 is clipped to the window", "\x1b[22;79H\x16\x0c\x1f\x1e\xff", 22, 79, 0x1F,
     {{22, 79, "  ", 0x1F}, {23, 79, "  ", 0x1F}, {24, 1, "STATUS"}}},
    {"^V 12 before the cursor clears nothing", "\x1b[5;5H\x16\x0c\x1f\x03\x09", 5, 5, 0x1F,
     {{3, 5, " "}, {5, 5, " "}}},
    {"^V 13 fills an area keeping blink for the fill", "\x1b[2;2H\x16\x0d\x9f*\x03\x04", 2, 2,
     0x1F, {{2, 2, "***", 0x9F}, {3, 2, "***", 0x9F}, {4, 2, " "}, {2, 5, " "}}},
    {"^V 13 is clipped to the window", "\x1b[23;80H\x16\x0d\x1f#\xff\xff", 23, 80, 0x1F,
     {{23, 80, "#", 0x1F}, {24, 1, "STATUS"}}},
    {"^V 14 deletes a character", "abcdef\x1b[1;2H\x16\x01\x1f\x16\x0e", 1, 2, 0x1F,
     {{1, 1, "acdef "}, {1, 80, " ", 0x1F}}},
    {"^V 14 shifts the whole row", "\x1b[1;79Hyz\x1b[1;78H\x16\x0e", 1, 78, 0x07,
     {{1, 78, "yz "}}},
    {"^V 10 scrolls an area up", "1\r\n2\r\n3\r\n4\x16\x0a\x01\x01\x01\x03\x50", 4, 2, 0x07,
     {{1, 1, "2"}, {2, 1, "3"}, {3, 1, " "}, {4, 1, "4"}}},
    {"^V 10 is clipped to the window", "1\x1b[23;1H2\x16\x0a\x01\x00\x00\x1e\xff"sv, 23, 2,
     0x07, {{1, 1, " "}, {22, 1, "2"}, {24, 1, "STATUS"}}},
    {"^V 10 by 0 lines blanks the area", "1\r\n2\r\n3\x16\x0a\x00\x01\x01\x02\x50"sv, 3, 2, 0x07,
     {{1, 1, " "}, {2, 1, " "}, {3, 1, "3"}}},
    {"^V 11 scrolls an area down", "1\r\n2\r\n3\x16\x0b\x01\x01\x01\x03\x50", 3, 2, 0x07,
     {{1, 1, " "}, {2, 1, "1"}, {3, 1, "2"}}},
    {"^V 11 scrolls only its columns", "ab\r\ncd\x16\x0b\x01\x01\x02\x02\x02", 2, 3, 0x07,
     {{1, 1, "a "}, {2, 1, "cb"}}},
};
// clang-format on

TEST(LocalEmulator, TextAndControls) {
  for (const auto& c : kTextCases) Check(c);
}

TEST(LocalEmulator, AnsiSequences) {
  for (const auto& c : kAnsiCases) Check(c);
}

TEST(LocalEmulator, AvatarCodes) {
  for (const auto& c : kAvatarCases) Check(c);
}

TEST(LocalEmulator, CursorReportGoesToTheCallerOnly) {
  Screen remote(EmuCase{});
  LocalEmulateText(remote.s, "\x1b[5;12H\x1b[6n\x1b[23;80H\x1b[n");
  EXPECT_EQ(remote.s.replies, (std::vector<std::string>{"\x1b[05;12R", "\x1b[23;80R"}));
  EXPECT_EQ(remote.fake.video.At(23, 80), MakeCell(' ', 0x07));
}

TEST(LocalEmulator, InitialisationFollowsTheAdapter) {
  FakePlatform fake;
  Host s{fake};
  InitLocalScreen(s);
  EXPECT_FALSE(s.emulator.MonoScreen);
  EXPECT_EQ(s.emulator.VideoSegment, 0xB800);
  EXPECT_EQ(s.emulator.WinBottom, 25);
  // The whole screen is the window until the start-up narrows it.
  LocalEmulateText(s, "\x1b[25;1HX");
  EXPECT_EQ(CellChar(fake.video.At(25, 1)), 'X');

  fake.video.SetVideoMode(7);
  InitLocalScreen(s);
  EXPECT_TRUE(s.emulator.MonoScreen);
  EXPECT_EQ(s.emulator.VideoSegment, 0xB000);
}

TEST(LocalEmulator, WindowIsKeptOnTheScreen) {
  FakePlatform fake;
  Host s{fake};
  InitLocalScreen(s);
  SetWindow(s, 0, -3, 200, 40);
  EXPECT_EQ(s.emulator.WinLeft, 1);
  EXPECT_EQ(s.emulator.WinTop, 1);
  EXPECT_EQ(s.emulator.WinRight, 80);
  EXPECT_EQ(s.emulator.WinBottom, 25);
  SetWindow(s, 10, 5, 20, 8);
  EXPECT_EQ(fake.video.CursorRow(), 5);
  EXPECT_EQ(fake.video.CursorCol(), 10);
}

TEST(LocalEmulator, ReadsBackCellsAndShowsTheCursor) {
  FakePlatform fake;
  Host s{fake};
  InitLocalScreen(s);
  LocalEmulateText(s, "\x1b[3;7Hword");
  EXPECT_EQ(ReadLocalChar(s, 3, 8), 'o');
  EXPECT_EQ(ReadLocalChar(s, 0, 8), ' ');
  ShowLocalCursor(s, false);
  EXPECT_FALSE(fake.video.CursorVisible());
  ShowLocalCursor(s, true);
  EXPECT_TRUE(fake.video.CursorVisible());
}

TEST(LocalEmulator, LongTuneKeepsItsStart) {
  FakePlatform fake;
  Host s{fake};
  InitLocalScreen(s);
  const std::string tune(kMusicMax + 100, 'c');
  LocalEmulateText(s, "\x1b[M" + tune + "\x0eX");
  EXPECT_EQ(fake.speaker.Log(), "tune " + tune.substr(0, kMusicMax) + "\n");
  EXPECT_EQ(CellChar(fake.video.At(1, 1)), 'X');
}

}  // namespace
}  // namespace doorkit
