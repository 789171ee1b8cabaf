#include "kit/screen/emulator.h"

#include <algorithm>
#include <array>
#include <charconv>

#include "kit/screen/emulator_parts.h"

namespace doorkit {

using namespace emulator_parts;

// The handlers have internal linkage, so that the compiler folds the small
// ones into those that call them on every byte; the text path
// (emulator_text.cpp) reaches the few it falls back to through
// emulator_parts.
namespace {

void Ground(ScreenHost& s, std::uint8_t b);

// --- Cells and cursor --------------------------------------------------------

// Blanks (or fills) the cells from..to of one row; nothing when to < from.
void FillRow(ScreenHost& s, int row, int from, int to, Cell cell) {
  if (row < 1 || row > kScreenRows) return;
  from = std::max(from, 1);
  to = std::min(to, kScreenCols);
  if (from > to) return;
  std::fill(s.video.RowData(row) + from - 1, s.video.RowData(row) + to, cell);
}

void FillArea(ScreenHost& s, int bottom, int right, Cell cell) {
  for (int row = s.emulator.CursorRow; row <= bottom; ++row)
    FillRow(s, row, s.emulator.CursorCol, right, cell);
}

void Home(ScreenHost& s) {
  s.emulator.CursorRow = s.emulator.WinTop;
  s.emulator.CursorCol = s.emulator.WinLeft;
  Place(s);
}

void NextLine(ScreenHost& s) {
  LocalScreen& w = s.emulator;
  if (++w.CursorRow > w.WinBottom) {
    w.CursorRow = w.WinBottom;
    ScrollAreaUp(s, w.WinTop, w.WinLeft, w.WinBottom, w.WinRight, 1);
  }
}

// The step after a cell is written: wrap at the window's right edge, scroll
// at its bottom.
void Advance(ScreenHost& s) {
  LocalScreen& w = s.emulator;
  if (++w.CursorCol > w.WinRight) {
    w.CursorCol = w.WinLeft;
    NextLine(s);
    w.WrapRow = w.CursorRow;
    w.WrapCol = w.CursorCol;
  }
}

void WriteChar(ScreenHost& s, std::uint8_t b) {
  LocalScreen& w = s.emulator;
  s.video.RowData(w.CursorRow)[w.CursorCol - 1] = MakeCell(b, w.CurAttr);
  Advance(s);
  Place(s);
}

// The row's cells from the cursor on move one column right (the last one is
// lost) and take the current colour. The cursor then steps on as after any
// written character, so insert mode at the window's right edge wraps instead
// of leaving the cursor outside the window.
void InsertChar(ScreenHost& s, std::uint8_t b) {
  LocalScreen& w = s.emulator;
  Cell* row = s.video.RowData(w.CursorRow);
  for (int col = kScreenCols - 1; col >= w.CursorCol; --col)
    row[col] = MakeCell(CellChar(row[col - 1]), w.CurAttr);
  row[w.CursorCol - 1] = MakeCell(b, w.CurAttr);
  Advance(s);
  Place(s);
}

void DeleteChar(ScreenHost& s) {
  LocalScreen& w = s.emulator;
  Cell* row = s.video.RowData(w.CursorRow);
  std::copy(row + w.CursorCol, row + kScreenCols, row + w.CursorCol - 1);
  row[kScreenCols - 1] = MakeCell(' ', w.CurAttr);
}

bool RowInWindow(const LocalScreen& w, int row) { return row >= w.WinTop && row <= w.WinBottom; }
bool ColInWindow(const LocalScreen& w, int col) { return col >= w.WinLeft && col <= w.WinRight; }

// Vertical moves that would leave the window are ignored.
void MoveRows(ScreenHost& s, int delta) {
  const int row = s.emulator.CursorRow + delta;
  if (!RowInWindow(s.emulator, row)) return;
  s.emulator.CursorRow = static_cast<std::int16_t>(row);
  Place(s);
}

// Horizontal moves stop at the window's edges.
void MoveRight(ScreenHost& s, int n) {
  LocalScreen& w = s.emulator;
  w.CursorCol = static_cast<std::int16_t>(std::min<int>(w.CursorCol + n, w.WinRight));
  Place(s);
}

void MoveLeft(ScreenHost& s, int n) {
  LocalScreen& w = s.emulator;
  w.CursorCol = static_cast<std::int16_t>(std::max<int>(w.CursorCol - n, w.WinLeft));
  Place(s);
}

void MoveTo(ScreenHost& s, int row, int col) {
  if (!RowInWindow(s.emulator, row) || !ColInWindow(s.emulator, col)) return;
  s.emulator.CursorRow = static_cast<std::int16_t>(row);
  s.emulator.CursorCol = static_cast<std::int16_t>(col);
  Place(s);
}

// --- Parameters --------------------------------------------------------------

void ResetParams(EmulatorParser& p) {
  p.ParamValue = 0;
  p.ParamCount = 0;
  p.ParamPending = false;
}

void StoreParam(EmulatorParser& p) {
  if (!p.ParamPending || p.ParamCount >= static_cast<std::int16_t>(p.Params.size())) return;
  p.Params[p.ParamCount++] = p.ParamValue;
  p.ParamValue = 0;
  p.ParamPending = false;
}

void StoreRaw(EmulatorParser& p, std::uint8_t b) {
  p.ParamValue = b;
  p.ParamPending = true;
  StoreParam(p);
}

void BackToGround(EmulatorParser& p) { p.EmuState = kGround; }

// --- AVATAR ------------------------------------------------------------------

void ScrollAvatarArea(ScreenHost& s, bool up) {
  const LocalScreen& w = s.emulator;
  const auto& q = w.parser.Params;
  const auto top = std::max<std::int16_t>(q[1], 1);
  const auto left = std::max<std::int16_t>(q[2], 1);
  const auto bottom = std::min<std::int16_t>(q[3], w.WinBottom);
  const auto right = std::min<std::int16_t>(q[4], w.WinRight);
  if (up) ScrollAreaUp(s, top, left, bottom, right, q[0]);
  else ScrollAreaDown(s, top, left, bottom, right, q[0]);
}

void ClearAvatarArea(ScreenHost& s) {
  LocalScreen& w = s.emulator;
  const auto& q = w.parser.Params;
  w.CurAttr = static_cast<std::uint8_t>(q[0] & 0x7F);
  FillArea(s, std::min<int>(q[1], w.WinBottom), std::min<int>(q[2], w.WinRight),
           MakeCell(' ', w.CurAttr));
}

// The fill keeps the blink bit of its attribute; later output does not.
void FillAvatarArea(ScreenHost& s) {
  LocalScreen& w = s.emulator;
  const auto& q = w.parser.Params;
  w.CurAttr = static_cast<std::uint8_t>(q[0]);
  FillArea(s, std::min<int>(q[2], w.WinBottom), std::min<int>(q[3], w.WinRight),
           MakeCell(static_cast<std::uint8_t>(q[1]), w.CurAttr));
  w.CurAttr &= 0x7F;
}

void RepeatChar(ScreenHost& s) {
  const auto& q = s.emulator.parser.Params;
  for (int i = 0; i < q[1]; ++i) WriteChar(s, static_cast<std::uint8_t>(q[0]));
}

void StartPattern(EmulatorParser& p) {
  p.InsertMode = false;
  p.PatternLength = 0;
  p.PatternBytesLeft = static_cast<std::int16_t>(p.Params[0] + 1);
}

void AvatarAction(ScreenHost& s, std::uint8_t command) {
  LocalScreen& w = s.emulator;
  EmulatorParser& p = w.parser;
  switch (command) {
    case 1: w.CurAttr = static_cast<std::uint8_t>(p.Params[0] & 0x7F); return;
    case 2: w.CurAttr |= 0x80; return;
    case 3: return MoveRows(s, -1);
    case 4: return MoveRows(s, 1);
    case 5: return MoveLeft(s, 1);
    case 6: return MoveRight(s, 1);
    case 7: return FillRow(s, w.CursorRow, w.CursorCol, w.WinRight, MakeCell(' ', w.CurAttr));
    case 8: MoveTo(s, p.Params[0], p.Params[1]); return Place(s);
    case 9: p.InsertMode = true; return;
    case 10: return ScrollAvatarArea(s, true);
    case 11: return ScrollAvatarArea(s, false);
    case 12: return ClearAvatarArea(s);
    case 13: return FillAvatarArea(s);
    case 14: return DeleteChar(s);
    case 25: return StartPattern(p);
    case kRepeatChar: return RepeatChar(s);
    default: return;
  }
}

void RunAvatar(ScreenHost& s, std::uint8_t command) {
  EmulatorParser& p = s.emulator.parser;
  AvatarAction(s, command);
  p.AvatarCommand = 0;
  p.ParamsExpected = 0;
  p.LeadIn = 0;
  p.EmuState = kGround;
}

void AvatarParameter(ScreenHost& s, std::uint8_t b) {
  EmulatorParser& p = s.emulator.parser;
  StoreRaw(p, b);
  if (--p.ParamsExpected <= 0) RunAvatar(s, p.AvatarCommand);
}

// Pattern bytes are drawn as glyphs, never interpreted.
void CollectPattern(ScreenHost& s, std::uint8_t b) {
  EmulatorParser& p = s.emulator.parser;
  if (p.PatternBytesLeft > 1) {
    if (p.PatternLength < kPatternMax) p.Pattern[p.PatternLength++] = b;
  } else {
    p.PatternCount = b;
  }
  if (--p.PatternBytesLeft > 0) return;
  for (int i = 0; i < p.PatternCount; ++i)
    for (int j = 0; j < p.PatternLength; ++j) WriteChar(s, p.Pattern[j]);
  p.PatternLength = 0;
  p.PatternCount = 0;
}

// --- ANSI --------------------------------------------------------------------

// Every byte up to ^N belongs to the tune, ESC included; a tune longer than
// the buffer keeps its start.
void CollectMusic(ScreenHost& s, std::uint8_t b) {
  EmulatorParser& p = s.emulator.parser;
  if (b != kMusicEnd) {
    if (p.MusicLength < kMusicMax) p.MusicText[p.MusicLength++] = static_cast<char>(b);
    return;
  }
  std::string_view tune(p.MusicText.data(), static_cast<std::size_t>(p.MusicLength));
  // A leading F or B only says whether the tune plays in the foreground or
  // the background.
  if (!tune.empty() && (tune[0] == 'F' || tune[0] == 'f' || tune[0] == 'B' || tune[0] == 'b'))
    tune.remove_prefix(1);
  if (!tune.empty()) s.speaker.PlayTune(tune);
  p.MusicMode = false;
  p.MusicLength = 0;
  p.EmuState = kGround;
}

// What each code below 48 does to the attribute: the bits it keeps, the bits
// it sets, and the bits that take its colour from AnsiColorMap (foreground
// 07h, background 70h). Codes from 48 on do nothing.
struct Rendition {
  std::uint8_t keep = 0xFF, set = 0, colorBits = 0, colour = 0;
};
constexpr int kRenditionCodes = 48;
constexpr std::array<Rendition, kRenditionCodes + 1> kRenditions = [] {
  std::array<Rendition, kRenditionCodes + 1> t{};
  t[0] = {0x00, 0x07, 0, 0};
  t[1] = {0xFF, 0x08, 0, 0};
  t[5] = {0xFF, 0x80, 0, 0};
  for (std::uint8_t i = 0; i < 8; ++i) {
    t[30 + i] = {0xF8, 0, 0x07, i};
    t[40 + i] = {0x8F, 0, 0x70, i};
  }
  return t;
}();

// A table, not a chain of tests: the codes of one sequence vary too much for
// branches to predict. A monochrome screen takes no colours.
void SelectRendition(LocalScreen& w, int code) {
  const Rendition& r =
      kRenditions[std::min<unsigned>(static_cast<unsigned>(code), kRenditionCodes)];
  const unsigned colours = w.MonoScreen ? 0u : 0xFFu;
  const unsigned bits = r.colorBits & colours;
  const unsigned keep = r.keep | (r.colorBits & ~colours);
  const unsigned colour = w.AnsiColorMap[r.colour] * 0x11u & bits;
  w.CurAttr = static_cast<std::uint8_t>((w.CurAttr & keep) | r.set | colour);
}

void SelectRenditions(LocalScreen& w, AnsiParams param) {
  for (int i = 0; i < param.count; ++i) SelectRendition(w, param.values[i]);
}

// The bytes of the sequence so far are dropped; this one is read afresh.
void BreakOff(ScreenHost& s, std::uint8_t b) {
  BackToGround(s.emulator.parser);
  Ground(s, b);
}

void SaveCursor(LocalScreen& w) {
  w.SavedRow = w.CursorRow;
  w.SavedCol = w.CursorCol;
}

// The saved position may have been set by the caller's cursor codes while
// another window was in force; it is kept on the screen.
void RestoreCursor(ScreenHost& s) {
  LocalScreen& w = s.emulator;
  w.CursorRow = std::clamp<std::int16_t>(w.SavedRow, 1, kScreenRows);
  w.CursorCol = std::clamp<std::int16_t>(w.SavedCol, 1, kScreenCols);
  Place(s);
}

void ClearToLineEnd(ScreenHost& s) {
  LocalScreen& w = s.emulator;
  FillRow(s, w.CursorRow, w.CursorCol, w.WinRight, MakeCell(' ', w.CurAttr));
}

// Final bytes of ESC [ sequences, after their last parameter is stored;
// false for a byte that is none.
bool AnsiFinal(ScreenHost& s, std::uint8_t b, AnsiParams param) {
  LocalScreen& w = s.emulator;
  switch (b) {
    case 'H':
    case 'f': MoveTo(s, param(0, 1), param(1, 1)); break;
    case 'A': MoveRows(s, -param(0, 1)); break;
    case 'B': MoveRows(s, param(0, 1)); break;
    case 'C': MoveRight(s, param(0, 1)); break;
    case 'D': MoveLeft(s, param(0, 1)); break;
    case 's': SaveCursor(w); break;
    case 'u': RestoreCursor(s); break;
    case 'J':
      ClearWindow(s);
      Home(s);
      break;
    case 'K': ClearToLineEnd(s); break;
    case 'm': SelectRenditions(w, param); break;
    case 'n': ReportCursor(s, w.CursorCol, w.CursorRow); break;
    default: return false;
  }
  BackToGround(w.parser);
  return true;
}

void AnsiParameter(ScreenHost& s, std::uint8_t b) {
  EmulatorParser& p = s.emulator.parser;
  p.InsertMode = false;
  if (b >= '0' && b <= '9') {
    // A fourth digit breaks the sequence off.
    if (p.ParamValue >= 100) return BreakOff(s, b);
    p.ParamValue = static_cast<std::int16_t>(p.ParamValue * 10 + (b - '0'));
    p.ParamPending = true;
  } else if (b == ';') {
    StoreParam(p);
  } else if (b == 'M') {
    p.MusicMode = true;
    p.MusicLength = 0;
  } else {
    // Storing the last parameter does nothing to the finals that take none.
    StoreParam(p);
    if (!AnsiFinal(s, b, {p.Params, p.ParamCount})) BreakOff(s, b);
  }
}

// --- States ------------------------------------------------------------------

void LeadIn(ScreenHost& s, std::uint8_t b) {
  EmulatorParser& p = s.emulator.parser;
  if (p.RepeatArmed) {
    StoreRaw(p, b);
    if (--p.ParamsExpected > 0) return;
    RunAvatar(s, kRepeatChar);
    p.RepeatArmed = false;
  } else if (p.LeadIn == kLeadEsc && b != '[') {
    BreakOff(s, b);
  } else if (p.LeadIn == kLeadAvatar && b > kMusicEnd && b != kRepeatLead) {
    BreakOff(s, b);
  } else if (p.LeadIn == kLeadAvatar) {
    p.AvatarCommand = b;
    p.ParamsExpected = AvatarParamCount(b);
    if (p.ParamsExpected == 0) return RunAvatar(s, b);
    p.EmuState = kCollecting;
    ResetParams(p);
  } else {
    p.EmuState = kCollecting;
    ResetParams(p);
  }
}

void Ground(ScreenHost& s, std::uint8_t b) {
  LocalScreen& w = s.emulator;
  EmulatorParser& p = w.parser;
  switch (b) {
    case kFf:
      ClearWindow(s);
      Home(s);
      p.InsertMode = false;
      return;
    case kEsc:
      p.EmuState = kLeadInSeen;
      p.LeadIn = kLeadEsc;
      return;
    case kAvatarLead:
      p.EmuState = kLeadInSeen;
      p.LeadIn = kLeadAvatar;
      return;
    case kRepeatLead:
      p.EmuState = kLeadInSeen;
      p.RepeatArmed = true;
      p.ParamsExpected = 2;
      p.ParamCount = 0;
      p.InsertMode = false;
      return;
    case kCr: w.CursorCol = w.WinLeft; return Place(s);
    case kLf: NextLine(s); return Place(s);
    case kBs:
      w.CursorCol = std::max<std::int16_t>(static_cast<std::int16_t>(w.CursorCol - 1), w.WinLeft);
      return Place(s);
    case kTab:
      // Tab stops are the screen's, every eight columns, whatever the window.
      w.CursorCol = static_cast<std::int16_t>(std::min(w.CursorCol / 8 * 8 + 8, kScreenCols));
      return Place(s);
    case kBel:
      // 1.3 ticks of the PC timer.
      return s.speaker.Tone(3150, 71);
    default: return p.InsertMode ? InsertChar(s, b) : WriteChar(s, b);
  }
}

}  // namespace

namespace emulator_parts {

void TextNextLine(ScreenHost& s) { NextLine(s); }
void TextGround(ScreenHost& s, std::uint8_t b) { Ground(s, b); }
void TextSaveCursor(LocalScreen& w) { SaveCursor(w); }
void TextBreakOff(ScreenHost& s, std::uint8_t b) { BreakOff(s, b); }
bool TextAnsiFinal(ScreenHost& s, std::uint8_t b, AnsiParams param) {
  return AnsiFinal(s, b, param);
}

}  // namespace emulator_parts

void InitLocalScreen(ScreenHost& s) {
  LocalScreen& w = s.emulator;
  SetWindow(s, 1, 1, kScreenCols, kScreenRows);
  w.CurAttr = 0x07;
  w.SavedCol = w.WinLeft;
  w.SavedRow = w.WinTop;
  w.AnsiColorMap = kAnsiColorOfPc;
  w.MonoScreen = s.video.VideoMode() == 7;
  w.VideoSegment = w.MonoScreen ? 0xB000 : 0xB800;
}

// A window beyond the screen would send drawing outside its cells: each edge
// is kept on the screen.
void SetDoorWindow(ScreenHost& s) {
  SetWindow(s, kWindowLeft, kWindowTop, kWindowRight, kWindowBottom);
}

void SetWindow(ScreenHost& s, std::int16_t left, std::int16_t top, std::int16_t right,
               std::int16_t bottom) {
  LocalScreen& w = s.emulator;
  w.WinLeft = std::clamp<std::int16_t>(left, 1, kScreenCols);
  w.WinTop = std::clamp<std::int16_t>(top, 1, kScreenRows);
  w.WinRight = std::clamp<std::int16_t>(right, 1, kScreenCols);
  w.WinBottom = std::clamp<std::int16_t>(bottom, 1, kScreenRows);
  w.CursorCol = w.WinLeft;
  w.CursorRow = w.WinTop;
  Place(s);
}

void LocalEmulator(ScreenHost& s, std::uint8_t b) {
  EmulatorParser& p = s.emulator.parser;
  if (p.PatternBytesLeft > 0) return CollectPattern(s, b);
  if (p.MusicMode) return CollectMusic(s, b);
  switch (p.EmuState) {
    case kGround: return Ground(s, b);
    case kLeadInSeen: return LeadIn(s, b);
    default: return p.LeadIn == kLeadAvatar ? AvatarParameter(s, b) : AnsiParameter(s, b);
  }
}

void PlaceLocalCursor(ScreenHost& s) {
  s.video.PlaceCursor(s.emulator.CursorRow, s.emulator.CursorCol);
}

void ShowLocalCursor(ScreenHost& s, bool visible) { s.video.ShowCursor(visible); }

std::uint8_t ReadLocalChar(const ScreenHost& s, std::int16_t row, std::int16_t col) {
  if (row < 1 || row > kScreenRows || col < 1 || col > kScreenCols) return ' ';
  return CellChar(s.video.At(row, col));
}

void ClearWindow(ScreenHost& s) {
  const LocalScreen& w = s.emulator;
  ScrollAreaUp(s, w.WinTop, w.WinLeft, w.WinBottom, w.WinRight, 0);
}

void ScrollAreaUp(ScreenHost& s, std::int16_t top, std::int16_t left, std::int16_t bottom,
                  std::int16_t right, std::int16_t lines) {
  s.video.Scroll(ScrollDirection::Up, top, left, bottom, right, lines, s.emulator.CurAttr);
}

void ScrollAreaDown(ScreenHost& s, std::int16_t top, std::int16_t left, std::int16_t bottom,
                    std::int16_t right, std::int16_t lines) {
  s.video.Scroll(ScrollDirection::Down, top, left, bottom, right, lines, s.emulator.CurAttr);
}

// After ESC, after ^V, and inside ESC [, such a byte breaks the code off and
// is drawn.
bool HighByteIsCodeData(const ScreenHost& s) {
  const EmulatorParser& p = s.emulator.parser;
  if (p.PatternBytesLeft > 0 || p.MusicMode) return true;
  if (p.EmuState == kLeadInSeen) return p.RepeatArmed;
  return p.EmuState == kCollecting && p.LeadIn == kLeadAvatar;
}

void ReportCursor(ScreenHost& s, std::int16_t col, std::int16_t row) {
  char text[24] = {'\x1b', '['};
  char* at = text + 2;
  auto twoDigits = [&at, &text](int n) {
    if (n >= 0 && n < 10) *at++ = '0';
    at = std::to_chars(at, text + sizeof text, n).ptr;
  };
  twoDigits(row);
  *at++ = ';';
  twoDigits(col);
  *at++ = 'R';
  s.Reply(std::string_view(text, static_cast<std::size_t>(at - text)));
}

}  // namespace doorkit
