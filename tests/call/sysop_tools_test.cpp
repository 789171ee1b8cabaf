// The sysop's shell (F8) and chat (F10) through GetKey: the caller's screen
// is saved, the tool runs, and both the local screen and the caller's
// terminal get the screen, the cursor and the colour back.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

#include "kit/call/get_key.h"
#include "kit/screen/emulator.h"
#include "kit/screen/screen_buffer.h"
#include "kit/terminal/clock.h"
#include "kit/terminal/codes.h"
#include "kit/terminal/output.h"
#include "support/call.h"

namespace doorkit {
namespace {

using testing::Call;

constexpr int kF8 = 66, kF10 = 68;

ScreenBuffer Window(const PcScreen& screen) {
  ScreenBuffer cells;
  for (int row = 1; row <= 23; ++row)
    for (int col = 1; col <= 80; ++col) cells.push_back(screen.At(row, col));
  return cells;
}

// What the caller's terminal shows: every byte sent, fed to a terminal of
// its own.
struct CallerView {
  explicit CallerView(std::string_view sent, Graphics mode) {
    InitLocalScreen(s);
    SetWindow(s, 1, 1, 80, 24);
    s.info.GraphicsMode = mode;
    LocalEmulateText(s, sent);
  }
  FakePlatform fake;
  Session s{fake.pc};
};

// A call with a screen the door has drawn, the cursor at 5,7 in light cyan;
// then one scripted key per time slice ("c:" from the caller).
struct ToolCall : Call {
  explicit ToolCall(Graphics mode = Graphics::Ansi) : port(Connect(mode)) {
    InitLocalScreen(s);
    SetDoorWindow(s);
    s.info.UserName = "Joe Caller";
    s.info.TimeLeft = 30;
    s.info.IdleSince = s.info.MinuteMark = WholeSecondsOfDay(s);
    s.colors = {7, 0};
    ClearScreen(s);
    PrintAt(s, 3, 5, "Hello caller", 14, 1);
    PrintAt(s, 10, 1, "Line ten", 7, 0);
    BlinkOn(s);
    PrintText(s, " blinks");
    PrintAt(s, 23, 70, "bottom row", 12, 0);
    SetColor(s, 11, 0);
    GotoXY(s, 5, 7);
    before = Window(fake.video);
    fake.timeSlice.onRelease = [this] {
      if (fake.timeSlice.releases > 100000) throw std::runtime_error("the tool never ended");
      fake.clock.Advance(0.01);
      if (next >= script.size()) return;
      const std::string& key = script[next++];
      if (key.starts_with("c:")) port.Receive(key.substr(2));
      else fake.keyboard.Press(key);
    };
  }
  // The sysop key is the script's first key, so each key is read in the
  // time slice that gives it.
  std::string Press(int scanCode) {
    script.insert(script.begin(), std::string{'\0', static_cast<char>(scanCode)});
    std::int16_t from = 9;
    return GetKey(s, from);
  }
  // The screen, cursor and colour of before, on both sides.
  void ExpectGivenBack() {
    EXPECT_EQ(Window(fake.video), before);
    EXPECT_EQ(s.emulator.CursorRow, 5);
    EXPECT_EQ(s.emulator.CursorCol, 7);
    EXPECT_EQ(s.emulator.CurAttr, 0x0B);
    EXPECT_EQ(s.emulator.WinBottom, 23);
    CallerView caller(port.Sent(), s.info.GraphicsMode);
    EXPECT_EQ(Window(caller.fake.video), before);
    EXPECT_EQ(caller.s.emulator.CursorRow, 5);
    EXPECT_EQ(caller.s.emulator.CursorCol, 7);
    EXPECT_EQ(caller.s.emulator.CurAttr, 0x0B) << "the door's colour, not the last cell's";
  }

