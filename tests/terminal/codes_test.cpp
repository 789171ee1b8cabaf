#include "kit/terminal/codes.h"

#include <gtest/gtest.h>

#include <functional>

#include "kit/terminal/avatar_area.h"
#include "kit/terminal/output.h"
#include "support/call.h"

namespace doorkit {
namespace {

using testing::Bytes;
using testing::Call;
using testing::kAnsi;
using testing::kAvatar;
using testing::kPlain;
using testing::RowText;

// Each case runs on a fresh call: no colour known yet, cursor at 1, 1, saved
// position 1, 1.
struct CodeCase {
  const char* name;
  std::function<void(Session&)> request;
  std::string plain, ansi, avatar;
};

const std::string kEsc = "\x1b";

std::string Repeat(const std::string& unit, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += unit;
  return out;
}

// A character written at row 5, column col, then the request.
std::function<void(Session&)> AfterColumn(std::int16_t col, std::function<void(Session&)> request) {
  return [col, request](Session& s) {
    GotoXY(s, 5, col);
    SendText(s, "Z");
    request(s);
  };
}
const std::string kToRow5 = Repeat("\r\n", 4);

const CodeCase kCodeCases[] = {
    // After column 80 today's terminals still stand on it: the erase and
    // the move to where the local cursor wrapped to are sent from a position.
    {"an erase after column 80", AfterColumn(80, ClearEol), kToRow5 + std::string(79, ' ') + "Z",
     kEsc + "[5;80HZ" + kEsc + "[6;1H" + kEsc + "[K",
     Bytes({22, 8, 5, 80}) + "Z" + Bytes({22, 8, 6, 1, 22, 7})},
    {"a move to where column 80 wrapped to",
     AfterColumn(80,
                 [](Session& s) {
                   GotoXY(s, 6, 1);
                   ClearEol(s);
                 }),
     kToRow5 + std::string(79, ' ') + "Z", kEsc + "[5;80HZ" + kEsc + "[6;1H" + kEsc + "[K",
     Bytes({22, 8, 5, 80}) + "Z" + Bytes({22, 8, 6, 1, 22, 7})},
    {"an AVATAR area after column 80",
     AfterColumn(80, [](Session& s) { AvatarClearArea(s, 2, 3, 7, 0); }),
     kToRow5 + std::string(79, ' ') + "Z", kEsc + "[5;80HZ",
     Bytes({22, 8, 5, 80}) + "Z" + Bytes({22, 8, 6, 1, 22, 12, 7, 2, 3})},
    {"an erase after column 79", AfterColumn(79, ClearEol), kToRow5 + std::string(78, ' ') + "Z",
     kEsc + "[5;79HZ" + kEsc + "[K", Bytes({22, 8, 5, 79}) + "Z" + Bytes({22, 7})},
    {"yellow on blue", [](Session& s) { SetColor(s, 14, 1); }, "", kEsc + "[1;33;44m",
     Bytes({22, 1, 0x1E})},
    {"dark colour has the 0; prefix", [](Session& s) { SetColor(s, 7, 0); }, "", kEsc + "[0;37;40m",
     Bytes({22, 1, 7})},
    {"background 9 has no ANSI row", [](Session& s) { SetColor(s, 10, 9); }, "", kEsc + "[1;32;0m",
     Bytes({22, 1, 26})},
    {"foreground out of range", [](Session& s) { SetColor(s, 16, 3); }, "", kEsc + "[1;0;46m",
     Bytes({22, 1, 64})},
    {"AVATAR attribute 124 is a pipe", [](Session& s) { SetColor(s, 12, 7); }, "",
     kEsc + "[1;31;47m", Bytes({22, 1, 124})},
    {"position", [](Session& s) { GotoXY(s, 5, 10); }, Repeat("\r\n", 4) + std::string(9, ' '),
     kEsc + "[5;10H", Bytes({22, 8, 5, 10})},
    {"position along the row", [](Session& s) { GotoXY(s, 1, 10); }, "", kEsc + "[1;10H",
     Bytes({22, 8, 1, 10})},
    {"position where the cursor is", [](Session& s) { GotoXY(s, 1, 1); }, "", "", ""},
    {"clear to end of line", [](Session& s) { ClearEol(s); }, "", kEsc + "[K", Bytes({22, 7})},
    {"clear screen: black, cleared, home", [](Session& s) { ClearScreen(s); }, "",
     kEsc + "[0;30;40m" + kEsc + "[2J" + kEsc + "[H", Bytes({22, 1, 0}) + "\f"},
    {"down one", [](Session& s) { CursorDown(s, 1); }, "", kEsc + "[B", Bytes({22, 4})},
    {"down three", [](Session& s) { CursorDown(s, 3); }, "", kEsc + "[3B",
     Repeat(Bytes({22, 4}), 3)},
    {"up two", [](Session& s) { CursorUp(s, 2); }, "", kEsc + "[2A", Bytes({22, 3, 22, 3})},
    {"right one", [](Session& s) { CursorRight(s, 1); }, "", kEsc + "[C", Bytes({22, 6})},
    {"right twelve", [](Session& s) { CursorRight(s, 12); }, "", kEsc + "[12C",
     Repeat(Bytes({22, 6}), 12)},
    {"left one", [](Session& s) { CursorLeft(s, 1); }, "", kEsc + "[D", Bytes({22, 5})},
    {"left none", [](Session& s) { CursorLeft(s, 0); }, "", kEsc + "[0D", ""},
    {"save cursor", [](Session& s) { SaveCursor(s); }, "", kEsc + "[s", ""},
    {"restore cursor", [](Session& s) { RestoreCursor(s); }, "", kEsc + "[u", Bytes({22, 8, 1, 1})},
    {"blink", [](Session& s) { BlinkOn(s); }, "", kEsc + "[5m", Bytes({22, 2})},
    {"repeat a character", [](Session& s) { RepeatChar(s, "-", 3); }, "---", "---",
     Bytes({25, '-', 3})},
    {"repeat none", [](Session& s) { RepeatChar(s, " ", 0); }, "", "", Bytes({25, ' ', 0})},
    {"repeat takes the first character", [](Session& s) { RepeatChar(s, "ab", 2); }, "aa", "aa",
     Bytes({25, 'a', 2})},
    {"AVATAR count beyond a byte", [](Session& s) { RepeatChar(s, "=", 300); },
     std::string(300, '='), std::string(300, '='), Bytes({25, '=', 255, 25, '=', 45})},
    {"music", [](Session& s) { PlayMusic(s, "T120O3A"); }, "", kEsc + "[MFT120O3A\x0e",
     kEsc + "[MFT120O3A\x0e"},
    {"print at", [](Session& s) { PrintAt(s, 5, 10, "Hi|W!", 14, 1); },
     Repeat("\r\n", 4) + std::string(9, ' ') + "Hi!",
     kEsc + "[1;33;44m" + kEsc + "[5;10HHi" + kEsc + "[1;37;44m!",
     Bytes({22, 1, 0x1E, 22, 8, 5, 10}) + "Hi" + Bytes({22, 1, 0x1F}) + "!"},
    {"send at leaves pipes alone", [](Session& s) { SendAt(s, 5, 10, "Hi|W!", 14, 1); },
     Repeat("\r\n", 4) + std::string(9, ' ') + "Hi|W!", kEsc + "[1;33;44m" + kEsc + "[5;10HHi|W!",
     Bytes({22, 1, 0x1E, 22, 8, 5, 10}) + "Hi|W!"},
};

TEST(Codes, EveryCodeInEveryMode) {
  for (const CodeCase& c : kCodeCases) {
    SCOPED_TRACE(c.name);
    for (auto [mode, want] : {std::pair{kPlain, c.plain}, {kAnsi, c.ansi}, {kAvatar, c.avatar}}) {
      SCOPED_TRACE(static_cast<int>(mode));
      Call call(mode);
      c.request(call.s);
      EXPECT_EQ(call.Sent(), want);
    }
  }
}

// Only ClearScreen, PlayMusic and RepeatChar answer a mode they do not know.
TEST(Codes, AnUnknownModeSendsOnlyTheUntestedForms) {
  Call call(static_cast<Graphics>(3));
  SetColor(call.s, 14, 1);
  GotoXY(call.s, 5, 10);
  ClearEol(call.s);
  CursorDown(call.s, 2);
  SaveCursor(call.s);
  RestoreCursor(call.s);
  BlinkOn(call.s);
  EXPECT_EQ(call.Sent(), "");
  ClearScreen(call.s);
  PlayMusic(call.s, "C");
  RepeatChar(call.s, "*", 2);
  EXPECT_EQ(call.Sent(), "\f" + kEsc + "[MFC\x0e**");
}

TEST(ColorCache, ARepeatedRequestSendsNothing) {
  for (auto mode : {kAnsi, kAvatar}) {
    SCOPED_TRACE(static_cast<int>(mode));
    Call call(mode);
    // The caller's colour is not known at first: even black on black is sent.
    SetColor(call.s, 0, 0);
    EXPECT_EQ(call.port->Writes().size(), 1u);
    SetColor(call.s, 0, 0);
    SetColor(call.s, 14, 1);
    SetColor(call.s, 14, 1);
    EXPECT_EQ(call.port->Writes().size(), 2u);
    SetColor(call.s, 14, 2);
    EXPECT_EQ(call.port->Writes().size(), 3u);
    // Colour sent by other means does not clear the cache.
    SendText(call.s, kEsc + "[0;31;40m");
    call.port->ClearSent();
    SetColor(call.s, 14, 2);
    EXPECT_EQ(call.Sent(), "");
  }
}

TEST(ColorCache, PlainModeRemembersWhatItDidNotSend) {
  Call call(kPlain);
  SetColor(call.s, 14, 1);
  EXPECT_EQ(call.s.colors.Foreground, 14);
  EXPECT_EQ(call.s.colors.Background, 1);
  EXPECT_EQ(call.Sent(), "");
  call.s.info.GraphicsMode = kAnsi;
  SetColor(call.s, 14, 1);
  EXPECT_EQ(call.Sent(), "");
}

TEST(Codes, PlainModeClearScreenTouchesNothing) {
  Call call(kPlain);
  call.s.info.UserName = "Jonathan";
  SetColor(call.s, 14, 1);
  ClearScreen(call.s);
  EXPECT_EQ(call.s.colors.Foreground, 14);
  EXPECT_EQ(RowText(call.fake.video, 24), std::string(80, ' '));
  EXPECT_TRUE(call.port->Writes().empty());
}

TEST(Codes, ClearScreenResetsTheColourAndRedrawsTheStatusLine) {
  for (auto mode : {kAnsi, kAvatar}) {
    SCOPED_TRACE(static_cast<int>(mode));
    Call call(mode);
    call.s.info.UserName = "Jonathan";
    SetColor(call.s, 14, 1);
    call.port->ClearSent();
    ClearScreen(call.s);
    EXPECT_EQ(call.Sent(), mode == kAnsi ? kEsc + "[0;30;40m" + kEsc + "[2J" + kEsc + "[H"
                                         : Bytes({22, 1, 0}) + "\f");
    EXPECT_EQ(RowText(call.fake.video, 24).substr(0, 8), "Jonathan");
  }
}

// The AVATAR restore moves the local screen itself and sends the caller the
// position raw, so the emulator does not see the move.
TEST(Codes, AvatarRestoreMovesBothScreensOnce) {
  Call call(kAvatar);
  GotoXY(call.s, 5, 10);
  SaveCursor(call.s);
  GotoXY(call.s, 20, 1);
  call.port->ClearSent();
  const std::int32_t idle = call.s.info.IdleSince;
  call.fake.clock.Advance(30);
  RestoreCursor(call.s);
  EXPECT_EQ(call.Sent(), Bytes({22, 8, 5, 10}));
  EXPECT_EQ(call.s.emulator.CursorRow, 5);
  EXPECT_EQ(call.s.emulator.CursorCol, 10);
  EXPECT_EQ(call.fake.video.CursorRow(), 5);
  EXPECT_EQ(call.fake.video.CursorCol(), 10);
  EXPECT_EQ(call.s.info.IdleSince, idle);
}

TEST(Codes, LocalAvatarRestoreSendsNothing) {
  Call call(kAvatar, /*connected=*/false);
  call.s.emulator.SavedRow = 7;
  call.s.emulator.SavedCol = 3;
  RestoreCursor(call.s);
  EXPECT_EQ(call.s.emulator.CursorRow, 7);
  EXPECT_EQ(call.fake.video.CursorCol(), 3);
}

// A plain caller's screen is text: a lower row is reached with new lines and
// blanks, and any other move sends nothing; the local screen goes the same
// way.
TEST(Codes, PlainModeReachesLowerRowsAsText) {
  struct Case {
    const char* name;
    std::int16_t row, col;
    std::string sent;
    std::int16_t endRow, endCol;
  } cases[] = {
      {"along the row", 3, 20, "", 3, 5},
      {"up", 1, 1, "", 3, 5},
      {"down to column 1", 4, 1, "\r\n", 4, 1},
      {"down and across", 6, 4, "\r\n\r\n\r\n   ", 6, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Call call(kPlain);
    SendText(call.s, "\r\n\r\nabcd");
    call.port->ClearSent();
    PrintAt(call.s, c.row, c.col, "Hi", 14, 1);
    EXPECT_EQ(call.Sent(), c.sent + "Hi");
    EXPECT_EQ(call.s.emulator.CursorRow, c.endRow);
    EXPECT_EQ(call.s.emulator.CursorCol, c.endCol + 2);
  }
}

// The colour cache and GotoXY trust what the emulator makes of their bytes:
// the attribute it ends with must be the one asked for, and its cursor the
// position asked for.
TEST(RoundTrip, EveryColourLeavesItsAttribute) {
  for (auto mode : {kAnsi, kAvatar}) {
    Call call(mode);
    for (std::int16_t bg = 0; bg < 8; ++bg) {
      for (std::int16_t fg = 0; fg < 16; ++fg) {
        SCOPED_TRACE(::testing::Message()
                     << "mode " << static_cast<int>(mode) << " fg " << fg << " bg " << bg);
        call.s.colors.Known = false;  // so that every pair is sent
        SetColor(call.s, fg, bg);
        EXPECT_EQ(call.s.emulator.CurAttr, bg * 16 + fg);
      }
    }
  }
}

TEST(RoundTrip, GotoLeavesTheCursorThere) {
  const std::pair<std::int16_t, std::int16_t> kPlaces[] = {{5, 10}, {23, 80}, {1, 80}, {12, 1}};
  for (auto mode : {kAnsi, kAvatar}) {
    Call call(mode);
    for (auto [row, col] : kPlaces) {
      SCOPED_TRACE(::testing::Message()
                   << "mode " << static_cast<int>(mode) << " at " << row << "," << col);
      GotoXY(call.s, row, col);
      EXPECT_EQ(call.s.emulator.CursorRow, row);
      EXPECT_EQ(call.s.emulator.CursorCol, col);
      call.port->ClearSent();
      GotoXY(call.s, row, col);
      EXPECT_EQ(call.Sent(), "");
    }
  }
}

// The local screen plays what the caller's terminal would: the tune without
// the foreground mark, and nothing of the code shows on the screen.
TEST(RoundTrip, MusicReachesTheSpeaker) {
  Call call(kAnsi);
  PlayMusic(call.s, "T120O3L8CDE");
  EXPECT_EQ(call.fake.speaker.Log(), "tune T120O3L8CDE\n");
  EXPECT_EQ(RowText(call.fake.video, 1), std::string(80, ' '));
}

TEST(RoundTrip, AvatarClearAreaLeavesTheMaskedAttribute) {
  Call call(kAvatar);
  SendText(call.s, "xxxxx");
  GotoXY(call.s, 1, 2);
  AvatarClearArea(call.s, 3, 4, 15, 9);  // attribute 159, blink masked off locally
  EXPECT_EQ(call.s.emulator.CurAttr, 0x1F);
  EXPECT_EQ(call.s.emulator.CursorRow, 1);
  EXPECT_EQ(call.s.emulator.CursorCol, 2);
  EXPECT_EQ(call.fake.video.At(1, 1), MakeCell('x', 0x07));
  EXPECT_EQ(call.fake.video.At(1, 2), MakeCell(' ', 0x1F));
  EXPECT_EQ(call.fake.video.At(3, 4), MakeCell(' ', 0x1F));
  EXPECT_EQ(call.fake.video.At(1, 5), MakeCell('x', 0x07));
}

}  // namespace
}  // namespace doorkit
