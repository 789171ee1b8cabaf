// The chat over fakes: each side's keys land in its own pane, the frame,
// word wrap, the ring of ten lines, backspace, ^C, ^G and ESC.
#include "kit/call/chat.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

#include "kit/screen/emulator.h"
#include "kit/terminal/clock.h"
#include "support/call.h"

namespace doorkit {
namespace {

using testing::Call;

using Script = std::vector<std::string>;

// Keys for one side: "c:" marks a byte from the caller.
Script Caller(std::string_view text) {
  Script out;
  for (char c : text) out.push_back("c:" + std::string(1, c));
  return out;
}
Script Sysop(std::string_view text) {
  Script out;
  for (char c : text) out.push_back(std::string(1, c));
  return out;
}
Script operator+(Script a, const Script& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// A call in ANSI mode (unless told) with one scripted key per time slice;
// the sysop's ESC follows the script.
struct ChatCall : Call {
  explicit ChatCall(Graphics mode = Graphics::Ansi) : port(Connect(mode)) {
    InitLocalScreen(s);
    SetDoorWindow(s);
    s.info.UserName = "Joe Caller";
    s.info.BbsName = "Night Owl";
    s.info.SysopName = "Jane Sysop";
    s.info.TimeLeft = 30;
    s.info.IdleSince = s.info.MinuteMark = WholeSecondsOfDay(s);
    fake.timeSlice.onRelease = [this] {
      if (fake.timeSlice.releases > 100000) throw std::runtime_error("the chat never ended");
      fake.clock.Advance(0.01);
      if (onKey) onKey(next);
      if (next == script.size() && atEnd) atEnd();
      const std::string key = next < script.size() ? script[next] : "\x1b";
      ++next;
      if (key.starts_with("c:")) port.Receive(key.substr(2));
      else fake.keyboard.Press(key);
    };
  }
  // atEnd runs once the script's keys are through, before the ESC that
  // ends the chat clears the screen.
  void Run(Script keys, std::function<void()> check = {}) {
    script = std::move(keys);
    atEnd = std::move(check);
    ChatMode(s);
  }
  std::string Text(int row, int col, int length) const {
    return Row(row).substr(static_cast<std::size_t>(col - 1), static_cast<std::size_t>(length));
  }
  bool Blank(int row) const { return Row(row) == std::string(80, ' '); }

  FakeSerialPort& port;
  Script script;
  std::size_t next = 0;
  std::function<void(std::size_t)> onKey;  // before key number n is given
  std::function<void()> atEnd;
};

TEST(Chat, TheFrameCarriesTheNamesAndTheKeyHints) {
  ChatCall call;
  call.onKey = [&](std::size_t n) {
    if (n != 0) return;
    const std::string hint = "\xb5 ^G-Beep ^C-Clear Window \xc6";
    EXPECT_EQ(call.Text(1, 1, 4), "\xcd\xcd\xcd\xcd");
    EXPECT_EQ(call.Text(1, 5, 14), "\xb5 Joe Caller \xc6");
    EXPECT_EQ(call.Text(1, 49, 27), hint);
    EXPECT_EQ(call.Text(1, 76, 5), "\xcd\xcd\xcd\xcd\xcd");
    EXPECT_EQ(call.Text(23, 5, 14), "\xb5 Jane Sysop \xc6");
    EXPECT_EQ(call.Text(23, 49, 27), hint);
    EXPECT_EQ(call.Text(23, 80, 1), "\xcd") << "the 80th column of row 23, not scrolled away";
    EXPECT_EQ(CellAttr(call.fake.video.At(1, 1)), 0x09);
    EXPECT_EQ(CellAttr(call.fake.video.At(1, 5)), 0x07);
    EXPECT_EQ(call.s.emulator.WinBottom, 23);
    EXPECT_TRUE(call.fake.video.CursorVisible());
  };
  call.Run({});
  EXPECT_FALSE(call.fake.video.CursorVisible());
}

// The BBS title is centred at 40 - length / 2, halves to the even column:
// 11 characters give 34.5 and 13 give 33.5, both 34; 7 give 36.5, so 36.
TEST(Chat, TheBbsTitleIsCentredOnTheMiddleRule) {
  struct Case {
    std::string name;
    int column;
  } cases[] = {{"Owl BBS", 34}, {"Night Owl", 34}, {"Owl", 36}};
  for (const auto& [name, column] : cases) {
    SCOPED_TRACE(name);
    ChatCall call;
    call.s.info.BbsName = name;
    call.onKey = [&](std::size_t n) {
      if (n == 0) {
        EXPECT_EQ(call.Text(12, column, 1), "\xb5") << call.Row(12);
      }
    };
    call.Run({});
  }
}

// A caller's screen of fewer than 24 rows keeps the frame and both panes in
// its rows, its last row free; the sysop's pane goes round above the rule.
TEST(Chat, TheFrameFitsTheRowsTheCallerHas) {
  struct Case {
    int rows;
    int middle, bottom;
  } cases[] = {{0, 12, 23}, {25, 12, 23}, {24, 12, 23}, {22, 11, 21}, {12, 6, 11}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rows);
    ChatCall call;
    call.port.terminal.rows = c.rows;
    Script lines;
    for (int n = 1; n <= 12; ++n) lines = lines + Sysop("S" + std::to_string(n) + "\r");
    int lowest = 0;
    call.onKey = [&](std::size_t) { lowest = std::max<int>(lowest, call.s.emulator.CursorRow); };
    call.Run(lines, [&] {
      for (int row : {1, c.middle, c.bottom})
        EXPECT_EQ(call.Text(row, 1, 4), "\xcd\xcd\xcd\xcd") << row;
      EXPECT_EQ(call.Text(c.bottom, 5, 14), "\xb5 Jane Sysop \xc6");
      EXPECT_EQ(call.Text(c.bottom, 80, 1), "\xcd");
      for (int row = c.bottom + 1; row <= 23; ++row) EXPECT_TRUE(call.Blank(row)) << row;
      EXPECT_EQ(lowest, c.bottom - 1) << "the sysop's pane ends above the rule";
    });
  }
}

TEST(Chat, EachSideTypesIntoItsOwnPane) {
  ChatCall call;
  call.Run({"c:h", "y", "c:i", "o", "c:\r", "c:2", "!"}, [&] {
    EXPECT_EQ(call.Text(2, 1, 3), "hi ");
    EXPECT_EQ(call.Text(3, 1, 2), "2 ");
    EXPECT_EQ(call.Text(13, 1, 4), "yo! ");
    EXPECT_EQ(CellAttr(call.fake.video.At(13, 1)), 0x07);
  });
}

TEST(Chat, AWordThatCrossesColumn80MovesToTheNextRow) {
  ChatCall call;
  call.Run(Sysop(std::string(75, 'a') + " bcdefgh"), [&] {
    EXPECT_EQ(call.Row(13), std::string(75, 'a') + std::string(5, ' '));
    EXPECT_EQ(call.Text(14, 1, 8), "bcdefgh ");
    EXPECT_EQ(call.s.emulator.CursorRow, 14);
    EXPECT_EQ(call.s.emulator.CursorCol, 8);
  });
}

// What a side typed is text: a carried word with "|R" in it is not taken
// for a colour code.
TEST(Chat, ACarriedWordKeepsItsCharacters) {
  ChatCall call;
  call.Run(Caller(std::string(75, 'a') + " |Rxyz"), [&] {
    EXPECT_EQ(call.Text(3, 1, 6), "|Rxyz ");
    EXPECT_EQ(CellAttr(call.fake.video.At(3, 3)), 0x07);
  });
}

TEST(Chat, ARunWithoutABlankGoesOnAtColumnOne) {
  ChatCall call;
  call.Run(Caller(std::string(80, 'x') + "yz"), [&] {
    EXPECT_EQ(call.Row(2), std::string(80, 'x'));
    EXPECT_EQ(call.Text(3, 1, 3), "yz ");
  });
}

// Ten rows, then back to the pane's top: the row it comes back to is
// cleared and so is the one below it; rows further down stay.
TEST(Chat, APaneIsARingOfTenLines) {
  ChatCall call;
  Script keys;
  for (int row = 2; row <= 10; ++row) keys = keys + Caller("L" + std::to_string(row) + "\r");
  call.onKey = [&](std::size_t n) {
    if (n == keys.size()) {  // on row 11, after the CR on row 10
      EXPECT_EQ(call.Text(2, 1, 3), "L2 ") << "row 2 stays until the ring comes round";
      EXPECT_EQ(call.s.emulator.CursorRow, 11);
    }
  };
  call.Run(keys + Caller("L11\r"), [&] {
    EXPECT_TRUE(call.Blank(2));
    EXPECT_TRUE(call.Blank(3));
    EXPECT_EQ(call.Text(4, 1, 3), "L4 ");
    EXPECT_EQ(call.Text(11, 1, 4), "L11 ");
    EXPECT_EQ(call.s.emulator.CursorRow, 2);
  });
}

TEST(Chat, AWrapOnThePanesLastRowGoesRoundToItsTop) {
  ChatCall call;
  Script keys;
  for (int i = 0; i < 9; ++i) keys = keys + Sysop("\r");
  call.Run(keys + Sysop(std::string(78, 'q') + " word"), [&] {
    EXPECT_EQ(call.Text(13, 1, 5), "word ");
    EXPECT_EQ(call.Row(22), std::string(78, 'q') + "  ");
    EXPECT_TRUE(call.Blank(14));
  });
}

TEST(Chat, BackspaceStepsBackAcrossRowsAndRoundThePane) {
  ChatCall call;
  call.onKey = [&](std::size_t n) {
    if (n == 0) call.fake.video.Put(22, 80, 'x', 0x07);
    if (n == 1) {
      EXPECT_EQ(call.Text(22, 80, 1), " ") << "the sysop's first position steps back to 22,80";
      EXPECT_EQ(call.s.emulator.CursorRow, 22);
      EXPECT_EQ(call.s.emulator.CursorCol, 80);
    }
  };
  call.Run(Sysop("\b") + Sysop("z") + Caller("ab\rc\b\b"), [&] {
    EXPECT_EQ(call.Text(13, 1, 1), "z") << "a word typed at 22,80 is carried to the pane's top";
    EXPECT_EQ(call.Text(22, 80, 1), " ");
    EXPECT_EQ(call.Text(2, 1, 3), "ab ");
    EXPECT_TRUE(call.Blank(3));
    EXPECT_EQ(call.s.emulator.CursorRow, 2);
    EXPECT_EQ(call.s.emulator.CursorCol, 80);
  });
}

TEST(Chat, CtrlCClearsOnlyThePaneOfItsSide) {
  struct Case {
    const char* name;
    Script clear;
    bool callerPaneCleared, sysopPaneCleared;
  } cases[] = {{"caller", Caller("\x03"), true, false}, {"sysop", Sysop("\x03"), false, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ChatCall call;
    call.Run(Caller("one\rtwo") + Sysop("uno\rdos") + c.clear, [&] {
      EXPECT_EQ(call.Blank(2) && call.Blank(3), c.callerPaneCleared);
      EXPECT_EQ(call.Blank(13) && call.Blank(14), c.sysopPaneCleared);
      EXPECT_FALSE(call.Blank(c.callerPaneCleared ? 13 : 2));
    });
  }
}

TEST(Chat, TheCallersEscapeDoesNotEndIt) {
  ChatCall call;
  call.Run(Caller("\x1bk"), [&] { EXPECT_EQ(call.Text(2, 1, 1), "k"); });
}

TEST(Chat, CtrlGRingsBothEndsAndOtherKeysAreDropped) {
  ChatCall call;
  call.Run(Caller("\x07\t") + Sysop("\x07") + Script{std::string("\0H", 2)}, [&] {
    EXPECT_EQ(call.fake.speaker.Log(), "tone 3150 71\ntone 3150 71\n");
    EXPECT_NE(call.port.Sent().find("\x07\x07"), std::string::npos);
    EXPECT_TRUE(call.Blank(2));
    EXPECT_TRUE(call.Blank(13));
  });
}

// A plain caller's chat is a conversation: each side's text on lines of
// its own, begun with whose it is; backspace steps back within a side's own
// line, an Enter ends it, ^C has nothing to clear, and no code is sent.
TEST(Chat, PlainModeIsAConversation) {
  ChatCall call(Graphics::Plain);
  call.onKey = [&](std::size_t n) {
    if (n == 0) call.port.ClearSent();
  };
  call.Run(Caller("ab\bc") + Sysop("hi") + Caller("d\r") + Sysop("\r") + Caller("\x7f\x03") +
           Sysop("ok\b\b\b"));
  EXPECT_EQ(call.port.Sent(), "Joe: ab\b \bc\r\nSysop: hi\r\nJoe: d\r\nSysop: ok\b \b\b \b\r\n");
}

// No line reaches column 80, where terminals wrap by themselves: the word
// being typed goes on with the side's name on the next line.
TEST(Chat, APlainLineBreaksBeforeColumn80AndCarriesTheWord) {
  ChatCall call(Graphics::Plain);
  std::string words;
  for (int i = 0; i < 16; ++i) words += "word ";
  call.Run(Caller("x") + Sysop(words) + Caller(std::string(80, 'y')), [&] {
    EXPECT_EQ(call.Row(1), "Joe: x" + std::string(74, ' '));
    std::string full = "Sysop:";
    for (int i = 0; i < 14; ++i) full += " word";
    EXPECT_EQ(call.Row(2), full + std::string(80 - full.size(), ' '));
    EXPECT_EQ(call.Row(3).substr(0, 17), "Sysop: word word ");
    EXPECT_EQ(call.Row(4), "Joe: " + std::string(74, 'y') + " ");
    EXPECT_EQ(call.Row(5).substr(0, 12), "Joe: yyyyyy ");
    EXPECT_EQ(call.port.Sent().find('\x1b'), std::string::npos);
  });
}

// What a caller's terminal sends besides text: DEL erases, escape sequences
// are taken whole and do nothing, and a control byte the chat does not act
// on is neither typed nor sent (a form feed would clear both screens).
TEST(Chat, TheCallersSequencesAndControlBytesDrawNothing) {
  ChatCall call;
  call.Run(Caller("a\x0c\x16\x01"
                  "b\x1b[D\x1bOHc\x1b[18~x\x7f"
                  "d"),
           [&] {
             EXPECT_EQ(call.Text(2, 1, 5), "abcd ");
             EXPECT_EQ(call.Text(1, 5, 14), "\xb5 Joe Caller \xc6") << "the frame is still there";
             EXPECT_EQ(call.port.Sent().find_first_of(std::string("\x0c\x01", 2)),
                       std::string::npos);
           });
}

}  // namespace
}  // namespace doorkit
