#include "kit/call/get_key.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "kit/call/chat.h"
#include "kit/call/repaint.h"
#include "kit/codecs/scan_codes.h"
#include "kit/platform/signals.h"
#include "kit/screen/emulator.h"
#include "kit/startup/drop_file.h"
#include "kit/terminal/call_log.h"
#include "kit/terminal/clock.h"
#include "kit/terminal/codes.h"
#include "kit/terminal/output.h"
#include "kit/terminal/status_line.h"
#include "kit/terminal/utf8_caller.h"

namespace doorkit {

namespace {

constexpr std::int32_t kSecondsPerDay = 86400;
constexpr std::int32_t kMinute = 60;
constexpr std::int32_t kIdleLimit = 180;
// Local keys read while the output pump waits for the line, kept for GetKey;
// past these the keyboard keeps them.
constexpr std::size_t kKeysHeld = 16;

// The one clock reading of each call.
double Reading(Session& s) {
  std::int16_t h, m, sec, hs;
  DosTime(s, h, m, sec, hs);
  return h * 3600 + m * 60 + sec + hs / 100.0;
}

std::int32_t Whole(double reading) { return static_cast<std::int32_t>(std::nearbyint(reading)); }

// Milliseconds until the next minute tick is due: the tick comes at the first
// call whose reading rounds to more than 60 seconds past MinuteMark, that is
// from MinuteMark + 60.5 on (a hundredth later when the half rounds to even).
// The idle limit and the time limit are looked at only then, and a call
// across midnight counts on, so this is all a waiting door must wake for.
int MillisToTick(const Session& s, double reading) {
  // MinuteMark is a rounded reading, up to half a second after the clock; it
  // is a call past midnight (or a clock put back) only as the tick counts it.
  double elapsed = reading - s.info.MinuteMark;
  if (Whole(reading) - s.info.MinuteMark < 0) elapsed += kSecondsPerDay;
  const double left = kMinute + 0.51 - elapsed;
  return left <= 0 ? 0 : static_cast<int>(std::ceil(left * 1000 - 1e-6));
}

std::int32_t SinceMidnightWrap(double difference) {
  if (difference < 0) difference += kSecondsPerDay;
  return static_cast<std::int32_t>(difference);
}

// The sysop's key as the call log names it, with the console it came from.
// SIGTERM (and SIGHUP with no caller's line) comes as F7 as well.
std::string SysopKeyReason(Session& s, std::string_view key) {
  if (TerminateRequested()) return "signal " + TerminateSignalName();
  if (HangUpRequested() && !HasConnection(s)) return "signal SIGHUP";
  return std::string("sysop's ") + std::string(key) +
         (s.pc.keyboard.LastFromConsole() ? " from ws41-console" : " at the door's terminal");
}

// A connection that ends: the caller's hang-up, or a stop signal.
std::string CarrierReason() {
  if (TerminateRequested()) return "signal " + TerminateSignalName();
  if (HangUpRequested()) return "caller hung up (SIGHUP)";
  return "caller hung up";
}

// F7, carrier lost, inactivity: the drop file is written back first. No end
// waits for the line: what a stuck line has not taken is dropped.
[[noreturn]] void EndCall(Session& s, std::string reason) {
  SetEndReason(s, std::move(reason));
  s.lineWaitOff = true;
  WriteDropFile(s);
  ClearLocalScreen(s);
  EndProgram(s.endCode);
}

// Time used up: the screen is cleared before the write-back, so a failed
// write-back's note is what stays in view.
[[noreturn]] void EndCallTimeUsedUp(Session& s) {
  SetEndReason(s, "time limit");
  s.lineWaitOff = true;
  ClearLocalScreen(s);
  WriteDropFile(s);
  ClearLocalScreen(s);
  EndProgram(s.endCode);
}

[[noreturn]] void HangUp(Session& s) {
  SetEndReason(s, SysopKeyReason(s, "F9 (hang up)"));
  s.lineWaitOff = true;
  ClearLocalScreen(s);
  if (HasConnection(s)) s.port->SetDtr(false);
  WriteDropFile(s);
  ClearLocalScreen(s);
  EndProgram(s.endCode);
}

void MinuteTick(Session& s, std::int32_t now) {
  double idle = SecondsOfDay(s) - static_cast<double>(s.info.IdleSince);
  if (idle < 0) idle += kSecondsPerDay;
  if (idle >= kIdleLimit) EndCall(s, "idle limit");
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
  if (change > 0) level = level == 999 ? 1 : level + 1;
  else level = level == 1 ? 999 : level - 1;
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
  HeldScreen held{
      {}, s.emulator.CursorRow, s.emulator.CursorCol, s.colors, s.video.CursorVisible()};
  SaveScreen(s, held.cells, kWindowTop, kWindowLeft, kWindowBottom, kWindowRight);
  return held;
}

void GiveScreenBack(Session& s, const HeldScreen& held) {
  RepaintScreen(s, held.cells, kWindowTop, kWindowLeft, kWindowBottom, kWindowRight,
                RowTrim::TrailingBlanks);
  // The repaint's last window leaves the local cursor at the top left while
  // the caller's stands after the last row sent, so the position is sent
  // even when it is the top left.
  if (s.info.GraphicsMode != Graphics::Plain) s.emulator.CursorRow = 0;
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
  s.pc.video.PrintDirect(kScreenRows, 1, line);
  s.exitNotes.push_back(reason);
}

// While a console's shell runs in the console's own terminal the door still
// keeps the call's rules: the carrier (a stop signal counts as its loss) and
// the minute tick with the time and idle limits. Each ends the call the
// normal way; the shell goes on until the sysop leaves it.
void KeepRulesWhileShellElsewhere(Session& s) {
  // The caller's keys cannot be read until the shell is left: a line that
  // ended behind them ends the call now.
  if (StopRequested() || (HasConnection(s) && s.port->LineEnded())) EndCall(s, CarrierReason());
  const std::int32_t now = Whole(Reading(s));
  if (SinceMidnightWrap(now - s.info.MinuteMark) > kMinute) MinuteTick(s, now);
}

// The hook is the shell's only while this call's shell runs.
class ShellRules {
 public:
  explicit ShellRules(Session& s) : shell_(s.pc.shell) {
    shell_.whileElsewhere = [&s] { KeepRulesWhileShellElsewhere(s); };
  }
  ~ShellRules() { shell_.whileElsewhere = nullptr; }
  ShellRules(const ShellRules&) = delete;
  ShellRules& operator=(const ShellRules&) = delete;

