#include "kit/terminal/codes.h"

#include <string>

#include "kit/screen/emulator.h"
#include "kit/terminal/output.h"
#include "kit/terminal/status_line.h"

namespace doorkit {

namespace {

const Dialect& Codes(const Session& s) { return CallerDialect(s); }

// A request that has no code for the caller's terminal sends nothing at all.
void Print(Session& s, std::string_view code) {
  if (!code.empty()) PrintText(s, code);
}
void Send(Session& s, std::string_view code) {
  if (!code.empty()) SendText(s, code);
}

void Step(Session& s, Direction direction, std::int16_t n) {
  Print(s, Codes(s).step(direction, n));
}

bool MayPendWrap(const Session& s) {
  return s.emulator.CursorRow == s.emulator.WrapRow && s.emulator.CursorCol == s.emulator.WrapCol;
}

}  // namespace

void SettleWrap(Session& s) {
  if (!MayPendWrap(s)) return;
  s.emulator.WrapRow = s.emulator.WrapCol = 0;
  Print(s, Codes(s).position(s.emulator, s.emulator.CursorRow, s.emulator.CursorCol));
}

// Remembered in every mode, so a plain caller's colour is known too. Until
// the first request the caller's colour is not known (a BBS may have left
// its terminal in any), so the first one is always sent.
void SetColor(Session& s, std::int16_t fg, std::int16_t bg) {
  ColorCache& cache = s.colors;
  if (cache.Known && fg == cache.Foreground && bg == cache.Background) return;
  cache = {fg, bg, true};
  Print(s, Codes(s).color(fg, bg));
}

// No position of its own: the emulator moves its cursor as it reads the code.
void GotoXY(Session& s, std::int16_t row, std::int16_t col) {
  if (row == s.emulator.CursorRow && col == s.emulator.CursorCol) return SettleWrap(s);
  Print(s, Codes(s).position(s.emulator, row, col));
}

void ClearEol(Session& s) {
  if (Codes(s).clearEol.empty()) return;
  SettleWrap(s);
  Print(s, Codes(s).clearEol);
}

// The clear wipes the status line's view of the session, so it is drawn
// again.
void ClearScreen(Session& s) {
  const std::string_view clear = Codes(s).clearScreen;
  if (clear.empty()) return;
  SetColor(s, 0, 0);
  SendText(s, clear);
  DrawStatusLine(s);
}

void CursorDown(Session& s, std::int16_t n) { Step(s, Direction::Down, n); }
void CursorUp(Session& s, std::int16_t n) { Step(s, Direction::Up, n); }
void CursorRight(Session& s, std::int16_t n) { Step(s, Direction::Right, n); }
void CursorLeft(Session& s, std::int16_t n) { Step(s, Direction::Left, n); }

void SaveCursor(Session& s) {
  if (!Codes(s).savesOnOurSide) return Send(s, Codes(s).saveCursor);
  s.emulator.SavedRow = s.emulator.CursorRow;
  s.emulator.SavedCol = s.emulator.CursorCol;
}

// Kept on our side, the local screen is moved here and the caller alone gets
// the move, so the emulator does not carry it out a second time.
void RestoreCursor(Session& s) {
  if (!Codes(s).savesOnOurSide) return Send(s, Codes(s).restoreCursor);
  s.emulator.CursorRow = s.emulator.SavedRow;
  s.emulator.CursorCol = s.emulator.SavedCol;
  PlaceLocalCursor(s);
  if (HasConnection(s))
    SendRaw(s, Codes(s).position(s.emulator, s.emulator.CursorRow, s.emulator.CursorCol));
}

void BlinkOn(Session& s) { Send(s, Codes(s).blink); }

// Only the first character is repeated, in every form: a longer text after
// ^Y would be read by the terminal as character and count.
void RepeatChar(Session& s, std::string_view ch, std::int16_t n) {
  if (ch.empty() || n < 0) return;
  SendText(s, Codes(s).repeat(ch[0], n));
}

void PlayMusic(Session& s, std::string_view music) {
  if (!Codes(s).music) return;
  std::string code = "\x1b[MF";
  code.append(music);
  code += '\x0e';
  PrintText(s, code);
}

void PrintAt(Session& s, std::int16_t row, std::int16_t col, std::string_view text, std::int16_t fg,
             std::int16_t bg) {
  SetColor(s, fg, bg);
  GotoXY(s, row, col);
  PrintText(s, text);
}

void SendAt(Session& s, std::int16_t row, std::int16_t col, std::string_view text, std::int16_t fg,
            std::int16_t bg) {
  SetColor(s, fg, bg);
  GotoXY(s, row, col);
  SendText(s, text);
}

}  // namespace doorkit
