#include "kit/call/get_key.h"

#include <cmath>

#include "kit/call/chat.h"
#include "kit/screen/emulator.h"
#include "kit/terminal/status_line.h"
#include "kit/startup/drop_file.h"
#include "kit/terminal/clock.h"
#include "kit/terminal/codes.h"
#include "kit/terminal/output.h"
#include "kit/terminal/utf8_caller.h"
#include "kit/call/repaint.h"

namespace doorkit {

namespace {

constexpr std::int32_t kSecondsPerDay = 86400;
constexpr std::int32_t kMinute = 60;
constexpr std::int32_t kIdleLimit = 180;

enum ScanCode : std::uint8_t {
  kF7 = 65,
  kF8 = 66,
  kF9 = 67,
  kF10 = 68,
  kCtrlPgUp = 132,
  kCtrlPgDn = 118,
  kCtrlRight = 116,
  kCtrlLeft = 115,
};

std::int32_t Now(Session& s) {
  std::int16_t h, m, sec, hs;
  DosTime(s, h, m, sec, hs);
  double reading = h * 3600 + m * 60 + sec + hs / 100.0;
  return static_cast<std::int32_t>(std::nearbyint(reading));
}

std::int32_t SinceMidnightWrap(double difference) {
  if (difference < 0) difference += kSecondsPerDay;
  return static_cast<std::int32_t>(difference);
}

// F7, carrier lost, inactivity: the drop file is written back first.
[[noreturn]] void EndCall(Session& s) {
  WriteDropFile(s);
  ClearLocalScreen(s);
  EndProgram(s.EndCode);
}

// Time used up: the screen is cleared before the write-back, so a failed
// write-back's note is what stays in view.
[[noreturn]] void EndCallTimeUsedUp(Session& s) {
  ClearLocalScreen(s);
  WriteDropFile(s);
  ClearLocalScreen(s);
  EndProgram(s.EndCode);
}

[[noreturn]] void HangUp(Session& s) {
  ClearLocalScreen(s);
  if (HasConnection(s)) s.port->SetDtr(false);
  WriteDropFile(s);
  ClearLocalScreen(s);
  EndProgram(s.EndCode);
}

void MinuteTick(Session& s, std::int32_t now) {
  double idle = SecondsOfDay(s) - static_cast<double>(s.info.IdleSince);
  if (idle < 0) idle += kSecondsPerDay;
  if (idle >= kIdleLimit) EndCall(s);
  s.info.TimeLeft = static_cast<std::int16_t>(s.info.TimeLeft - 1);
  if (s.info.TimeLeft <= 0) EndCallTimeUsedUp(s);
  DrawStatusLine(s);
  s.info.MinuteMark = now;
}

void AdjustTime(Session& s, int change) {
  const std::int16_t limit = change > 0 ? 999 : 1;
  if (s.info.TimeLeft != limit) {
    s.info.TimeLeft = static_cast<std::int16_t>(s.info.TimeLeft + change);
    s.info.MinuteMark = WholeSecondsOfDay(s);
  }
  DrawStatusLine(s);
}

void AdjustLevel(Session& s, int change) {
  std::int32_t& level = s.info.SecurityLevel;
  if (change > 0)
    level = level == 999 ? 1 : level + 1;
  else
    level = level == 1 ? 999 : level - 1;
  DrawStatusLine(s);
}

// What the caller's screen goes back to after the sysop's shell or a chat:
// the window's cells, the cursor and the colour. The colour is the door's
// own: the repaint ends in the colour of the last cell it sent (black on
// black for a cleared screen's blanks), and whatever the door sends next
// without a colour of its own would come out in it.
struct HeldScreen {
  ScreenBuffer cells;
  std::int16_t row, col;
  ColorCache colors;
  bool cursorShown;  // the sysop's cursor, shown at an input field
};

HeldScreen HoldScreen(Session& s) {
  HeldScreen held{{}, s.screen.CursorRow, s.screen.CursorCol, s.colors, s.video.CursorVisible()};
  SaveScreen(s, held.cells, 1, 1, 23, 80);
  return held;
}

void GiveScreenBack(Session& s, const HeldScreen& held) {
  RepaintScreen(s, held.cells, 1, 1, 23, 80, RowTrim::TrailingBlanks);
  // The repaint's last window leaves the local cursor at the top left while
  // the caller's stands after the last row sent, so the position is sent
  // even when it is the top left.
  if (s.info.GraphicsMode != Graphics::Plain) s.screen.CursorRow = 0;
  GotoXY(s, held.row, held.col);
  ShowLocalCursor(s, held.cursorShown);
  // A colour the cache did not know (none asked yet, or after a blinking
  // repaint) is not one to go back to.
  if (held.colors.Known) SetColor(s, held.colors.Foreground, held.colors.Background);
}

// The reason goes on the status line's second row, the sysop's own, which
// is never sent to the caller and never saved with the caller's screen; it
// stays until the next redraw there, and again on standard error at the end.
void ShellFailed(Session& s, const std::string& reason) {
  std::string line = reason.substr(0, kScreenCols);
  line.resize(kScreenCols, ' ');
  s.pc.screen.PrintDirect(kScreenRows, 1, line);
  s.ExitNotes.push_back(reason);
}

// While the shell runs the door counts no time and reads no keys; the
// caller's bytes wait in the connection.
void DosShell(Session& s) {
  const HeldScreen held = HoldScreen(s);
  ClearScreen(s);
  GotoXY(s, 1, 1);
  SetColor(s, 7, 0);
  SendText(s, "Sysop dropped to dos.. Please wait..");
  ClearLocalScreen(s);
  std::string error;
  const bool ran = s.pc.shell.Run(error);
  ClearScreen(s);
  GiveScreenBack(s, held);
  if (!ran) ShellFailed(s, error.empty() ? "The shell could not be started." : error);
}

void Chat(Session& s) {
  const HeldScreen held = HoldScreen(s);
  ChatMode(s);
  GiveScreenBack(s, held);
}

// Acts on a sysop key and reports whether the key was one.
bool SysopKey(Session& s, const std::string& key) {
  if (key.size() != 2 || key[0] != '\0') return false;
  switch (static_cast<std::uint8_t>(key[1])) {
    case kF7: EndCall(s);
    case kF8: DosShell(s); return true;
    case kF10: Chat(s); return true;
    case kF9: HangUp(s);
    case kCtrlPgUp: AdjustTime(s, +1); return true;
    case kCtrlPgDn: AdjustTime(s, -1); return true;
    case kCtrlRight: AdjustLevel(s, +1); return true;
    case kCtrlLeft: AdjustLevel(s, -1); return true;
    default: return false;
  }
}

}  // namespace

std::string GetKey(Session& s, std::int16_t& fromLocal) {
  const std::int32_t now = Now(s);
  const std::int32_t elapsed = SinceMidnightWrap(now - s.info.MinuteMark);
  s.pc.timeSlice.Release();
  if (elapsed > kMinute) MinuteTick(s, now);

  std::string key = s.pc.keyboard.ReadKey();
  if (SysopKey(s, key)) key.clear();
  if (!key.empty()) fromLocal = 1;

  if (HasConnection(s)) {
    if (s.port->CarrierLost()) EndCall(s);
    s.port->CarrierWatch(true);
    if (key.empty() && s.port->BytesWaiting()) {
      key = ReadCallerByte(s);
      fromLocal = 0;
    }
  }
  if (!key.empty()) s.info.IdleSince = WholeSecondsOfDay(s);
  return key;
}

}  // namespace doorkit