 private:
  Shell& shell_;
};

// While the door's own shell runs the door counts no time and reads no keys;
// the caller's bytes wait in the connection.
void DosShell(Session& s) {
  const HeldScreen held = HoldScreen(s);
  ClearScreen(s);
  GotoXY(s, 1, 1);
  SetColor(s, 7, 0);
  SendText(s, "Sysop dropped to dos.. Please wait..");
  ClearLocalScreen(s);
  SendWaitingOutput(s);  // the caller reads the notice while the door sleeps in the shell
  std::string error;
  const bool fromConsole = s.pc.keyboard.LastFromConsole();
  LogEvent(s, fromConsole ? "shell from ws41-console" : "shell at the door's terminal");
  const ShellRules rules(s);
  const bool ran = s.pc.shell.Run(error);
  ClearScreen(s);
  GiveScreenBack(s, held);
  if (!ran) {
    ShellFailed(s, error.empty() ? "The shell could not be started." : error);
    LogEvent(s, "shell failed: " + s.exitNotes.back());
  } else {
    LogEvent(s, "shell ended");
  }
}

// The caller's terminal was found to speak UTF-8: what it shows in code
// page 437 bytes is drawn again in UTF-8.
void RepaintInUtf8(Session& s) {
  s.charset.repaint = false;
  const HeldScreen held = HoldScreen(s);
  // A no-break space at the top left, cleared at once, ends a character the
  // terminal may still be decoding from the code page 437 bytes before (a
  // plain blank does not on every terminal), so that no replacement mark
  // lands in the repaint.
  SendRaw(s, "\x1b[H\xc2\xa0");
  ClearScreen(s);
  GiveScreenBack(s, held);
}

// A text terminal keeps the conversation's lines and cannot be repainted:
// the line the caller was typing on is sent again below them, up to the
// cursor, so that what the caller types next goes on where it shows.
std::string LineUpToCursor(const Session& s) {
  std::string line;
  for (std::int16_t col = 1; col < s.emulator.CursorCol; ++col) {
    const std::uint8_t ch = ReadLocalChar(s, s.emulator.CursorRow, col);
    line += ch < 32 || ch == 127 ? ' ' : static_cast<char>(ch);
  }
  return line;
}

void Chat(Session& s) {
  const HeldScreen held = HoldScreen(s);
  LogEvent(s, s.pc.keyboard.LastFromConsole() ? "chat from ws41-console"
                                              : "chat at the door's terminal");
  const bool textOnly = CallerDialect(s).textOnly;
  const std::string line = textOnly ? LineUpToCursor(s) : std::string();
  ChatMode(s);
  LogEvent(s, "chat ended");
  if (textOnly) {
    if (s.emulator.CursorCol != 1) NewLines(s, 1);
    SendText(s, line);
  }
  GiveScreenBack(s, held);
}

// Acts on a sysop key and reports whether the key was one. While the output
// pump waits for the line, the shell and the chat, which need the line,
// wait for GetKey like any key.
bool SysopKey(Session& s, const std::string& key, bool lineWaits = false) {
  if (key.size() != 2 || key[0] != '\0') return false;
  switch (static_cast<std::uint8_t>(key[1])) {
    case kF7: EndCall(s, SysopKeyReason(s, "F7"));
    case kF8:
      if (lineWaits) return false;
      DosShell(s);
      return true;
    case kF10:
      if (lineWaits) return false;
      Chat(s);
      return true;
    case kF9: HangUp(s);
    case kCtrlPgUp: AdjustTime(s, +1); return true;
    case kCtrlPgDn: AdjustTime(s, -1); return true;
    case kCtrlRight: AdjustLevel(s, +1); return true;
    case kCtrlLeft: AdjustLevel(s, -1); return true;
    default: return false;
  }
}

std::string NextLocalKey(Session& s) {
  if (s.heldKeys.empty()) return s.pc.keyboard.ReadKey();
  std::string key = std::move(s.heldKeys.front());
  s.heldKeys.pop_front();
  return key;
}

// How long this call may give the time slice up: until the next tick, within
// the slice's own length and the caller's bound, and not at all while a held
// key or a byte read ahead waits.
int SliceFor(Session& s, double reading, int withinMs) {
  if (!s.heldKeys.empty() || !s.typedAhead.empty()) return 0;
  int slice = MillisToTick(s, reading);
  for (const int bound : {s.pc.timeSlice.Length(), withinMs})
    if (bound != TimeSlice::kUntilDue) slice = std::min(slice, bound);
  return slice;
}

}  // namespace

void KeepRulesWhileLineWaits(Session& s) {
  if (s.port->CarrierLost()) EndCall(s, CarrierReason());
  const double reading = Reading(s);
  const std::int32_t now = Whole(reading);
  const std::int32_t elapsed = SinceMidnightWrap(now - s.info.MinuteMark);
  const bool roomForKeys = s.heldKeys.size() < kKeysHeld;
  s.pc.timeSlice.Release(MillisToTick(s, reading), roomForKeys ? kWakeOnKeys : kWakeOnNothing);
  if (elapsed > kMinute) MinuteTick(s, now);
  if (roomForKeys) {
    std::string key = s.pc.keyboard.ReadKey();
    if (!key.empty()) s.info.IdleSince = WholeSecondsOfDay(s);
    if (!key.empty() && !SysopKey(s, key, true)) s.heldKeys.push_back(std::move(key));
  }
}

namespace {

constexpr char kEnter = 13;
constexpr char kLineFeed = 10;

// The caller's byte as a key: an LF or NUL right after a CR is the rest of
// that Enter, an LF after anything else an Enter of its own.
std::string CallerKey(Session& s, std::string key) {
  if (key.empty()) return key;  // a character whose bytes have not all come
  const bool afterCr = std::exchange(s.callerSentCr, key.size() == 1 && key[0] == kEnter);
  if (key.size() != 1) return key;
  if (afterCr && (key[0] == kLineFeed || key[0] == '\0')) return {};
  return key[0] == kLineFeed ? std::string(1, kEnter) : key;
}

// Read rather than flushed, so that an Enter cut in two (its CR dropped,
// its LF still to come) stays one; a line that never stops sending is cut
// off.
// The bytes go through the caller's reader, so that the answer to the
// character-set probe among them still counts.
void DropWaitingBytes(Session& s) {
  constexpr int kMostRead = 65536;
  for (int n = 0; n < kMostRead && CallerBytesWaiting(s); ++n)
    s.callerSentCr = ReadCallerByte(s) == std::string(1, kEnter);
  if (CallerBytesWaiting(s)) {
    s.port->FlushInput();
    s.typedAhead.clear();
  }
}

// What the caller sent before the screen has left is stale. It is dropped
// just before the write: a key typed in answer to the screen cannot come
// sooner than the screen has gone, however fast the caller. Only where the
// line kept part of the screen back is what came meanwhile dropped again.
void DropKeysSentBefore(Session& s) {
  s.dropKeysOnSend = false;
  if (!HasConnection(s)) return;
  DropWaitingBytes(s);
  s.port->Flush();
  if (s.port->PendingOutput() == 0) return;
  while (s.port->PendingOutput() > 0 && !s.port->CarrierLost()) KeepRulesWhileLineWaits(s);
  DropWaitingBytes(s);
}

// The first key after a one-key answer: an Enter of the answer's side is the
// answer's own.
std::string AfterAnswer(Session& s, std::string key, std::int16_t from) {
  if (key.empty() || s.enterAfterAnswer < 0) return key;
  const std::int16_t side = std::exchange(s.enterAfterAnswer, -1);
  return side == from && key == std::string(1, kEnter) ? std::string() : key;
}

}  // namespace

std::string GetKey(Session& s, std::int16_t& fromLocal, int withinMs) {
  if (s.dropKeysOnSend) DropKeysSentBefore(s);
  const double reading = Reading(s);
  const std::int32_t now = Whole(reading);
  const std::int32_t elapsed = SinceMidnightWrap(now - s.info.MinuteMark);
  s.pc.timeSlice.Release(SliceFor(s, reading, withinMs), kWakeOnInput);
  if (elapsed > kMinute) MinuteTick(s, now);

  std::string key = NextLocalKey(s);
  if (SysopKey(s, key)) key.clear();
  std::int16_t from = 1;
  if (!key.empty()) fromLocal = 1;

  if (HasConnection(s)) {
    // Keys read ahead came before the carrier went: they are read first.
    if (s.typedAhead.empty() && s.port->CarrierLost()) EndCall(s, CarrierReason());
    s.port->CarrierWatch(true);
    // Only while the character-set test waits for its answer: the chat reads
    // the caller's size itself, and a settled call asks the line nothing more.
    if (!s.charset.decided) NoteCallerTerminal(s);
    if (key.empty() && CallerBytesWaiting(s)) {
      key = CallerKey(s, ReadCallerByte(s));
      fromLocal = 0;
      from = 0;
    }
    if (s.charset.repaint) RepaintInUtf8(s);
  }
  if (!key.empty()) s.info.IdleSince = WholeSecondsOfDay(s);
  return AfterAnswer(s, std::move(key), from);
}

void DropKeysSentBeforeNextWait(Session& s) { s.dropKeysOnSend = true; }

}  // namespace doorkit
