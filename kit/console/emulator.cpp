#include "kit/console/emulator.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace doorkit {

namespace {

enum : std::uint8_t { kGround = 0, kLeadInSeen = 1, kCollecting = 2 };
enum : std::uint8_t { kLeadEsc = 1, kLeadAvatar = 2 };

constexpr std::uint8_t kBel = 7, kBs = 8, kTab = 9, kLf = 10, kFf = 12, kCr = 13;
constexpr std::uint8_t kMusicEnd = 14, kAvatarLead = 22, kRepeatLead = 25, kEsc = 27;
// Not a real AVATAR code: the command that ^Y runs once its two bytes are in.
constexpr std::uint8_t kRepeatChar = 50;

// Bytes that ground state acts on instead of drawing them.
constexpr std::array<bool, 256> kGroundAction = [] {
  std::array<bool, 256> t{};
  for (std::uint8_t b : {kBel, kBs, kTab, kLf, kFf, kCr, kAvatarLead, kRepeatLead, kEsc}) t[b] = true;
  return t;
}();

// Raw parameter bytes that follow each AVATAR command.
constexpr std::int16_t AvatarParamCount(std::uint8_t command) {
  switch (command) {
    case 1: case 25: return 1;
    case 8: return 2;
    case 12: return 3;
    case 13: return 4;
    case 10: case 11: return 5;
    default: return 0;
  }
}

void Ground(Session& s, std::uint8_t b);

// PlaceLocalCursor, inlined on the paths that every byte takes.
inline void Place(Session& s) { s.pc.screen.PlaceCursor(s.screen.CursorRow, s.screen.CursorCol); }

// --- Cells and cursor --------------------------------------------------------

// Blanks (or fills) the cells from..to of one row; nothing when to < from.
void FillRow(Session& s, int row, int from, int to, Cell cell) {
  if (row < 1 || row > kScreenRows) return;
  from = std::max(from, 1);
  to = std::min(to, kScreenCols);
  if (from > to) return;
  std::fill(s.pc.screen.RowData(row) + from - 1, s.pc.screen.RowData(row) + to, cell);
}

void FillArea(Session& s, int bottom, int right, Cell cell) {
  for (int row = s.screen.CursorRow; row <= bottom; ++row)
    FillRow(s, row, s.screen.CursorCol, right, cell);
}

void Home(Session& s) {
  s.screen.CursorRow = s.screen.WinTop;
  s.screen.CursorCol = s.screen.WinLeft;
  Place(s);
}

void NextLine(Session& s) {
  LocalScreen& w = s.screen;
  if (++w.CursorRow > w.WinBottom) {
    w.CursorRow = w.WinBottom;
    ScrollAreaUp(s, w.WinTop, w.WinLeft, w.WinBottom, w.WinRight, 1);
  }
}

// The step after a cell is written: wrap at the window's right edge, scroll
// at its bottom.
void Advance(Session& s) {
  LocalScreen& w = s.screen;
  if (++w.CursorCol > w.WinRight) {
    w.CursorCol = w.WinLeft;
    NextLine(s);
  }
}

void WriteChar(Session& s, std::uint8_t b) {
  LocalScreen& w = s.screen;
  s.pc.screen.RowData(w.CursorRow)[w.CursorCol - 1] = MakeCell(b, w.CurAttr);
  Advance(s);
  Place(s);
}

// The row's cells from the cursor on move one column right (the last one is
// lost) and take the current colour. The cursor then steps on as after any
// written character, so insert mode at the window's right edge wraps instead
// of leaving the cursor outside the window.
void InsertChar(Session& s, std::uint8_t b) {
  LocalScreen& w = s.screen;
  Cell* row = s.pc.screen.RowData(w.CursorRow);
  for (int col = kScreenCols - 1; col >= w.CursorCol; --col)
    row[col] = MakeCell(CellChar(row[col - 1]), w.CurAttr);
  row[w.CursorCol - 1] = MakeCell(b, w.CurAttr);
  Advance(s);
  Place(s);
}

void DeleteChar(Session& s) {
  LocalScreen& w = s.screen;
  Cell* row = s.pc.screen.RowData(w.CursorRow);
  std::copy(row + w.CursorCol, row + kScreenCols, row + w.CursorCol - 1);
  row[kScreenCols - 1] = MakeCell(' ', w.CurAttr);
}

bool RowInWindow(const LocalScreen& w, int row) { return row >= w.WinTop && row <= w.WinBottom; }
bool ColInWindow(const LocalScreen& w, int col) { return col >= w.WinLeft && col <= w.WinRight; }

// Vertical moves that would leave the window are ignored.
void MoveRows(Session& s, int delta) {
  const int row = s.screen.CursorRow + delta;
  if (!RowInWindow(s.screen, row)) return;
  s.screen.CursorRow = static_cast<std::int16_t>(row);
  Place(s);
}

// Horizontal moves stop at the window's edges.
void MoveRight(Session& s, int n) {
  LocalScreen& w = s.screen;
  w.CursorCol = static_cast<std::int16_t>(std::min<int>(w.CursorCol + n, w.WinRight));
  Place(s);
}

void MoveLeft(Session& s, int n) {
  LocalScreen& w = s.screen;
  w.CursorCol = static_cast<std::int16_t>(std::max<int>(w.CursorCol - n, w.WinLeft));
  Place(s);
}

void MoveTo(Session& s, int row, int col) {
  if (!RowInWindow(s.screen, row) || !ColInWindow(s.screen, col)) return;
  s.screen.CursorRow = static_cast<std::int16_t>(row);
  s.screen.CursorCol = static_cast<std::int16_t>(col);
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

// The parameters of an ESC [ sequence at its final byte.
struct AnsiParams {
  const std::array<std::int16_t, 5>& values;
  int count;
  // The i-th parameter, or fallback when fewer were given.
  int operator()(int i, int fallback) const { return i < count ? values[i] : fallback; }
};

void BackToGround(EmulatorParser& p) {
  p.EmuState = kGround;
}

// --- AVATAR ------------------------------------------------------------------

void ScrollAvatarArea(Session& s, bool up) {
  const LocalScreen& w = s.screen;
  const auto& q = w.parser.Params;
  const auto top = std::max<std::int16_t>(q[1], 1);
  const auto left = std::max<std::int16_t>(q[2], 1);
  const auto bottom = std::min<std::int16_t>(q[3], w.WinBottom);
  const auto right = std::min<std::int16_t>(q[4], w.WinRight);
  if (up)
    ScrollAreaUp(s, top, left, bottom, right, q[0]);
  else
    ScrollAreaDown(s, top, left, bottom, right, q[0]);
}

void ClearAvatarArea(Session& s) {
  LocalScreen& w = s.screen;
  const auto& q = w.parser.Params;
  w.CurAttr = static_cast<std::uint8_t>(q[0] & 0x7F);
  FillArea(s, std::min<int>(q[1], w.WinBottom), std::min<int>(q[2], w.WinRight),
           MakeCell(' ', w.CurAttr));
}

// The fill keeps the blink bit of its attribute; later output does not.
void FillAvatarArea(Session& s) {
  LocalScreen& w = s.screen;
  const auto& q = w.parser.Params;
  w.CurAttr = static_cast<std::uint8_t>(q[0]);
  FillArea(s, std::min<int>(q[2], w.WinBottom), std::min<int>(q[3], w.WinRight),
           MakeCell(static_cast<std::uint8_t>(q[1]), w.CurAttr));
  w.CurAttr &= 0x7F;
}

void RepeatChar(Session& s) {
  const auto& q = s.screen.parser.Params;
  for (int i = 0; i < q[1]; ++i) WriteChar(s, static_cast<std::uint8_t>(q[0]));
}

void StartPattern(EmulatorParser& p) {
  p.InsertMode = false;
  p.PatternLength = 0;
  p.PatternBytesLeft = static_cast<std::int16_t>(p.Params[0] + 1);
}

void AvatarAction(Session& s, std::uint8_t command) {
  LocalScreen& w = s.screen;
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

void RunAvatar(Session& s, std::uint8_t command) {
  EmulatorParser& p = s.screen.parser;
  AvatarAction(s, command);
  p.AvatarCommand = 0;
  p.ParamsExpected = 0;
  p.LeadIn = 0;
  p.EmuState = kGround;
}

void AvatarParameter(Session& s, std::uint8_t b) {
  EmulatorParser& p = s.screen.parser;
  StoreRaw(p, b);
  if (--p.ParamsExpected <= 0) RunAvatar(s, p.AvatarCommand);
}

// Pattern bytes are drawn as glyphs, never interpreted.
void CollectPattern(Session& s, std::uint8_t b) {
  EmulatorParser& p = s.screen.parser;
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
void CollectMusic(Session& s, std::uint8_t b) {
  EmulatorParser& p = s.screen.parser;
  if (b != kMusicEnd) {
    if (p.MusicLength < kMusicMax) p.MusicText[p.MusicLength++] = static_cast<char>(b);
    return;
  }
  std::string_view tune(p.MusicText.data(), static_cast<std::size_t>(p.MusicLength));
  // A leading F or B only says whether the tune plays in the foreground or
  // the background.
  if (!tune.empty() && (tune[0] == 'F' || tune[0] == 'f' || tune[0] == 'B' || tune[0] == 'b'))
    tune.remove_prefix(1);
  if (!tune.empty()) s.pc.speaker.PlayTune(tune);
  p.MusicMode = false;
  p.MusicLength = 0;
  p.EmuState = kGround;
}

// What each code below 48 does to the attribute: the bits it keeps, the bits
// it sets, and the bits that take its colour from AnsiColorMap (foreground
// 07h, background 70h). Codes from 48 on do nothing.
struct Rendition {
  std::uint8_t keep = 0xFF, set = 0, colourBits = 0, colour = 0;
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
  const Rendition& r = kRenditions[std::min<unsigned>(static_cast<unsigned>(code), kRenditionCodes)];
  const unsigned colours = w.MonoScreen ? 0u : 0xFFu;
  const unsigned bits = r.colourBits & colours;
  const unsigned keep = r.keep | (r.colourBits & ~colours);
  const unsigned colour = w.AnsiColorMap[r.colour] * 0x11u & bits;
  w.CurAttr = static_cast<std::uint8_t>((w.CurAttr & keep) | r.set | colour);
}

void SelectRenditions(LocalScreen& w, AnsiParams param) {
  for (int i = 0; i < param.count; ++i) SelectRendition(w, param.values[i]);
}

// The bytes of the sequence so far are dropped; this one is read afresh.
void BreakOff(Session& s, std::uint8_t b) {
  BackToGround(s.screen.parser);
  Ground(s, b);
}

void SaveCursor(LocalScreen& w) {
  w.SavedRow = w.CursorRow;
  w.SavedCol = w.CursorCol;
}

// The saved position may have been set by the caller's cursor codes while
// another window was in force; it is kept on the screen.
void RestoreCursor(Session& s) {
  LocalScreen& w = s.screen;
  w.CursorRow = std::clamp<std::int16_t>(w.SavedRow, 1, kScreenRows);
  w.CursorCol = std::clamp<std::int16_t>(w.SavedCol, 1, kScreenCols);
  Place(s);
}

void ClearToLineEnd(Session& s) {
  LocalScreen& w = s.screen;
  FillRow(s, w.CursorRow, w.CursorCol, w.WinRight, MakeCell(' ', w.CurAttr));
}

// Final bytes of ESC [ sequences, after their last parameter is stored;
// false for a byte that is none.
bool AnsiFinal(Session& s, std::uint8_t b, AnsiParams param) {
  LocalScreen& w = s.screen;
  switch (b) {
    case 'H': case 'f': MoveTo(s, param(0, 1), param(1, 1)); break;
    case 'A': MoveRows(s, -param(0, 1)); break;
    case 'B': MoveRows(s, param(0, 1)); break;
    case 'C': MoveRight(s, param(0, 1)); break;
    case 'D': MoveLeft(s, param(0, 1)); break;
    case 's': SaveCursor(w); break;
    case 'u': RestoreCursor(s); break;
    case 'J': ClearWindow(s); Home(s); break;
    case 'K': ClearToLineEnd(s); break;
    case 'm': SelectRenditions(w, param); break;
    case 'n': ReportCursor(s, w.CursorCol, w.CursorRow); break;
    default: return false;
  }
  BackToGround(w.parser);
  return true;
}

void AnsiParameter(Session& s, std::uint8_t b) {
  EmulatorParser& p = s.screen.parser;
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

void LeadIn(Session& s, std::uint8_t b) {
  EmulatorParser& p = s.screen.parser;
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

void Ground(Session& s, std::uint8_t b) {
  LocalScreen& w = s.screen;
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
    case kCr:
      w.CursorCol = w.WinLeft;
      return Place(s);
    case kLf:
      NextLine(s);
      return Place(s);
    case kBs:
      w.CursorCol = std::max<std::int16_t>(static_cast<std::int16_t>(w.CursorCol - 1), w.WinLeft);
      return Place(s);
    case kTab:
      // Tab stops are the screen's, every eight columns, whatever the window.
      w.CursorCol = static_cast<std::int16_t>(std::min(w.CursorCol / 8 * 8 + 8, kScreenCols));
      return Place(s);
    case kBel:
      // 1.3 ticks of the PC timer.
      return s.pc.speaker.Tone(3150, 71);
    default:
      return p.InsertMode ? InsertChar(s, b) : WriteChar(s, b);
  }
}

#if defined(__SSE2__)
// Which of 16 bytes ground state acts on, one bit each.
unsigned GroundActions(__m128i v) {
  const __m128i fromBel = _mm_sub_epi8(v, _mm_set1_epi8(kBel));
  const __m128i belToCr = _mm_cmpeq_epi8(_mm_min_epu8(fromBel, _mm_set1_epi8(kCr - kBel)), fromBel);
  const __m128i vt = _mm_cmpeq_epi8(v, _mm_set1_epi8(11));
  __m128i hit = _mm_andnot_si128(vt, belToCr);
  hit = _mm_or_si128(hit, _mm_cmpeq_epi8(v, _mm_set1_epi8(kAvatarLead)));
  hit = _mm_or_si128(hit, _mm_cmpeq_epi8(v, _mm_set1_epi8(kRepeatLead)));
  hit = _mm_or_si128(hit, _mm_cmpeq_epi8(v, _mm_set1_epi8(kEsc)));
  return static_cast<unsigned>(_mm_movemask_epi8(hit));
}

// 16 ones then 16 zeros: from offset 16 - n, a mask of the first n cells.
alignas(16) constexpr std::array<std::uint16_t, 32> kFirstCells = {
    0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF,
    0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};

// Writes the first n (0-16) of 16 bytes as cells; the other cells keep what
// they hold, so the run's length costs no branch.
void PutSixteen(Cell* row, __m128i bytes, __m128i attr, unsigned n) {
  const auto* mask = reinterpret_cast<const __m128i*>(kFirstCells.data() + 16 - n);
  auto* cells = reinterpret_cast<__m128i*>(row);
  const __m128i low = _mm_unpacklo_epi8(bytes, attr), high = _mm_unpackhi_epi8(bytes, attr);
  const __m128i keepLow = _mm_loadu_si128(mask), keepHigh = _mm_loadu_si128(mask + 1);
  _mm_storeu_si128(cells, _mm_or_si128(_mm_and_si128(keepLow, low),
                                       _mm_andnot_si128(keepLow, _mm_loadu_si128(cells))));
  _mm_storeu_si128(cells + 1, _mm_or_si128(_mm_and_si128(keepHigh, high),
                                           _mm_andnot_si128(keepHigh, _mm_loadu_si128(cells + 1))));
}
#endif

// Writes ordinary bytes from p as cells from row on, at most limit of them;
// returns how many. Sixteen at a time while both the text and the screen
// have sixteen left (cells beyond limit are rewritten unchanged).
std::ptrdiff_t PutRun(Cell* row, const Cell* screenEnd, const std::uint8_t* p,
                      const std::uint8_t* end, std::ptrdiff_t limit, std::uint8_t attr) {
  std::ptrdiff_t n = 0;
#if defined(__SSE2__)
  const __m128i attrs = _mm_set1_epi8(static_cast<char>(attr));
  while (end - (p + n) >= 16 && screenEnd - (row + n) >= 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + n));
    const unsigned actions = GroundActions(bytes);
    const auto take = static_cast<unsigned>(
        std::min<std::ptrdiff_t>(actions ? std::countr_zero(actions) : 16, limit - n));
    PutSixteen(row + n, bytes, attrs, take);
    n += take;
    if (take < 16) return n;
  }
#endif
  const auto high = static_cast<std::uint16_t>(attr << 8);
  while (n < limit && !kGroundAction[p[n]]) {
    row[n] = static_cast<Cell>(high | p[n]);
    ++n;
  }
  return n;
}

// Draws ordinary bytes from text while the parser is in ground state, row by
// row straight into the screen's cells; returns where it stopped.
const std::uint8_t* DrawRun(Session& s, const std::uint8_t* p, const std::uint8_t* end) {
  LocalScreen& w = s.screen;
  const Cell* screenEnd = s.pc.screen.RowData(kScreenRows) + kScreenCols;
  const std::uint8_t* start = p;
  while (p < end && !kGroundAction[*p]) {
    Cell* row = s.pc.screen.RowData(w.CursorRow) + w.CursorCol - 1;
    // At least one cell, for a cursor that a tab left beyond the window.
    const std::ptrdiff_t room = std::max(w.WinRight - w.CursorCol + 1, 1);
    const std::ptrdiff_t n = PutRun(row, screenEnd, p, end, std::min(room, end - p), w.CurAttr);
    p += n;
    if (n == room) {
      w.CursorCol = w.WinLeft;
      NextLine(s);
    } else {
      w.CursorCol = static_cast<std::int16_t>(w.CursorCol + n);
    }
  }
  if (p != start) Place(s);
  return p;
}

// The byte path from p until the parser is back in ground state.
const std::uint8_t* ByteByByte(Session& s, const std::uint8_t* p, const std::uint8_t* end) {
  const EmulatorParser& q = s.screen.parser;
  do {
    LocalEmulator(s, *p++);
  } while (p < end && (q.EmuState != kGround || q.MusicMode || q.PatternBytesLeft > 0));
  return p;
}

// Reads a whole ESC [ sequence from text at once, with the same effect as
// its bytes one by one. Each parameter is stored as soon as its digits end
// (the byte path stores it at the next ; or final byte, to the same effect).
// What is rare takes the byte path: a sequence that the text cuts short, a
// number of four digits or more, more than five parameters, and music.
const std::uint8_t* DrawSequence(Session& s, const std::uint8_t* p, const std::uint8_t* end) {
  std::array<std::int16_t, 5> params{};
  int count = 0;
  const std::uint8_t* at = p + 2;
  auto digit = [&at, end] { return at < end && static_cast<unsigned>(*at - '0') < 10; };
  for (;;) {
    if (digit()) {
      int value = *at++ - '0';
      if (digit()) {
        value = value * 10 + (*at++ - '0');
        if (digit()) {
          value = value * 10 + (*at++ - '0');
          if (digit()) return ByteByByte(s, p, end);
        }
      }
      if (count == 5) return ByteByByte(s, p, end);
      params[count++] = static_cast<std::int16_t>(value);
    }
    if (at == end) return ByteByByte(s, p, end);
    if (*at != ';') break;
    ++at;
  }
  if (*at == 'M') return ByteByByte(s, p, end);
  s.screen.parser.InsertMode = false;
  // Save cursor is tested before the table of finals: animations send it
  // around nearly every line they draw, and a plain test costs less than a
  // jump that the processor cannot foresee.
  if (*at == 's')
    SaveCursor(s.screen);
  else if (!AnsiFinal(s, *at, {params, count}))
    BreakOff(s, *at);
  return at + 1;
}

}  // namespace

void InitLocalScreen(Session& s) {
  LocalScreen& w = s.screen;
  SetWindow(s, 1, 1, kScreenCols, kScreenRows);
  w.CurAttr = 0x07;
  w.SavedCol = w.WinLeft;
  w.SavedRow = w.WinTop;
  w.AnsiColorMap = {0, 4, 2, 6, 1, 5, 3, 7};
  w.MonoScreen = s.pc.screen.VideoMode() == 7;
  w.VideoSegment = w.MonoScreen ? 0xB000 : 0xB800;
}

// A window beyond the screen would send drawing outside its cells: each edge
// is kept on the screen.
void SetWindow(Session& s, std::int16_t left, std::int16_t top, std::int16_t right,
               std::int16_t bottom) {
  LocalScreen& w = s.screen;
  w.WinLeft = std::clamp<std::int16_t>(left, 1, kScreenCols);
  w.WinTop = std::clamp<std::int16_t>(top, 1, kScreenRows);
  w.WinRight = std::clamp<std::int16_t>(right, 1, kScreenCols);
  w.WinBottom = std::clamp<std::int16_t>(bottom, 1, kScreenRows);
  w.CursorCol = w.WinLeft;
  w.CursorRow = w.WinTop;
  Place(s);
}

void LocalEmulator(Session& s, std::uint8_t b) {
  EmulatorParser& p = s.screen.parser;
  if (p.PatternBytesLeft > 0) return CollectPattern(s, b);
  if (p.MusicMode) return CollectMusic(s, b);
  switch (p.EmuState) {
    case kGround: return Ground(s, b);
    case kLeadInSeen: return LeadIn(s, b);
    default: return p.LeadIn == kLeadAvatar ? AvatarParameter(s, b) : AnsiParameter(s, b);
  }
}

void LocalEmulateText(Session& s, std::string_view text) {
  const EmulatorParser& q = s.screen.parser;
  const auto* p = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto* end = p + text.size();
  while (p < end) {
    if (q.EmuState == kGround && q.PatternBytesLeft == 0 && !q.MusicMode) {
      if (!kGroundAction[*p] && !q.InsertMode) {
        p = DrawRun(s, p, end);
        continue;
      }
      if (*p == kEsc && end - p > 1 && p[1] == '[') {
        p = DrawSequence(s, p, end);
        continue;
      }
      Ground(s, *p++);
      continue;
    }
    LocalEmulator(s, *p++);
  }
}

void PlaceLocalCursor(Session& s) { s.pc.screen.PlaceCursor(s.screen.CursorRow, s.screen.CursorCol); }

void ShowLocalCursor(Session& s, bool visible) { s.pc.screen.ShowCursor(visible); }

std::uint8_t ReadLocalChar(const Session& s, std::int16_t row, std::int16_t col) {
  if (row < 1 || row > kScreenRows || col < 1 || col > kScreenCols) return ' ';
  return CellChar(s.pc.screen.At(row, col));
}

void ClearWindow(Session& s) {
  const LocalScreen& w = s.screen;
  ScrollAreaUp(s, w.WinTop, w.WinLeft, w.WinBottom, w.WinRight, 0);
}

void ScrollAreaUp(Session& s, std::int16_t top, std::int16_t left, std::int16_t bottom,
                  std::int16_t right, std::int16_t lines) {
  s.pc.screen.Scroll(ScrollDirection::Up, top, left, bottom, right, lines, s.screen.CurAttr);
}

void ScrollAreaDown(Session& s, std::int16_t top, std::int16_t left, std::int16_t bottom,
                    std::int16_t right, std::int16_t lines) {
  s.pc.screen.Scroll(ScrollDirection::Down, top, left, bottom, right, lines, s.screen.CurAttr);
}

void ReportCursor(Session& s, std::int16_t col, std::int16_t row) {
  if (!HasConnection(s)) return;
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
  s.port->SendString(std::string_view(text, static_cast<std::size_t>(at - text)));
}

}  // namespace doorkit