  FakeSerialPort& port;
  ScreenBuffer before;
  std::vector<std::string> script;
  std::size_t next = 0;
};

TEST(SysopChat, F10ChatsAndGivesBothScreensBack) {
  for (Graphics mode : {Graphics::Ansi, Graphics::Avatar}) {
    SCOPED_TRACE(static_cast<int>(mode));
    ToolCall call(mode);
    call.script = {"c:h", "y", "c:i", "o", std::string(1, '\x1b')};
    bool chatted = false;
    call.fake.timeSlice.onRelease = [&, hook = call.fake.timeSlice.onRelease] {
      if (call.next == 5)
        chatted = call.Row(2).starts_with("hi ") && call.Row(13).starts_with("yo ");
      hook();
    };
    EXPECT_EQ(call.Press(kF10), "");
    EXPECT_TRUE(chatted);
    call.ExpectGivenBack();
  }
}

// At an input field the sysop's cursor is shown; after a chat it is shown
// at the field again, and the caller's cursor is back there too, also at the
// top left, where the repaint's last window has put the local cursor already.
TEST(SysopChat, BothCursorsComeBackToTheField) {
  struct {
    std::int16_t row, col;
  } const fields[] = {{5, 7}, {1, 1}};
  for (const auto& field : fields) {
    SCOPED_TRACE(field.row);
    ToolCall call;
    GotoXY(call.s, field.row, field.col);
    ShowLocalCursor(call.s, true);
    call.script = {std::string(1, '\x1b')};
    EXPECT_EQ(call.Press(kF10), "");
    EXPECT_TRUE(call.fake.video.CursorVisible());
    EXPECT_EQ(call.fake.video.CursorRow(), field.row);
    EXPECT_EQ(call.fake.video.CursorCol(), field.col);
    CallerView caller(call.port.Sent(), Graphics::Ansi);
    EXPECT_EQ(caller.s.emulator.CursorRow, field.row);
    EXPECT_EQ(caller.s.emulator.CursorCol, field.col);
  }
}

// The shell runs with the local screen cleared and the caller told; the
// caller's bytes wait, and the half hour in the shell costs one minute.
TEST(SysopShell, F8RunsTheShellAndGivesBothScreensBack) {
  for (Graphics mode : {Graphics::Ansi, Graphics::Avatar}) {
    SCOPED_TRACE(static_cast<int>(mode));
    ToolCall call(mode);
    call.fake.shell.onRun = [&] {
      EXPECT_TRUE(call.port.Sent().ends_with("Sysop dropped to dos.. Please wait.."));
      EXPECT_EQ(call.Row(1), std::string(80, ' '));
      EXPECT_EQ(call.Row(25), std::string(80, ' '));
      call.port.Receive("k");
      call.fake.clock.Advance(1800);
    };
    EXPECT_EQ(call.Press(kF8), "k") << "the caller's byte that waited";
    EXPECT_EQ(call.fake.shell.runs, 1);
    call.ExpectGivenBack();
    std::int16_t from = 9;
    EXPECT_EQ(GetKey(call.s, from), "");
    EXPECT_EQ(GetKey(call.s, from), "");
    EXPECT_EQ(call.s.info.TimeLeft, 29);
  }
}

// A shell that cannot start: the reason on the status line's second row
// and for standard error, and the caller's screen back as after a shell.
TEST(SysopShell, AShellThatCannotStartIsReportedToTheSysopOnly) {
  ToolCall call;
  std::vector<std::string> log;
  call.s.log.sink = std::make_unique<RecordingLog>(log);
  call.fake.shell.fails = true;
  EXPECT_EQ(call.Press(kF8), "");
  EXPECT_EQ(log, (std::vector<std::string>{
                     "node 0 Joe Caller: shell at the door's terminal",
                     "node 0 Joe Caller: shell failed: shell could not be started"}));
  call.ExpectGivenBack();
  EXPECT_EQ(call.Row(25), "shell could not be started" + std::string(54, ' '));
  ASSERT_EQ(call.s.exitNotes.size(), 1u);
  EXPECT_EQ(call.s.exitNotes[0], "shell could not be started");
  EXPECT_EQ(call.port.Sent().find("could not"), std::string::npos);
}

TEST(SysopShell, PlainModeTellsTheCallerAndRepaintsNothing) {
  ToolCall call(Graphics::Plain);
  call.port.ClearSent();
  EXPECT_EQ(call.Press(kF8), "");
  EXPECT_EQ(call.port.Sent(), "Sysop dropped to dos.. Please wait..");
}

// A text terminal keeps the conversation's lines, so the line the caller
// was typing on comes back below them, up to the cursor: what the caller
// types next goes on where it shows, on both screens.
TEST(SysopChat, APlainCallerGetsTheLineBeingTypedBack) {
  ToolCall call(Graphics::Plain);
  NewLines(call.s, 1);
  PrintText(call.s, "Line #1 ->half");
  call.port.ClearSent();
  call.script = {"c:h", "c:i", "\x1b"};
  EXPECT_EQ(call.Press(kF10), "");
  EXPECT_EQ(call.port.Sent(), "\r\nJoe: hi\r\nLine #1 ->half");
  EXPECT_EQ(call.s.emulator.CursorCol, 15);
  EXPECT_EQ(call.Row(call.s.emulator.CursorRow).substr(0, 15), "Line #1 ->half ");
}

// The sysop keys work inside a chat: a shell from it gives the chat's
// screen back, and typing goes on in the chat's grey.
TEST(SysopChat, AShellFromInsideTheChatReturnsToIt) {
  ToolCall call;
  std::vector<std::string> log;
  call.s.log.sink = std::make_unique<RecordingLog>(log);
  call.script = {"a", std::string("\0B", 2), "b"};
  bool checked = false;
  call.fake.timeSlice.onRelease = [&, hook = call.fake.timeSlice.onRelease] {
    if (call.next == 4 && !checked) {
      checked = true;
      EXPECT_EQ(call.Row(13).substr(0, 3), "ab ");
      EXPECT_EQ(CellAttr(call.fake.video.At(13, 2)), 0x07);
      EXPECT_EQ(call.Row(1).substr(4, 14), "\xb5 Joe Caller \xc6");
      call.fake.keyboard.Press("\x1b");
    }
    hook();
  };
  EXPECT_EQ(call.Press(kF10), "");
  EXPECT_TRUE(checked);
  EXPECT_EQ(call.fake.shell.runs, 1);
  call.ExpectGivenBack();
  // The call log has both, the shell inside the chat.
  EXPECT_EQ(log, (std::vector<std::string>{"node 0 Joe Caller: chat at the door's terminal",
                                           "node 0 Joe Caller: shell at the door's terminal",
                                           "node 0 Joe Caller: shell ended",
                                           "node 0 Joe Caller: chat ended"}));
}

}  // namespace
}  // namespace doorkit
